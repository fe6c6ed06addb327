#include "devices/card_irq.h"

#include "devices/low_memory.h"
#include "music/music.h"

void HookCardIrq(IrqHandler handler) {
    SavedIrqVector = HostGetIrqVector(CardIrq);
    HostSetIrqVector(CardIrq, handler);
    // So that the interrupt also reaches the handler while real-mode code runs.
    SavedRealModeVector = HostSetIrqHandler(CardIrq, handler, LowIrqStubArea());
    SavedIrqMaskBit = HostGetIrqMask(CardIrq);
    HostSetIrqMask(CardIrq, 0);
}

void UnhookCardIrq() {
    HostSetIrqMask(CardIrq, SavedIrqMaskBit);
    HostSetIrqVector(CardIrq, SavedIrqVector);
    HostRestoreIrqHandler(CardIrq, SavedRealModeVector);
}
