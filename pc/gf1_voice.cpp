#include "pc/gf1_voice.h"

#include <algorithm>
#include <array>

namespace pc {

namespace {

// Gain of each 12-bit volume in 1/65536: (256 + m) * 2^e / 2^24.
constexpr std::array<std::int32_t, 4096> MakeGainTable() {
    std::array<std::int32_t, 4096> t{};
    for (int v = 0; v < 4096; ++v) {
        const int e = v >> 8;
        const int m = v & 0xFF;
        t[static_cast<std::size_t>(v)] = static_cast<std::int32_t>((static_cast<std::int64_t>(256 + m) << e) >> 8);
    }
    return t;
}
constexpr auto kGain = MakeGainTable();

// Pan attenuation in 12-bit volume units for the left side at pan p; the
// right side takes entry 15 - p. round(128 * log2(15 / (15 - p))), with the
// far side muted.
constexpr std::array<int, 16> kPanAttenuation = {0, 13, 26, 41, 57, 75, 94, 116, 141, 169, 203, 244, 297, 372, 500, 4095};

constexpr std::uint32_t ToAddress(std::uint16_t high, std::uint16_t low) {
    return (static_cast<std::uint32_t>(high & 0x1FFF) << 16) | low;
}

std::uint32_t RampPeriod(std::uint8_t rate) { return 1u << (3 * (rate >> 6)); }

void FinishRamp(Gf1Voice& v) {
    v.volumeControl |= 0x01;
    if (v.volumeControl & 0x20) v.rampPending = true;
}

// One step of the volume ramp; true when it raised a new IRQ.
bool StepRamp(Gf1Voice& v) {
    const int increment = v.rampRate & 0x3F;
    const int low = v.rampStart << 4;
    const int high = v.rampEnd << 4;
    const bool down = (v.volumeControl & 0x40) != 0;
    int volume = v.volume + (down ? -increment : increment);
    const bool past = down ? volume <= low : volume >= high;
    if (!past) {
        v.volume = static_cast<std::uint16_t>(std::clamp(volume, 0, 4095));
        return false;
    }
    const bool irq = (v.volumeControl & 0x20) != 0 && !v.rampPending;
    if (v.volumeControl & 0x20) v.rampPending = true;
    if (v.volumeControl & 0x08) {  // looping ramp
        if (v.volumeControl & 0x10) {
            v.volumeControl ^= 0x40;
            volume = down ? low : high;
        } else {
            volume = down ? high : low;
        }
    } else {
        volume = down ? low : high;
        v.volumeControl |= 0x01;
    }
    v.volume = static_cast<std::uint16_t>(std::clamp(volume, 0, 4095));
    return irq;
}

// One step of the wave address; true when it raised a new IRQ.
bool StepWave(Gf1Voice& v) {
    const std::uint32_t step = v.frequency >> 1;
    const bool loop = (v.control & 0x08) != 0;
    const bool roll_over = (v.volumeControl & 0x04) != 0;
    bool hit = false;
    std::uint32_t overshoot = 0;
    // The boundary test is made every frame: a voice that rolls over past
    // its end keeps raising the IRQ while it is enabled.
    if (!(v.control & 0x40)) {
        v.position = (v.position + step) & Gf1Voice::kPositionMask;
        hit = v.position >= v.end;
        overshoot = v.position - v.end;
    } else {
        v.position = v.position >= step ? v.position - step : 0;
        hit = v.position <= v.start;
        overshoot = v.start - v.position;
    }
    if (!hit) return false;
    const bool irq = (v.control & 0x20) != 0 && !v.wavePending;
    if (v.control & 0x20) v.wavePending = true;
    const bool forward = !(v.control & 0x40);
    if (loop) {
        const std::uint32_t length = v.end > v.start ? v.end - v.start : 0;
        if (length != 0) overshoot %= length;
        if (v.control & 0x10) {  // bidirectional: turn round at the boundary
            v.control ^= 0x40;
            v.position = forward ? v.end - overshoot : v.start + overshoot;
        } else {
            v.position = forward ? v.start + overshoot : v.end - overshoot;
        }
        v.position &= Gf1Voice::kPositionMask;
    } else if (!roll_over) {
        v.control |= 0x01;
        v.position = forward ? v.end : v.start;
    }
    return irq;
}

}  // namespace

void Gf1Voice::Write(std::uint8_t reg, std::uint16_t value) {
    const auto byte = static_cast<std::uint8_t>(value);
    switch (reg) {
    case 0x00:
        control = static_cast<std::uint8_t>(byte & 0x7F);
        if (control & 0x02) control |= 0x01;  // a stop request stops the voice
        break;
    case 0x01: frequency = value; break;
    case 0x02: start = ToAddress(value, static_cast<std::uint16_t>(start)); break;
    case 0x03: start = (start & 0xFFFF0000u) | (value & 0xFFE0u); break;
    case 0x04: end = ToAddress(value, static_cast<std::uint16_t>(end)); break;
    case 0x05: end = (end & 0xFFFF0000u) | (value & 0xFFE0u); break;
    case 0x06: rampRate = byte; break;
    case 0x07: rampStart = byte; break;
    case 0x08: rampEnd = byte; break;
    case 0x09: volume = static_cast<std::uint16_t>(value >> 4); break;
    case 0x0A: position = ToAddress(value, static_cast<std::uint16_t>(position)); break;
    case 0x0B: position = (position & 0xFFFF0000u) | value; break;
    case 0x0C: pan = static_cast<std::uint8_t>(byte & 0x0F); break;
    case 0x0D:
        volumeControl = static_cast<std::uint8_t>(byte & 0x7F);
        if (volumeControl & 0x02) volumeControl |= 0x01;
        rampFrames = 0;
        EndRampIfDone();
        break;
    default: break;
    }
}

std::uint16_t Gf1Voice::Read(std::uint8_t reg) const {
    switch (reg) {
    case 0x00: return static_cast<std::uint16_t>(control | (wavePending ? 0x80 : 0));
    case 0x01: return frequency;
    case 0x02: return static_cast<std::uint16_t>((start >> 16) & 0x1FFF);
    case 0x03: return static_cast<std::uint16_t>(start);
    case 0x04: return static_cast<std::uint16_t>((end >> 16) & 0x1FFF);
    case 0x05: return static_cast<std::uint16_t>(end);
    case 0x06: return rampRate;
    case 0x07: return rampStart;
    case 0x08: return rampEnd;
    case 0x09: return static_cast<std::uint16_t>(volume << 4);
    case 0x0A: return static_cast<std::uint16_t>((position >> 16) & 0x1FFF);
    case 0x0B: return static_cast<std::uint16_t>(position);
    case 0x0C: return pan;
    case 0x0D: return static_cast<std::uint16_t>(volumeControl | (rampPending ? 0x80 : 0));
    default: return 0;
    }
}

void Gf1Voice::EndRampIfDone() {
    if (!Ramping()) return;
    const bool down = (volumeControl & 0x40) != 0;
    if (down ? volume <= (rampStart << 4) : volume >= (rampEnd << 4)) FinishRamp(*this);
}

std::uint32_t Gf1Voice::FramesToNextIrq() const {
    std::uint32_t best = 0;
    auto consider = [&best](std::uint64_t frames) {
        frames = std::clamp<std::uint64_t>(frames, 1, 1u << 24);
        if (best == 0 || frames < best) best = static_cast<std::uint32_t>(frames);
    };
    if (Running() && (control & 0x20)) {
        const std::uint32_t step = frequency >> 1;
        const bool forward = !(control & 0x40);
        const std::uint32_t distance = forward ? (position < end ? end - position : 0) : (position > start ? position - start : 0);
        if (distance == 0) consider(1);
        else if (step != 0) consider((distance + step - 1) / step);
    }
    if (Ramping() && (volumeControl & 0x20) && (rampRate & 0x3F) != 0) {
        const int increment = rampRate & 0x3F;
        const bool down = (volumeControl & 0x40) != 0;
        const int distance = down ? volume - (rampStart << 4) : (rampEnd << 4) - volume;
        const std::uint64_t steps = distance <= 0 ? 1 : static_cast<std::uint64_t>((distance + increment - 1) / increment);
        const std::uint64_t period = RampPeriod(rampRate);
        consider((period - std::min<std::uint64_t>(rampFrames, period - 1)) + (steps - 1) * period);
    }
    return best;
}

bool ClockVoice(Gf1Voice& v) {
    bool irq = false;
    if (v.Running()) irq = StepWave(v);
    if (v.Ramping() && ++v.rampFrames >= RampPeriod(v.rampRate)) {
        v.rampFrames = 0;
        irq = StepRamp(v) || irq;
    }
    return irq;
}

Gf1Voices::Gf1Voices(std::vector<std::uint8_t>& dram) : dram_(dram) {}

std::int32_t Gf1Voices::SampleAt(const Gf1Voice& v) const {
    const std::uint32_t address = v.position >> 9;
    const std::int32_t fraction = static_cast<std::int32_t>(v.position & 0x1FF);
    std::int32_t s0 = 0;
    std::int32_t s1 = 0;
    if (v.control & 0x04) {
        auto word = [this](std::uint32_t a) {
            a &= 0xFFFFF;
            const std::uint32_t byte = (a & 0xC0000) | ((a & 0x1FFFF) << 1);
            return static_cast<std::int32_t>(static_cast<std::int16_t>(DramAt(byte) | (DramAt(byte + 1) << 8)));
        };
        s0 = word(address);
        s1 = word(address + 1);
    } else {
        s0 = static_cast<std::int8_t>(DramAt(address)) * 256;
        s1 = static_cast<std::int8_t>(DramAt((address + 1) & 0xFFFFF)) * 256;
    }
    return s0 + (((s1 - s0) * fraction) >> 9);
}

bool Gf1Voices::Render(int active, std::int16_t* out, std::uint32_t frames, bool mute) {
    bool irq = false;
    for (std::uint32_t f = 0; f < frames; ++f) {
        std::int32_t left = 0;
        std::int32_t right = 0;
        for (int i = 0; i < active; ++i) {
            Gf1Voice& v = voices_[i];
            const std::int32_t s = SampleAt(v);
            const int volume = v.volume;
            const int left_volume = std::max(0, volume - kPanAttenuation[v.pan]);
            const int right_volume = std::max(0, volume - kPanAttenuation[15 - v.pan]);
            left += (s * kGain[static_cast<std::size_t>(left_volume)]) >> 16;
            right += (s * kGain[static_cast<std::size_t>(right_volume)]) >> 16;
            irq = ClockVoice(v) || irq;
        }
        if (mute) left = right = 0;
        out[2 * f] = static_cast<std::int16_t>(std::clamp(left, -32768, 32767));
        out[2 * f + 1] = static_cast<std::int16_t>(std::clamp(right, -32768, 32767));
    }
    return irq;
}

bool Gf1Voices::Advance(int active, std::uint32_t frames) {
    bool irq = false;
    for (std::uint32_t f = 0; f < frames; ++f)
        for (int i = 0; i < active; ++i) irq = ClockVoice(voices_[i]) || irq;
    return irq;
}

}  // namespace pc
