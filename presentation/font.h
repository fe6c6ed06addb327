#pragma once
// The 6 x 8 bitmap font: glyph look-up and drawing with transparency, the
// shared text cursor, centring, the line drawer with its drop shadow and
// typewriter delay, and the numbers of the status strip.
#include <cstdint>

inline constexpr int kGlyphCount = 74;
inline constexpr int kGlyphWidth = 6;
inline constexpr int kGlyphHeight = 8;
inline constexpr int kGlyphBytes = kGlyphWidth * kGlyphHeight;
inline constexpr std::uint8_t kNoGlyph = 255;
inline constexpr std::uint8_t kEndOfLines = 255;  // a list of lines ends at a line beginning with it
inline constexpr int kScreenWidth = 320;

// The characters of the glyphs, in glyph order, ended by 255.
extern const std::uint8_t GlyphOrder[kGlyphCount + 1];

struct TextStateRecord {
    std::uint8_t textColumn;
    std::uint8_t textRow;
    std::uint8_t inkColour;
    std::uint8_t shadowColour;
    std::uint8_t textColour;
    std::uint32_t pixelOffset;
    std::uint8_t letterDelay;
};
extern TextStateRecord TextState;
extern char CharString[2];
extern char DecimalField[9];

std::uint8_t FindGlyph(std::uint8_t character);
void DrawGlyph(std::uint8_t glyph, std::uint8_t* target, std::uint8_t colour);
void DrawText(const char* text, std::uint8_t* base);
void CentreText(const char* text);
const char* DrawShadowedLine(const char* text);
void FormatDecimal(std::uint32_t value);
void DrawDigits(std::uint8_t* base);

// Everything DrawText and DrawDigits change or read, for a drawer in the
// sound interrupt that must leave the foreground's line as it found it.
struct SavedTextState {
    TextStateRecord text;
    char character[2];
    char decimal[9];
};
SavedTextState SaveTextState();
void RestoreTextState(const SavedTextState& saved);
