#pragma once
// Pictures of the emulated screen: mode 13h through the DAC at 320x200, text
// mode drawn with a code-page-437 8x16 VGA font at 720x400 (9-dot cells) or
// 640x400; PNG files of them; and the text screen as UTF-8 text.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc {
class Machine;
}

namespace runner {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

// 256 glyphs of 16 rows, one byte a row, most significant bit leftmost.
struct VgaFont {
    std::array<std::uint8_t, 256 * 16> rows{};
};

// A PSF1 font with 256 glyphs of 8x16 from its bytes; `name` is for the
// error message.
std::optional<VgaFont> VgaFontFromPsf(const std::uint8_t* data, std::size_t size, const std::string& name,
                                      std::string& error);
// Reads a PSF1 font with 256 glyphs of 8x16 (gzip-compressed or not).
std::optional<VgaFont> LoadPsfFont(const std::string& path, std::string& error);
// The code-page-437 font from Debian's console-data package.
std::optional<VgaFont> LoadSystemVgaFont(std::string& error);
inline constexpr const char* kSystemVgaFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

Picture CaptureGraphics(const pc::Machine& machine);
// `blink_on` is the blink phase: blinking characters lose their foreground
// when it is false.
Picture CaptureText(const pc::Machine& machine, const VgaFont& font, bool nine_dot_cells, bool blink_on = true);

// `aspect_4_3` stores a pHYs chunk that has viewers show the picture at 4:3
// (320x200 and 720x400 alike, as a VGA monitor shows them).
bool WritePng(const Picture& picture, const std::string& path, std::string& error, bool aspect_4_3 = false);

// The text screen, trailing blanks cut, one line per row (trailing empty
// rows cut too); with `ansi` the attributes become colour escapes.
std::string TextScreenToString(const pc::Machine& machine, bool ansi);
// True when text memory holds something other than the blank screen that a
// mode set leaves.
bool TextScreenDrawn(const pc::Machine& machine);

}  // namespace runner
