#pragma once
// Text screens for the farewell: read from their source (characters, then
// a grid of foreground colours and one of background colours) and
// crunched into the run-length encoding the program decodes into text
// memory.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/runner/cp437.h"

namespace content {

struct TextCell {
    std::uint8_t character = ' ';  // code page 437
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
};

struct TextScreen {
    std::vector<std::array<TextCell, 80>> rows;  // as many rows as the screen draws
};

// Source: "{text}", then up to 25 lines of UTF-8 characters that code page
// 437 holds; "{fg}", the same grid with a hexadecimal digit per cell
// (space: 7); "{bg}", the same with 0..7 (space: 0). "{rows N}" fixes how
// many rows the screen draws. Lines starting with "##" are comments.
// Returns false with `error` set on a bad source.
bool ParseTextScreen(const std::string& source, TextScreen& screen, std::string& error);

// Colour codes only where the colour changes (a space needs only its
// background), space runs and character runs where they are shorter, a
// new-line code between rows; blank cells at the end of a row are left
// out (the screen is blank there already).
std::vector<std::uint8_t> CrunchTextScreen(const TextScreen& screen);

using runner::Cp437FromCodePoint;

}  // namespace content
