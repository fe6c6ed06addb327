#pragma once
// While SDL probes the sound and display systems, their client libraries
// print their own complaints straight to stderr (ALSA names every card it
// cannot find; a GL driver finds no XDG_RUNTIME_DIR). The reason that
// matters comes back through SDL_GetError, so a probe runs with stderr
// pointed at /dev/null and the caller says what happened in one line.
#include <fcntl.h>
#include <unistd.h>

namespace sdl_front {

class QuietStderr {
public:
    QuietStderr() {
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd < 0) return;
        saved_ = ::dup(STDERR_FILENO);
        if (saved_ >= 0) ::dup2(null_fd, STDERR_FILENO);
        ::close(null_fd);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace sdl_front
