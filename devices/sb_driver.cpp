// The Sound Blaster driver: two play buffers in low memory alternate, each
// played by one single-cycle 8-bit DMA block; each interrupt starts the
// other buffer and refills the one that has just finished through the
// mixer. From SbInit to SbShutdown the card never stops.
#include "devices/sb_driver.h"

#include <cstring>
#include <new>

#include "devices/card_irq.h"
#include "devices/dma.h"
#include "devices/mixer.h"
#include "devices/sb_dsp_commands.h"
#include "devices/sb_state.h"
#include "frame/host.h"
#include "music/sequencer.h"

namespace {

void GiveBackMemory() {
    if (SbHighPoolStart) HostFree(SbHighPoolStart, SbHighPoolTotal);
    if (SbLowPoolStart) HostFree(SbLowPoolStart, SbLowPoolTotal);
    SbHighPoolStart = SbLowPoolStart = nullptr;
    SbHighPoolTotal = SbLowPoolTotal = 0;
    SbPlayBufferA = SbPlayBufferB = nullptr;
    MixAccumulator = nullptr;
    MixVolumeTable = nullptr;
    MixOutputTable = nullptr;
}

bool TakeMemory() {
    SbLowPoolTotal = 0;
    SbLowPoolStart = HostAllocLow(0);
    SbPlayBufferA = DmaAllocBuffer(SbPlayBufferLength, SbLowPoolTotal);
    SbPlayBufferB = SbPlayBufferA ? DmaAllocBuffer(SbPlayBufferLength, SbLowPoolTotal) : nullptr;
    SbHighPoolTotal = 0;
    SbHighPoolStart = HostAllocHigh(0);
    const bool tables = SbPlayBufferB && MixInitTables(SbHighPoolTotal);
    std::uint8_t* accumulator = tables ? HostAllocHigh(SbPlayBufferLength * 2u) : nullptr;
    if (!accumulator) {
        GiveBackMemory();
        return false;
    }
    SbHighPoolTotal += SbPlayBufferLength * 2u;
    MixAccumulator = new (accumulator) std::int16_t[SbPlayBufferLength];
    std::memset(SbPlayBufferA, 128, SbPlayBufferLength);
    std::memset(SbPlayBufferB, 128, SbPlayBufferLength);
    return true;
}

// Interrupts stay off while vectors and masks change, and come back as
// they were (the library may be set up from inside the end-of-song callback).
void HookIrq() {
    InterruptGuard cli;
    HookCardIrq(SbIrqHandler);
    Out8(0x20, 0x20);
    Out8(0xA0, 0x20);
}

}  // namespace

bool SbInit(std::uint16_t mixing_rate, std::uint16_t buffer_size) {
    if (!SbResetDsp()) return false;
    if (!SbReadDspVersion()) return false;
    SbMixingRate = SbSetRate(mixing_rate);
    // A rate of 0 cannot be played: the usual rate instead.
    if (SbMixingRate == 0) SbMixingRate = SbSetRate(kSbFallbackRate);
    // A length of 0 means the usual length; below 16 the smallest block.
    if (buffer_size == 0) buffer_size = kSbFallbackBufferLength;
    SbPlayBufferLength = static_cast<std::uint16_t>(buffer_size & ~15u);
    if (SbPlayBufferLength == 0) SbPlayBufferLength = 16;
    if (!TakeMemory()) return false;
    CardMemorySize = HostLowAvail() + HostHighAvail();
    HookIrq();
    SbBStarted = 1;
    DmaSelectChannel();
    SbStartNextBuffer();  // buffer A, silent
    CardType = CardSb;
    LibraryFlags = static_cast<std::uint8_t>(LibraryFlags | LibInitialised);
    return true;
}

void SbIrqHandler() {
    In8(static_cast<std::uint16_t>(CardBasePort + kSbReadStatusPort));  // acknowledge the DSP
    SbStartNextBuffer();
    Out8(0xA0, 0x20);
    Out8(0x20, 0x20);
    if ((LibraryFlags & LibPlaying) && CurrentModule) {
        // The buffer that has just finished: A when B has started.
        MixFillBuffer(CurrentModule, SbBStarted ? SbPlayBufferA : SbPlayBufferB);
        SeqEndOfSongTest();
    }
}

bool SbStart(ModuleRecord* module) {
    MixBuildOutputTable(module);
    SeqResetPlayback(module);
    MixClearVoices();
    MixSetTickLength(module);
    MixTickCountdown = 0;
    return true;
}

bool SbStop() {
    std::memset(SbPlayBufferA, 128, SbPlayBufferLength);
    std::memset(SbPlayBufferB, 128, SbPlayBufferLength);
    MixClearVoices();
    return true;
}

bool SbShutdown() {
    {
        InterruptGuard cli;
        UnhookCardIrq();
        SbResetDsp();  // ends the running block
        Out8(0x20, 0x20);
        Out8(0xA0, 0x20);
    }
    GiveBackMemory();
    return true;
}
