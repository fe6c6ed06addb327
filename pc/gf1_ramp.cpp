// The GF1's volume ramps: one step every 8^R frames of the rate register's
// increment, towards the ramp start (decreasing) or end (increasing), then
// stopping, looping or turning round.
#include <algorithm>

#include "pc/gf1_voice_clock.h"

namespace pc {

void FinishRamp(Gf1Voice& v) {
    v.volumeControl |= 0x01;
    if (v.volumeControl & 0x20) v.rampPending = true;
}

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

int RampSlope(const Gf1Voice& v) {
    if (!v.Ramping() || RampPeriod(v.rampRate) != 1) return 0;
    const int increment = v.rampRate & 0x3F;
    return (v.volumeControl & 0x40) ? -increment : increment;
}

namespace {

// Steps of a ramp that steps every frame before the one that reaches its
// end; the volume stays inside 0..4095 on the way.
std::uint32_t StepsBeforeRampEnd(const Gf1Voice& v, std::uint32_t limit) {
    const int increment = v.rampRate & 0x3F;
    const int low = v.rampStart << 4;
    const int high = v.rampEnd << 4;
    const int room = (v.volumeControl & 0x40) ? v.volume - low : high - v.volume;
    if (room <= 0) return 0;
    if (increment == 0) return limit;
    return std::min(limit, static_cast<std::uint32_t>((room - 1) / increment));
}

}  // namespace

std::uint32_t QuietFrames(const Gf1Voice& v, std::uint32_t limit) {
    std::uint32_t quiet = limit;
    if (v.Running()) {
        // After frame k the position is p +- (k + 1) * step; it must stay
        // short of the boundary (no wrap on the way: the boundary is a
        // 29-bit address).
        const std::uint32_t step = v.frequency >> 1;
        const std::uint32_t room = (v.control & 0x40) ? (v.position > v.start ? v.position - v.start : 0)
                                                      : (v.position < v.end ? v.end - v.position : 0);
        if (room == 0) return 0;
        if (step != 0) quiet = std::min(quiet, (room - 1) / step);
    }
    if (v.Ramping()) {
        const std::uint32_t period = RampPeriod(v.rampRate);
        if (period == 1) quiet = std::min(quiet, StepsBeforeRampEnd(v, quiet));
        else quiet = std::min(quiet, v.rampFrames < period - 1 ? period - 1 - v.rampFrames : 0);
    }
    return quiet;
}

void SkipQuietFrames(Gf1Voice& v, std::uint32_t frames) {
    if (frames == 0) return;
    if (v.Running()) {
        const std::uint32_t distance = (v.frequency >> 1) * frames;
        v.position = (v.control & 0x40) ? v.position - distance : v.position + distance;
    }
    if (v.Ramping()) {
        if (RampPeriod(v.rampRate) == 1) {
            v.volume = static_cast<std::uint16_t>(v.volume + RampSlope(v) * static_cast<int>(frames));
            v.rampFrames = 0;
        } else {
            v.rampFrames += frames;
        }
    }
}

}  // namespace pc
