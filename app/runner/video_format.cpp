#include "app/runner/video_format.h"

#include <algorithm>
#include <cctype>

namespace runner {

std::optional<VideoKind> VideoKindFor(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "mkv") return VideoKind::kLossless;
    if (ext == "mp4") return VideoKind::kShared;
    return std::nullopt;
}

VideoFormat DefaultVideoFormat(VideoKind kind) {
    const bool lossless = kind == VideoKind::kLossless;
    return {kind, lossless ? kLosslessWidth : kSharedWidth, lossless ? kLosslessHeight : kSharedHeight, 60};
}

}  // namespace runner
