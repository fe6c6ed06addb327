#pragma once
// What a video file holds, as the options ask for it: its kind (by the
// file's extension), its picture size and the shared kind's frame rate.
// Apart from the writer, so that reading the options loads no codec.
#include <optional>
#include <string>

namespace runner {

enum class VideoKind { kLossless, kShared };

// The kind a file name asks for by its extension (.mkv or .mp4 in any
// case), or none.
std::optional<VideoKind> VideoKindFor(const std::string& path);

struct VideoFormat {
    VideoKind kind = VideoKind::kLossless;
    int width = 0;
    int height = 0;
    int fps = 60;  // the shared kind's constant rate
};

// The default picture sizes: the VGA's 400 lines (mode 13h doubled both
// ways, as the card sends it to the monitor) and 1080p at 4:3.
inline constexpr int kLosslessWidth = 640;
inline constexpr int kLosslessHeight = 400;
inline constexpr int kSharedWidth = 1440;
inline constexpr int kSharedHeight = 1080;

// The kind's default size at 60 frames a second.
VideoFormat DefaultVideoFormat(VideoKind kind);

}  // namespace runner
