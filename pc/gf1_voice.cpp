/*
 * Per-voice state of the GF1: register writes and reads for one voice, frame-by-frame stepping of
 * its wave position, and the number of frames until its next IRQ. Positions and addresses are 20.9
 * fixed point, built from a high and a low register word. ClockVoice advances one frame: StepWave
 * moves the position and handles looping, turning, roll-over or stopping at a boundary, and the
 * ramp counter calls StepRamp once per RampPeriod(rampRate) frames. wavePending and rampPending
 * are the IRQ flags that Read reports in bit 7. FramesToNextIrq lets the caller skip quiet frames
 * up to the nearer of the two events.
 */
#include "pc/gf1_voice.h"

#include <algorithm>

#include "pc/gf1_voice_clock.h"

namespace pc {

namespace {

// 13 bits from the high word and 16 from the low word make a 29-bit 20.9 value; high 0x0001 with
// low 0x0200 gives 0x10200, which is sample address 0x81.
constexpr std::uint32_t ToAddress(std::uint16_t high, std::uint16_t low) {
    return (static_cast<std::uint32_t>(high & 0x1FFF) << 16) | low;
}

}  // namespace

bool StepWave(Gf1Voice& v) {
    // frequency 0x0400 gives step 0x200, one whole sample per frame.
    const std::uint32_t step = v.frequency >> 1;
    const bool loop = (v.control & 0x08) != 0;
    const bool roll_over = (v.volumeControl & 0x04) != 0;
    bool hit = false;
    std::uint32_t overshoot = 0;
    // The boundary test is made every frame with the control bits as they
    // are then: a voice that rolls over past its end keeps raising the IRQ
    // while it is enabled, and stops at once, parked at its end, when the
    // roll-over bit is cleared there (as the chip does; a driver that wants
    // the bytes after the end played keeps the bit in every volume control
    // it writes).
    if (!(v.control & 0x40)) {
        v.position = (v.position + step) & Gf1Voice::kPositionMask;
        hit = v.position >= v.end;
        // Only meaningful when hit is set, because the subtraction wraps otherwise.
        overshoot = v.position - v.end;
    } else {
        // Going backward, the position clamps at 0 instead of wrapping.
        v.position = v.position >= step ? v.position - step : 0;
        hit = v.position <= v.start;
        overshoot = v.start - v.position;
    }
    if (!hit) return false;
    // Only the first hit returns an IRQ; later hits while wavePending is still set raise nothing
    // new until the flag is cleared.
    const bool irq = (v.control & 0x20) != 0 && !v.wavePending;
    if (v.control & 0x20) v.wavePending = true;
    const bool forward = !(v.control & 0x40);
    if (loop) {
        const std::uint32_t length = v.end > v.start ? v.end - v.start : 0;
        // The overshoot is folded into the loop; with start 0x1000, end 0x1400 and a forward
        // overshoot of 0x500, the overshoot becomes 0x100 and the position becomes 0x1100.
        if (length != 0) overshoot %= length;
        if (v.control & 0x10) {  // bidirectional: turn round at the boundary
            // Flipping the direction bit makes the next frame move the other way, and the position
            // is reflected back inside the loop.
            v.control ^= 0x40;
            v.position = forward ? v.end - overshoot : v.start + overshoot;
        } else {
            v.position = forward ? v.start + overshoot : v.end - overshoot;
        }
        v.position &= Gf1Voice::kPositionMask;
    } else if (!roll_over) {
        // With neither loop nor roll-over set, the voice sets its stop bit and parks on the
        // boundary; with roll-over set it keeps playing past it.
        v.control |= 0x01;
        v.position = forward ? v.end : v.start;
    }
    return irq;
}

void Gf1Voice::Write(std::uint8_t reg, std::uint16_t value) {
    const auto byte = static_cast<std::uint8_t>(value);
    switch (reg) {
    case 0x00:
        // Bit 7 is not stored; Read reports wavePending in its place.
        control = static_cast<std::uint8_t>(byte & 0x7F);
        if (control & 0x02) control |= 0x01;  // a stop request stops the voice
        break;
    case 0x01: frequency = value; break;
    case 0x02: start = ToAddress(value, static_cast<std::uint16_t>(start)); break;
    // The low word keeps only bits 5 to 15, so the five lowest fraction bits of start and end are
    // always zero, while position (0x0B) keeps all 16.
    case 0x03: start = (start & 0xFFFF0000u) | (value & 0xFFE0u); break;
    case 0x04: end = ToAddress(value, static_cast<std::uint16_t>(end)); break;
    case 0x05: end = (end & 0xFFFF0000u) | (value & 0xFFE0u); break;
    case 0x06: rampRate = byte; break;
    case 0x07: rampStart = byte; break;
    case 0x08: rampEnd = byte; break;
    // The volume lives in the top 12 bits of the register: 0xFFF0 is stored as 0xFFF.
    case 0x09: volume = static_cast<std::uint16_t>(value >> 4); break;
    case 0x0A: position = ToAddress(value, static_cast<std::uint16_t>(position)); break;
    case 0x0B: position = (position & 0xFFFF0000u) | value; break;
    case 0x0C: pan = static_cast<std::uint8_t>(byte & 0x0F); break;
    case 0x0D:
        volumeControl = static_cast<std::uint8_t>(byte & 0x7F);
        if (volumeControl & 0x02) volumeControl |= 0x01;
        // Restarting the ramp counter here can end the ramp at once if the volume is already past
        // its limit; WriteRegister raises the IRQ for that case.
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
    // The 8-bit limits are shifted up to the 12-bit scale: rampEnd 0xF0 compares as 0xF00.
    if (down ? volume <= (rampStart << 4) : volume >= (rampEnd << 4)) FinishRamp(*this);
}

std::uint32_t Gf1Voice::FramesToNextIrq() const {
    std::uint32_t best = 0;
    auto consider = [&best](std::uint64_t frames) {
        // Zero is kept to mean no event, so each candidate is at least one frame.
        frames = std::clamp<std::uint64_t>(frames, 1, kMaxIrqFrames);
        if (best == 0 || frames < best) best = static_cast<std::uint32_t>(frames);
    };
    if (Running() && (control & 0x20)) {
        const std::uint32_t step = frequency >> 1;
        const bool forward = !(control & 0x40);
        const std::uint32_t distance = forward ? (position < end ? end - position : 0) : (position > start ? position - start : 0);
        // Ceiling division: a distance of 0x300 with step 0x200 takes 2 frames.
        if (distance == 0) consider(1);
        else if (step != 0) consider((distance + step - 1) / step);
    }
    if (Ramping() && (volumeControl & 0x20) && (rampRate & 0x3F) != 0) {
        const int increment = rampRate & 0x3F;
        const bool down = (volumeControl & 0x40) != 0;
        const int distance = down ? volume - (rampStart << 4) : (rampEnd << 4) - volume;
        const std::uint64_t steps = distance <= 0 ? 1 : static_cast<std::uint64_t>((distance + increment - 1) / increment);
        const std::uint64_t period = RampPeriod(rampRate);
        // The frames left in the current period plus one whole period per remaining step; with
        // period 4, rampFrames 1 and 3 steps, that is 3 + 8 = 11.
        consider((period - std::min<std::uint64_t>(rampFrames, period - 1)) + (steps - 1) * period);
    }
    return best;
}

bool ClockVoice(Gf1Voice& v) {
    bool irq = false;
    // Within a frame the wave steps before the ramp, and an IRQ from either one is returned.
    if (v.Running()) irq = StepWave(v);
    if (v.Ramping() && ++v.rampFrames >= RampPeriod(v.rampRate)) {
        v.rampFrames = 0;
        irq = StepRamp(v) || irq;
    }
    return irq;
}

}  // namespace pc
