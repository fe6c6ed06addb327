#pragma once
// The disk in a desktop window: what the command line reaches without
// knowing anything of SDL.
#include <filesystem>
#include <string>

#include "app/runner/options.h"

namespace sdl_front {

// True when a window can be opened here: DISPLAY or WAYLAND_DISPLAY is set
// and the video subsystem starts. Otherwise `why` says what is missing.
bool DisplayAvailable(std::string& why);

// Runs the disk in real time in a window, with sound when there is a sound
// device. Returns the runner's exit status.
int RunInWindow(const runner::RunnerOptions& options, const std::filesystem::path& default_data_dir);

}  // namespace sdl_front
