#pragma once
// Keeps the virtual clock in step with the wall clock. Each emulated frame
// sleeps until the wall-clock time that belongs to its virtual time,
// measured from one fixed start (an absolute sleep, so nothing drifts
// however long the run). A host that falls far behind (stopped in a
// debugger, a suspended laptop) starts again from now instead of racing
// to catch up.
//
// The sound device's crystal and the wall clock disagree by some parts per
// million. Rather than stretch the sound to the wall clock, the virtual
// clock is trimmed to the device: a virtual second lasts 1 + trim wall
// seconds, with |trim| at most kMaxTrim (100 ppm: a minute gains or loses
// 6 ms, which no one sees). The card's output then goes to the device as it
// is, resampled only when the rates differ and never stretched.
#include <cstdint>

#include "pc/virtual_time.h"

namespace sdl_front {

class WallPacer {
public:
    static constexpr pc::VirtualTime kGiveUpBehind = 250 * pc::kMillisecond;
    static constexpr double kMaxTrim = 100e-6;

    static std::int64_t WallNow();  // monotonic nanoseconds

    // Virtual time `v` belongs to the wall clock's now.
    void Anchor(pc::VirtualTime v);
    // From virtual time `v` on, a virtual second lasts 1 + trim wall
    // seconds (trim clamped to +-kMaxTrim); the time before keeps the trim
    // it had, so the schedule stays continuous.
    void SetTrim(double trim, pc::VirtualTime v);
    double Trim() const { return trim_; }
    // Sleeps until the wall clock reaches virtual time `v`. Returns how far
    // the wall clock was behind (positive) or ahead (negative) of `v` when
    // the call began.
    pc::VirtualTime SleepUntil(pc::VirtualTime v);
    // Wall-clock time minus the wall time that belongs to `v`, now.
    pc::VirtualTime Offset(pc::VirtualTime v) const;
    int Restarts() const { return restarts_; }
    // Wall-clock time given up by the restarts.
    std::int64_t Skipped() const { return skipped_; }

private:
    // The wall-clock time that belongs to virtual time `v`.
    std::int64_t WallFor(pc::VirtualTime v) const;

    std::int64_t wall_start_ = 0;
    pc::VirtualTime virtual_start_ = 0;
    double trim_ = 0;
    int restarts_ = 0;
    std::int64_t skipped_ = 0;
};

}  // namespace sdl_front
