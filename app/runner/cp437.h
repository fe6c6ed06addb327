#pragma once
// Code page 437, the PC's character set, and Unicode: every text of the
// disk and of a module (titles, sample names, song messages) is in it, and
// every text shown on a Linux terminal is UTF-8. Bytes 0x00..0x1F are the
// PC's glyphs (smileys, arrows), never terminal controls.
#include <cstdint>
#include <string>
#include <string_view>

namespace runner {

// The code-page-437 character as UTF-8.
std::string Cp437ToUtf8(std::uint8_t c);
// A code-page-437 text as UTF-8, up to its first zero byte if any.
std::string Cp437TextToUtf8(std::string_view text);
// The code-page-437 byte of a Unicode code point (0x20..0x7E and the upper
// half), or 0 if it has none.
std::uint8_t Cp437FromCodePoint(char32_t c);

}  // namespace runner
