#pragma once
// A video file read back through libavformat and libavcodec, as a player
// would: its streams, its decoded pictures with their times, its decoded
// sound as 16-bit samples.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace video_test {

struct ProbedStream {
    bool video = false;
    std::string codec;
    int width = 0;
    int height = 0;
    std::string pixel_format;
    int rate = 0;
    int channels = 0;
};

struct ProbedPicture {
    double at = 0;  // seconds
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, as a player shows it
};

struct ProbedVideo {
    bool opened = false;
    std::vector<ProbedStream> streams;
    std::vector<double> picture_times;  // seconds, every picture's
    // The picture shown at each of the times asked for: the last one from
    // then or before (empty when none was).
    std::vector<ProbedPicture> shown;
    double video_end = 0;  // seconds: where the picture stream ends
    double sound_start = 0;
    // Seconds: where the sound stream ends, by the container's account
    // where it keeps one (AAC's last block is decoded whole), else by the
    // samples decoded.
    double sound_end = 0;
    std::vector<std::int16_t> sound;  // interleaved, when the codec decodes to 16 bits
    std::size_t sound_frames = 0;
    int decode_errors = 0;
};

ProbedVideo ProbeVideo(const std::filesystem::path& path, const std::vector<double>& shown_at = {});

}  // namespace video_test
