/*
 * Decides whether a desktop window can exist and, if so, runs the session in one. DisplayAvailable
 * checks the environment first and only then starts SDL's video subsystem, shutting SDL down again
 * so the probe leaves nothing started. RunInWindow prepares the session's data before any window
 * opens, attaches the desktop to the machine before Session::Run, and detaches it only after the
 * run and any lingering.
 */
#include "app/sdl/run_window.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "app/runner/session.h"
#include "app/sdl/desktop.h"

namespace sdl_front {

bool DisplayAvailable(std::string& why) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An unset variable and an empty one both count as no display.
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("the display does not open: ") + SDL_GetError();
        return false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return true;
}

int RunInWindow(const runner::RunnerOptions& options, const std::filesystem::path& default_data_dir) {
    std::string error;
    runner::Session session(options);
    if (!session.Prepare(default_data_dir, error)) {
        std::fprintf(stderr, "tavren: %s\n", error.c_str());
        return 2;
    }
    Desktop desktop;
    DesktopSettings settings;
    settings.scale = options.scale;
    settings.fullscreen = options.fullscreen;
    settings.latency_ms = options.latency_ms;
    if (!desktop.Open(settings, error)) {
        std::fprintf(stderr, "tavren: %s\n", error.c_str());
        return 2;
    }
    desktop.Attach(session.Machine());
    const int status = session.Run();
    // A tour or a timed run ends with the program; otherwise the last
    // screen stays up, as it stays on a PC's monitor, until dismissed.
    if (!options.demo && !options.until) desktop.Linger();
    desktop.Detach();
    return status;
}

}  // namespace sdl_front
