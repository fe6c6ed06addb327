#pragma once
// What a line of the disk's mode-13h texts may hold: the font's
// characters and the space, at most 52 of them (the screen's width).
#include <string>

namespace content {

inline constexpr std::size_t kMaxLineLength = 52;

inline bool InFontCharacterSet(char c) {
    static const std::string kGlyphs =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789[]!,;\".:@-'/";
    return c == ' ' || kGlyphs.find(c) != std::string::npos;
}

// Empty when the line is fine, else why not.
inline std::string CheckTextLine(const std::string& line) {
    if (line.size() > kMaxLineLength) return "longer than 52 characters";
    for (char c : line)
        if (!InFontCharacterSet(c)) return std::string("character '") + c + "' has no glyph";
    return {};
}

}  // namespace content
