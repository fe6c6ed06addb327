#pragma once
// A video of a running machine: at each vertical retrace the picture as
// the VGA shows it (taken again only when it changed), scaled with the
// sharp scaler to the file's size (mode 13h and text mode alike, so one
// size holds both), and the card's output as it comes. A thread of its own
// scales, encodes and writes them, so the machine waits only when the
// encoder falls far behind.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/runner/frame_grabber.h"
#include "app/runner/sharp_scaler.h"
#include "app/runner/video_capture.h"
#include "app/runner/video_writer.h"
#include "pc/audio_sink.h"
#include "pc/machine.h"

namespace runner {

class VideoRecorder : public VideoCapture {
public:
    VideoRecorder() = default;
    ~VideoRecorder() override;
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    bool Start(pc::Machine& machine, const std::string& path, const VideoFormat& format, std::string& error) override;
    // Progress comes after each picture or retrace that passed.
    void SetProgress(std::function<void(pc::VirtualTime)> progress) override { progress_ = std::move(progress); }
    bool Recording() const override { return machine_ != nullptr; }
    void Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) override;
    bool Stop(std::string& error) override;
    pc::VirtualTime Length() const override;
    const std::string& Path() const { return path_; }

private:
    enum class JobKind { kPicture, kAdvance, kSound, kFinish };
    struct Job {
        JobKind kind = JobKind::kAdvance;
        pc::VirtualTime at = 0;
        Picture picture;
        int first_row = 0;
        int last_row = 0;
        int rate_hz = 0;
        int channels = 0;
        std::vector<std::int16_t> samples;
    };

    void OnRetrace(pc::VirtualTime t);
    void Take(pc::VirtualTime t);
    void Enqueue(Job job);
    void Work();
    void Scale(const Job& job);
    static std::size_t BytesOf(const Job& job);

    pc::Machine* machine_ = nullptr;
    std::string path_;
    VideoFormat format_;
    pc::VirtualTime start_ = 0;
    pc::VirtualTime last_ = 0;
    bool sound_started_ = false;
    std::unique_ptr<pc::Timer> timer_;
    std::unique_ptr<FrameGrabber> grabber_;

    // The worker's own.
    std::function<void(pc::VirtualTime)> progress_;
    VideoWriter writer_;
    SharpScaler scaler_;
    std::vector<std::uint32_t> scaled_;
    bool finished_ok_ = true;
    std::string finish_error_;

    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::size_t queued_bytes_ = 0;
};

// Makes this recorder the one runs use for --video (see video_capture.h).
void InstallVideoRecorder();

}  // namespace runner
