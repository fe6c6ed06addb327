/*
 * WallPacer's schedule is a line through one anchor (wall_start_, virtual_start_) with slope 1 +
 * trim_: WallFor maps virtual time onto it, SetTrim moves the anchor before changing the slope,
 * and SleepUntil sleeps to the mapped time or re-anchors.
 */
#include "app/sdl/wall_pacer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

namespace sdl_front {

std::int64_t WallPacer::WallNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * pc::kSecond + ts.tv_nsec;
}

void WallPacer::Anchor(pc::VirtualTime v) {
    wall_start_ = WallNow();
    virtual_start_ = v;
}

std::int64_t WallPacer::WallFor(pc::VirtualTime v) const {
    const pc::VirtualTime span = v - virtual_start_;
    return wall_start_ + span + static_cast<std::int64_t>(std::llround(static_cast<double>(span) * trim_));
}

void WallPacer::SetTrim(double trim, pc::VirtualTime v) {
    trim = std::clamp(trim, -kMaxTrim, kMaxTrim);
    if (trim == trim_) return;
    // Re-anchoring at v with the old trim keeps WallFor(v) where it was, so the schedule does not
    // jump at the switch.
    wall_start_ = WallFor(v);
    virtual_start_ = v;
    trim_ = trim;
}

pc::VirtualTime WallPacer::Offset(pc::VirtualTime v) const { return WallNow() - WallFor(v); }

pc::VirtualTime WallPacer::SleepUntil(pc::VirtualTime v) {
    const pc::VirtualTime offset = Offset(v);
    if (offset > kGiveUpBehind) {
        ++restarts_;
        skipped_ += offset;
        Anchor(v);
        return offset;
    }
    const std::int64_t due = WallFor(v);
    timespec ts{static_cast<time_t>(due / pc::kSecond), static_cast<long>(due % pc::kSecond)};
    // An absolute sleep, restarted after signals; a due time already past returns at once.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    return offset;
}

}  // namespace sdl_front
