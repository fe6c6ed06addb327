/*
 * Prints the progress of a video being written on stderr, paced by whether stderr is a terminal.
 * Update is rate-limited through next_, and shown_ tells Done and Abandon whether an in-place line
 * must be cleared first.
 */
#include "app/runner/video_progress.h"

#include <unistd.h>

#include <cstdio>

namespace runner {

namespace {
constexpr auto kEveryOnTerminal = std::chrono::milliseconds(250);
constexpr auto kEveryInLog = std::chrono::seconds(10);
}  // namespace

// The first line waits one whole interval, so a short recording prints nothing before Done.
VideoProgress::VideoProgress(std::string path)
    : path_(std::move(path)),
      terminal_(isatty(STDERR_FILENO) != 0),
      started_(std::chrono::steady_clock::now()),
      next_(started_ + (terminal_ ? kEveryOnTerminal : kEveryInLog)) {}

std::string VideoProgress::Line(pc::VirtualTime done) const {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double seconds = static_cast<double>(done) / pc::kSecond;
    char text[128];
    // Example: 30 s of video in 12 s of wall time reads 2.5x; with no wall time yet the speed is
    // left out.
    if (wall > 0) std::snprintf(text, sizeof text, "%.1f s of video in %.1f s, %.1fx real time", seconds, wall, seconds / wall);
    else std::snprintf(text, sizeof text, "%.1f s of video", seconds);
    return text;
}

void VideoProgress::Update(pc::VirtualTime done) {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    if (!terminal_) {
        next_ = now + kEveryInLog;
        std::fprintf(stderr, "tavren: writing %s: %s\n", path_.c_str(), Line(done).c_str());
        return;
    }
    next_ = now + kEveryOnTerminal;
    // \r returns to the line's start and \x1b[K clears whatever a longer earlier line left.
    std::fprintf(stderr, "\rtavren: writing %s: %s\x1b[K", path_.c_str(), Line(done).c_str());
    std::fflush(stderr);
    shown_ = true;
}

void VideoProgress::Done(pc::VirtualTime done) {
    std::fprintf(stderr, "%stavren: wrote %s: %s\n", shown_ ? "\r\x1b[K" : "", path_.c_str(), Line(done).c_str());
    shown_ = false;
}

void VideoProgress::Abandon() {
    if (shown_) std::fputs("\r\x1b[K", stderr);
    shown_ = false;
}

}  // namespace runner
