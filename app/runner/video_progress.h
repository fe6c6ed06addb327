#pragma once
// The line on stderr while a headless run writes a video: the virtual time
// done and the speed as a multiple of real time. On a terminal it is
// rewritten in place a few times a second; elsewhere (a log, a pipe) a
// line comes every ten seconds, so that logs do not fill up.
#include <chrono>
#include <string>

#include "pc/virtual_time.h"

namespace runner {

class VideoProgress {
public:
    explicit VideoProgress(std::string path);
    // The run has reached `done` of virtual time.
    void Update(pc::VirtualTime done);
    // The video is written: the closing line.
    void Done(pc::VirtualTime done);
    // The video failed: the progress line is cleared for the error's.
    void Abandon();

private:
    std::string Line(pc::VirtualTime done) const;

    std::string path_;
    bool terminal_ = false;
    bool shown_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point next_;
};

}  // namespace runner
