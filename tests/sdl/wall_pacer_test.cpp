// The pacer's trim: the schedule stays continuous where the trim changes,
// a trimmed virtual second lasts 1 + trim wall seconds, and the trim never
// goes past its bound.
#include <gtest/gtest.h>

#include "app/sdl/wall_pacer.h"

namespace {

using sdl_front::WallPacer;

TEST(WallPacer, TrimStretchesTheScheduleFromWhereItIsSet) {
    struct Case {
        double asked;
        double applied;
    };
    constexpr pc::VirtualTime kAt = 5 * pc::kSecond;
    constexpr pc::VirtualTime kLater = 100 * pc::kSecond;
    for (const Case c : {Case{0, 0}, Case{50e-6, 50e-6}, Case{-80e-6, -80e-6}, Case{1e-3, WallPacer::kMaxTrim},
                         Case{-1.0, -WallPacer::kMaxTrim}}) {
        SCOPED_TRACE(c.asked);
        WallPacer pacer;
        pacer.Anchor(0);
        const pc::VirtualTime before = pacer.Offset(kAt);
        pacer.SetTrim(c.asked, kAt);
        const pc::VirtualTime after = pacer.Offset(kAt);
        EXPECT_EQ(pacer.Trim(), c.applied);
        // Where the trim is set, the schedule does not jump (the two
        // readings of the wall clock are microseconds apart).
        EXPECT_NEAR(static_cast<double>(after - before), 0.0, 1e6);
        // 100 virtual seconds later the wall time due has moved by
        // 100 s * (1 + trim): 10 ms at the bound.
        const pc::VirtualTime moved = after - pacer.Offset(kAt + kLater);
        EXPECT_NEAR(static_cast<double>(moved), static_cast<double>(kLater) * (1 + c.applied), 1e6);
    }
}

}  // namespace
