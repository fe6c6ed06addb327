#pragma once
// The screen and the sound card's output as one video file, encoded and
// written with FFmpeg's libraries. Two kinds, chosen by the extension:
//   .mkv  lossless: FFV1 pictures (RGB, as the DAC gives them) at a frame
//         rate that follows the picture, FLAC sound at the card's rate;
//   .mp4  for sharing: H.264 (yuv420p) at a constant frame rate, AAC sound
//         at 44.1 kHz, written in fragments.
// Either kind stays a playable file up to the last block written when the
// disk fills or the run is killed. Pictures come at the output size; the
// caller scales them. Times are nanoseconds since the recording started.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/runner/video_format.h"

namespace runner {

class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Creates the file, so a path that cannot be written is known before
    // anything plays; false with `error` then.
    bool Open(const std::string& path, const VideoFormat& format, std::string& error);
    // A new picture (width x height, 0x00RRGGBB), shown from `at` on.
    void Show(const std::uint32_t* pixels, std::int64_t at);
    // Time has passed up to `at` with the picture unchanged.
    void Advance(std::int64_t at);
    // Sound from the card; `at` is the time of the first frame of the first
    // block, later blocks follow on without a gap. The first block sets the
    // file's rate and channel count; later ones are taken as the sound file
    // writer takes them.
    void Sound(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames, std::int64_t at);
    // Ends the file at `end`: the last picture lasts until then. False with
    // `error` when anything could not be written.
    bool Finish(std::int64_t end, std::string& error);
    bool Failed() const;

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
};

}  // namespace runner
