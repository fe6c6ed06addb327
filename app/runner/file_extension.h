#pragma once
// The extension of a file's name, which picks the kind of file a run writes.
#include <algorithm>
#include <cctype>
#include <string>

namespace runner {

// The extension after the name's last dot, in lower case, without the dot;
// empty when the name (not a directory before it) has no dot.
inline std::string LowerExtension(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace runner
