// Without a display the command line says so instead of failing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/sdl/run_window.h"

namespace {

TEST(SdlNoDisplay, SaysWhatIsMissing) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string why;
    EXPECT_FALSE(sdl_front::DisplayAvailable(why));
    EXPECT_EQ(why, "neither DISPLAY nor WAYLAND_DISPLAY is set");
}

}  // namespace
