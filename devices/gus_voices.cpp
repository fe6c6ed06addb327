#include "devices/gus_voices.h"

#include <algorithm>

#include "devices/gus_card.h"
#include "frame/program_state.h"
#include "music/sample_view.h"
#include "music/sequencer.h"

const std::uint16_t GusVolumeTable[65] = {
    0x000, 0x787, 0x8C3, 0x97D, 0xA01, 0xA68, 0xABC, 0xB03,  //
    0xB40, 0xB77, 0xBA7, 0xBD3, 0xBFB, 0xC20, 0xC42, 0xC62,  //
    0xC80, 0xC9C, 0xCB6, 0xCCF, 0xCE7, 0xCFD, 0xD13, 0xD27,  //
    0xD3B, 0xD4E, 0xD60, 0xD71, 0xD82, 0xD92, 0xDA2, 0xDB1,  //
    0xDC0, 0xDCE, 0xDDC, 0xDE9, 0xDF6, 0xE03, 0xE0F, 0xE1B,  //
    0xE27, 0xE32, 0xE3D, 0xE48, 0xE53, 0xE5D, 0xE67, 0xE71,  //
    0xE7B, 0xE84, 0xE8E, 0xE97, 0xEA0, 0xEA9, 0xEB1, 0xEBA,  //
    0xEC2, 0xECA, 0xED2, 0xEDA, 0xEE2, 0xEE9, 0xEF1, 0xEF8,  //
    0xF00};

namespace {

// Scratch of the voice being programmed (one at a time, in the handler).
struct VoiceScratch {
    std::uint32_t start = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t end = 0;
    std::uint8_t control = 0;
};
VoiceScratch Scratch;

// Voices playing a sample without loop. The roll-over bit lives in the
// volume control but belongs to the wave: the chip tests the end address on
// every update of a running voice with the bits as they are then, so every
// ramp on such a voice keeps the bit, or the voice would stop at its early
// end instead of playing its last bytes. Kept here rather than read back
// from the card: the handler spends no port access on it.
std::uint32_t RollOverVoices = 0;

void ResetVoiceState() {
    Scratch = VoiceScratch{};
    RollOverVoices = 0;
}
TAVREN_STATE_RESET(ResetVoiceState);

constexpr std::uint16_t kRampFloor = 0x040;
constexpr std::uint16_t kRampCeiling = 0xFC0;
constexpr std::uint16_t kTicksAtTempoZero = 250;

// Programs a sample on the selected voice; false when there is nothing to
// play (no sample on the card, or an offset past a one-shot's end).
bool StartSample(const ModuleRecord* module, const std::uint8_t* header, std::uint32_t offset) {
    SampleView view;
    if (!SampleViewOf(module, header, view)) return false;
    const std::uint32_t at = GusSampleAddress(header);
    if (at == 0 || view.length == 0) return false;
    if (view.loop) {
        Scratch.loopStart = at + view.loopStart;
        Scratch.end = at + view.loopEnd;
        Scratch.control = 0x08;
        // An offset past the loop end is folded back into the loop.
        if (offset >= view.loopEnd) offset = view.loopStart + (offset - view.loopStart) % (view.loopEnd - view.loopStart);
    } else {
        if (offset >= view.length) return false;
        Scratch.loopStart = at;
        Scratch.end = at + view.length - std::min<std::uint32_t>(view.length, 128);
        Scratch.control = 0x20;
    }
    Scratch.start = at + offset;
    if (view.sixteenBit) {
        Scratch.control |= 0x04;
        Scratch.start = GusAddress16(Scratch.start);
        Scratch.loopStart = GusAddress16(Scratch.loopStart);
        Scratch.end = GusAddress16(Scratch.end);
    }
    GusWriteAddress(0x02, Scratch.loopStart);
    GusWriteAddress(0x04, Scratch.end);
    GusWriteAddress(0x0A, Scratch.start);
    GusWrite8(0x00, Scratch.control);
    GusDelay();
    GusWrite8(0x00, Scratch.control);
    return true;
}

void SetTempo(const ModuleRecord* module) {
    std::uint16_t units = 0;
    if (!GusTempoToUnits(module->tempo, units)) units = kTicksAtTempoZero;
    GusTickUnits = units;
    GusTickUnitsLeft = units;
    GusLoadTimer();
}

}  // namespace

std::uint32_t GusSampleAddress(const std::uint8_t* header) {
    return static_cast<std::uint32_t>(header[0x2C] | (header[0x2D] << 8) | (header[0x2E] << 16)) |
           (static_cast<std::uint32_t>(header[0x2F]) << 24);
}

std::uint32_t GusAddress16(std::uint32_t address) { return ((address >> 1) & 0x1FFFF) | (address & 0xC0000); }

void GusWriteAddress(std::uint8_t high_register, std::uint32_t address) {
    GusWrite16(high_register, static_cast<std::uint16_t>((address >> 7) & 0x1FFF));
    GusWrite16(static_cast<std::uint8_t>(high_register + 1), static_cast<std::uint16_t>((address & 0x7F) << 9));
}

std::uint8_t GusRollOver(std::uint8_t voice) { return voice < 32 && (RollOverVoices >> voice & 1u) ? 0x04 : 0; }

