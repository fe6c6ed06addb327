/*
 * Reads the video kind from a file's extension and gives each kind its default picture size.
 */
#include "app/runner/video_format.h"

#include "app/runner/file_extension.h"

namespace runner {

std::optional<VideoKind> VideoKindFor(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == "mkv") return VideoKind::kLossless;
    if (ext == "mp4") return VideoKind::kShared;
    return std::nullopt;
}

// Example: kShared gives 1440 by 1080 at 60 frames a second.
VideoFormat DefaultVideoFormat(VideoKind kind) {
    const bool lossless = kind == VideoKind::kLossless;
    return {kind, lossless ? kLosslessWidth : kSharedWidth, lossless ? kLosslessHeight : kSharedHeight, 60};
}

}  // namespace runner
