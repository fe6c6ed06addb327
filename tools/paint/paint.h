#pragma once
// The painter: the disk's palette and its four pictures, made from the
// recipes here and the drawings in content/art, and the font sheet from
// content/font.txt.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace paint {

using Bytes = std::vector<std::uint8_t>;

Bytes MakePalette();                                       // 768
Bytes MakeBackground();                                    // 320 x 200
bool MakeLogo(const std::filesystem::path& letters, Bytes& logo, std::string& error);  // 320 x 40
bool MakeFontSheet(const std::filesystem::path& font, Bytes& sheet, std::string& error);  // 74 x 48
Bytes MakeStrip(const Bytes& font_sheet);                  // 320 x 15

// Palette ranges of the pictures (see the program's colour plan).
namespace colours {
inline constexpr int kLogoGold = 65;     // 65..96 dark bronze to white gold
inline constexpr int kLogoSteel = 97;    // 97..112 outline and shadow
inline constexpr int kSky = 128;         // 128..175
inline constexpr int kMountains = 176;   // 176..191
inline constexpr int kWater = 192;       // 192..215
inline constexpr int kMoon = 216;        // 216..231
inline constexpr int kStars = 232;       // 232..239
inline constexpr int kStrip = 240;       // 240..255
}  // namespace colours

}  // namespace paint
