// The UltraSound driver's entry points and its interrupt handler, where
// playback happens: timer 1 ticks the sequencer, voice interrupts finish
// ended samples and start pending notes, and DMA completions release the
// sample upload.
#include "devices/gus_driver.h"

#include "devices/card_irq.h"
#include "devices/dma.h"
#include "devices/gus_card.h"
#include "devices/gus_upload.h"
#include "devices/gus_voices.h"
#include "frame/host.h"
#include "frame/program_state.h"
#include "music/sequencer.h"

// Voices whose interrupt was handled in the current pass over the voice interrupts.
std::uint32_t GusVoicesServiced = 0;

namespace {

void ResetDriverState() { GusVoicesServiced = 0; }
TAVREN_STATE_RESET(ResetDriverState);

constexpr std::uint8_t kStatusTimer1 = 0x04;
constexpr std::uint8_t kStatusWave = 0x20;
constexpr std::uint8_t kStatusRamp = 0x40;
constexpr std::uint8_t kStatusDma = 0x80;
constexpr std::uint16_t kTicksAtTempoZero = 250;
// A card that keeps reporting interrupts is left after this many passes or
// source reads; the next edge brings the handler back.
constexpr int kMaxPasses = 64;
constexpr int kMaxSourceReads = 64;


void SendEndOfInterrupt(std::uint16_t first, std::uint16_t second) {
    Out8(first, 0x20);
    Out8(second, 0x20);
}

void EndSampleOnVoice(std::uint8_t v) {
    GusSelectVoice(v);
    if (ChannelArray != nullptr)
        ChannelArray[v].updateFlags = static_cast<std::uint8_t>(ChannelArray[v].updateFlags | UpdVoiceEnded);
    GusWrite8(0x00, 0);
    GusDelay();
    GusWrite8(0x00, 0);
    // With the roll-over bit kept the voice plays its last bytes as it fades.
    GusRampVolume(0, static_cast<std::uint8_t>(0x20 | GusRollOver(v)));
}

void ServiceVoices() {
    GusVoicesServiced = 0;
    for (int reads = 0; reads < kMaxSourceReads; ++reads) {
        const std::uint8_t source = GusRead8(0x8F);
        if ((source & 0xC0) == 0xC0) return;
        const auto v = static_cast<std::uint8_t>(source & 0x1F);
        const std::uint32_t bit = 1u << v;
        const bool ramp_ended = !(source & 0x40);
        if (ramp_ended && !(GusVoicesServiced & bit)) {
            GusVoicesServiced |= bit;
            GusTriggerVoice(v, CurrentModule);
        }
        // A wave-table event is stale only when this same read brought the
        // voice's ramp end (the old note's end; the new note is started).
        // One that follows a start in this pass belongs to the new note: a
        // sample that ends at once must still be ramped down, and the end
        // of that ramp (at once, for a silent voice) must still stop it.
        if (!(source & 0x80) && !ramp_ended) {
            GusVoicesServiced &= ~bit;
            EndSampleOnVoice(v);
        }
    }
}

void ServiceTimer() {
    GusWrite8(0x45, 0x80);
    if (GusTickUnitsLeft == 0) {
        if (ModuleRecord* module = CurrentModule) {
            SeqTick(module);
            GusUpdateVoices(module);
        }
        GusTickUnitsLeft = GusTickUnits;
    }
    GusLoadTimer();
    GusWrite8(0x45, 4);
}

void ServiceDma() {
    if (GusRead8(0x41) & 0x40) {
        GusWrite8(0x41, 0);
        GusDmaDone = static_cast<std::uint8_t>(GusDmaDone + 1);
    }
}

}  // namespace

void GusIrqHandler() {
    const auto status_port = static_cast<std::uint16_t>(CardBasePort + 0x006);
    std::uint8_t status = In8(status_port);
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (status & (kStatusWave | kStatusRamp)) ServiceVoices();
        if (status & kStatusTimer1) ServiceTimer();
        if (status & kStatusDma) ServiceDma();
        status = In8(status_port);
        if (!(status & (kStatusTimer1 | kStatusWave | kStatusRamp))) break;
    }
    SendEndOfInterrupt(0xA0, 0x20);
    SeqEndOfSongTest();
}

bool GusInit() {
    if (!GusProbe()) return false;
    GusReset(16);
    CardMemorySize = GusSizeMemory();
    CardMemoryUsed = 32;
    GusDmaBufferSize = 4096;
    GusDmaBufferCost = 0;
    // Without a buffer the uploads go by programmed I/O.
    GusDmaBuffer = DmaAllocBuffer(GusDmaBufferSize, GusDmaBufferCost);

    DisableInterrupts();
    HookCardIrq(GusIrqHandler);
    SendEndOfInterrupt(0x20, 0xA0);
    EnableInterrupts();

    CardType = CardGus;
    LibraryFlags = static_cast<std::uint8_t>(LibraryFlags | LibInitialised);
    return true;
}

bool GusShutdown() {
    DisableInterrupts();
    UnhookCardIrq();
    SendEndOfInterrupt(0x20, 0xA0);
    EnableInterrupts();
    GusReset(14);
    // The buffer's block begins where the skipped gap began; it goes back
    // only if nothing was taken from the low pool after it.
    if (GusDmaBuffer != nullptr) HostFree(GusDmaBuffer + GusDmaBufferSize - GusDmaBufferCost, GusDmaBufferCost);
    GusDmaBuffer = nullptr;
    GusDmaBufferCost = 0;
    return true;
}

bool GusStart(ModuleRecord* module) {
    if (module == nullptr) return false;
    GusReset(module->channelCount);  // at least 14 voices
    if (module->samplesReady == 0) {
        GusUploadSamples(module);
        module->samplesReady = 1;
    }
    SeqResetPlayback(module);
    DisableInterrupts();
    std::uint16_t units = 0;
    if (!GusTempoToUnits(module->tempo, units)) units = kTicksAtTempoZero;
    GusTickUnits = units;
    GusTickUnitsLeft = units;
    GusLoadTimer();
    GusWrite8(0x45, 4);
    Out8(static_cast<std::uint16_t>(CardBasePort + 0x008), 4);
    Out8(static_cast<std::uint16_t>(CardBasePort + 0x009), 1);
    EnableInterrupts();
    return true;
}

bool GusStop() { return GusReset(16); }
