#pragma once
// Keeps the virtual clock in step with the wall clock. Each emulated frame
// sleeps until the wall-clock time that belongs to its virtual time,
// measured from one fixed start (an absolute sleep, so nothing drifts
// however long the run). A host that falls far behind (stopped in a
// debugger, a suspended laptop) starts again from now instead of racing
// to catch up.
#include <cstdint>

#include "pc/virtual_time.h"

namespace sdl_front {

class WallPacer {
public:
    static constexpr pc::VirtualTime kGiveUpBehind = 250 * pc::kMillisecond;

    static std::int64_t WallNow();  // monotonic nanoseconds

    // Virtual time `v` belongs to the wall clock's now.
    void Anchor(pc::VirtualTime v);
    // Sleeps until the wall clock reaches virtual time `v`. Returns how far
    // the wall clock was behind (positive) or ahead (negative) of `v` when
    // the call began.
    pc::VirtualTime SleepUntil(pc::VirtualTime v);
    // Wall-clock time minus virtual time since the anchor, now.
    pc::VirtualTime Offset(pc::VirtualTime v) const;
    int Restarts() const { return restarts_; }
    // Wall-clock time given up by the restarts.
    std::int64_t Skipped() const { return skipped_; }

private:
    std::int64_t wall_start_ = 0;
    pc::VirtualTime virtual_start_ = 0;
    int restarts_ = 0;
    std::int64_t skipped_ = 0;
};

}  // namespace sdl_front