std::uint16_t GusVolumeValue(std::uint8_t volume, std::uint8_t global) {
    const unsigned index = std::min(64u, (static_cast<unsigned>(volume) * global) >> 6);
    return GusVolumeTable[index];
}

std::uint16_t GusFrequencyValue(std::uint32_t hz) {
    // The step per output frame in 1/1024 of a sample, to the nearest even
    // value; a pitch beyond the register saturates instead of wrapping.
    const std::uint64_t rate = GusOutputRate;
    const std::uint64_t value = (((static_cast<std::uint64_t>(hz) << 9) + rate / 2) / rate) << 1;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(value, 0xFFFE));
}

void GusRampVolume(std::uint16_t target, std::uint8_t control) {
    const auto current = static_cast<std::uint16_t>(GusRead16(0x89) >> 4);
    control &= static_cast<std::uint8_t>(~0x40);
    std::uint16_t from = current;
    std::uint16_t to = target;
    if (current > target) {
        from = target;
        to = current;
        control |= 0x40;
    }
    from = std::max(from, kRampFloor);
    to = std::min(to, kRampCeiling);
    GusWrite8(0x07, static_cast<std::uint8_t>(from >> 4));
    GusWrite8(0x08, static_cast<std::uint8_t>(to >> 4));
    GusWrite16(0x09, static_cast<std::uint16_t>(current << 4));
    GusWrite8(0x0D, control);
    GusDelay();
    GusWrite8(0x0D, control);
}

void GusUpdateVoices(ModuleRecord* module) {
    if (module == nullptr || ChannelArray == nullptr) return;
    const int count = std::min<int>(module->channelCount, kChannelCount);
    for (int c = 0; c < count; ++c) {
        ChannelRecord& ch = ChannelArray[c];
        std::uint8_t flags = ch.updateFlags;
        if (flags == 0) continue;
        GusSelectVoice(static_cast<std::uint8_t>(c));
        if (flags & UpdRestart) {
            // The flags stay for GusTriggerVoice, which runs at the ramp's end.
            GusRampVolume(0, static_cast<std::uint8_t>(0x20 | GusRollOver(static_cast<std::uint8_t>(c))));
        } else {
            // A voice whose sample has ended is ramping down to the interrupt
            // that stops it: a new ramp would replace that one, and the voice
            // would hold its last byte (or play on through card memory) at
            // the new volume. The change waits; the stop drops it.
            if ((flags & UpdVolume) && !(flags & UpdVoiceEnded)) {
                flags &= static_cast<std::uint8_t>(~UpdVolume);
                ch.updateFlags = flags;
                GusRampVolume(GusVolumeValue(ch.outVolume, module->globalVolume), GusRollOver(static_cast<std::uint8_t>(c)));
            }
            if (flags & UpdPeriod) {
                flags &= static_cast<std::uint8_t>(~UpdPeriod);
                ch.updateFlags = flags;
                const std::uint32_t hz = PeriodToHz(ch.outPeriod);
                if (hz == 0) continue;  // panning and tempo wait for a later tick
                GusWrite16(0x01, GusFrequencyValue(hz));
            }
            if (flags & UpdPanning) {
                flags &= static_cast<std::uint8_t>(~UpdPanning);
                ch.updateFlags = flags;
                GusWrite8(0x0C, ch.panning);
            }
        }
        if (flags & UpdTempo) {
            ch.updateFlags = static_cast<std::uint8_t>(ch.updateFlags & ~UpdTempo);
            SetTempo(module);
        }
    }
}

void GusTriggerVoice(std::uint8_t voice, ModuleRecord* module) {
    GusSelectVoice(voice);
    GusWrite8(0x0D, 3);
    GusWrite8(0x0D, 3);
    GusWrite8(0x00, 3);
    GusWrite8(0x00, 3);
    GusWrite16(0x0A, 0);
    GusWrite16(0x0B, 0);
    RollOverVoices &= ~(1u << (voice & 31));
    if (module == nullptr || ChannelArray == nullptr || voice >= kChannelCount) return;
    ChannelRecord& ch = ChannelArray[voice];
    ch.voiceActive = 0;
    const std::uint8_t flags = ch.updateFlags;
    const bool ended = !(flags & UpdRestart) && (flags & UpdVoiceEnded);
    if (!ended && ch.instrument != 255) {
        bool started = false;
        if (const std::uint8_t* header = FindInstrument(module, ch.instrument)) started = StartSample(module, header, ch.sampleOffset);
        if (started) ch.voiceActive = 1;
        if (started && !(Scratch.control & 0x08)) RollOverVoices |= 1u << voice;
        if (started || (flags & UpdVolume)) {
            // Roll-over lets a sample without loop sail past its early end
            // with an interrupt instead of stopping there.
            const std::uint8_t volume_control = started && Scratch.control == 0x08 ? 0 : 4;
            GusRampVolume(GusVolumeValue(ch.outVolume, module->globalVolume), volume_control);
        }
        if (flags & UpdPeriod) {
            const std::uint32_t hz = PeriodToHz(ch.outPeriod);
            if (hz == 0) {
                ch.updateFlags = 0;
                return;
            }
            GusWrite16(0x01, GusFrequencyValue(hz));
        }
    }
    if (flags & UpdPanning) GusWrite8(0x0C, ch.panning);
    ch.updateFlags = 0;
}
