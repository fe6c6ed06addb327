#pragma once
// A video of a running machine, as a run sees it. The recorder that makes
// one (video_recorder.h) brings FFmpeg's codecs along, over a hundred
// shared libraries and some 20 ms of loading at every start: a program
// that records videos installs it once at start-up (tavren does), and the
// others (tavren-play, the tools) never link or load the codecs.
#include <functional>
#include <memory>
#include <string>

#include "app/runner/video_format.h"
#include "pc/audio_sink.h"
#include "pc/machine.h"

namespace runner {

class VideoCapture : public pc::AudioSink {
public:
    // Creates the file and starts following the machine's retraces from its
    // now; the machine's audio must be passed on to Write. False with
    // `error` when the file cannot be written.
    virtual bool Start(pc::Machine& machine, const std::string& path, const VideoFormat& format, std::string& error) = 0;
    // Called on the encoder's thread with the time written so far.
    virtual void SetProgress(std::function<void(pc::VirtualTime)> progress) = 0;
    virtual bool Recording() const = 0;
    // Ends the recording at the machine's now. False with `error` when the
    // file could not be written completely (it still plays up to there).
    virtual bool Stop(std::string& error) = 0;
    // Virtual time recorded so far.
    virtual pc::VirtualTime Length() const = 0;
};

using VideoCaptureMaker = std::unique_ptr<VideoCapture> (*)();
void SetVideoCaptureMaker(VideoCaptureMaker maker);
// A new capture; null in a program that installed none.
std::unique_ptr<VideoCapture> MakeVideoCapture();

}  // namespace runner
