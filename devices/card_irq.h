#pragma once
// Putting a sound card's handler on its IRQ and taking it off again, the
// same for both drivers (only one is active). The previous protected-mode
// vector, real-mode vector and mask bit are kept in the library's shared
// card settings. Callers hold interrupts off around both.
#include "frame/host.h"

// Saves and replaces both vectors of CardIrq, unmasks it.
void HookCardIrq(IrqHandler handler);
// Puts the mask bit and both vectors back as HookCardIrq found them.
void UnhookCardIrq();
