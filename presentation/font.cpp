/*
 * Draws text into the 320x200 frame buffer with a 6x8 font whose glyphs lie in FontSheet in the
 * order GlyphOrder gives. All drawing goes through the global TextState cursor. DrawText places
 * glyphs at textColumn and textRow, counted in glyph cells, plus pixelOffset. DrawShadowedLine
 * draws each character twice, shadow then ink, and advances the column. FormatDecimal and
 * DrawDigits render numbers through the DecimalField buffer. SaveTextState and RestoreTextState
 * copy all three globals, so another drawer can borrow them and put them back.
 */
#include "presentation/font.h"

#include <cstring>

#include "frame/host.h"
#include "frame/program_state.h"
#include "presentation/display.h"
#include "presentation/packed_data.h"

// A character missing from this list has no glyph; the 255 at the end stops the search.
const std::uint8_t GlyphOrder[kGlyphCount + 1] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S',
    'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l',
    'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '0', '1', '2', '3', '4',
    '5', '6', '7', '8', '9', '[', ']', '!', ',', ';', '"', '.', ':', '@', '-', '\'', '/', 255};

TextStateRecord TextState{};
char CharString[2] = {};
char DecimalField[9] = {};

namespace {

// The drop shadow falls one pixel right and down of the character.
constexpr std::uint32_t kShadowOffset = 4;
constexpr std::uint32_t kCharacterOffset = 3;

void ResetTextState() {
    TextState = TextStateRecord{};
    std::memset(CharString, 0, sizeof CharString);
    std::memset(DecimalField, 0, sizeof DecimalField);
}
TAVREN_STATE_RESET(ResetTextState);

}  // namespace

std::uint8_t FindGlyph(std::uint8_t character) {
    // Linear search whose index is the glyph's place in FontSheet, so 'a' is 26 and '0' is 52.
    for (std::uint8_t i = 0; GlyphOrder[i] != 255; ++i)
        if (GlyphOrder[i] == character) return i;
    return kNoGlyph;
}

void DrawGlyph(std::uint8_t glyph, std::uint8_t* target, std::uint8_t colour) {
    // Zero pixels in the sheet are not drawn, so the background or the shadow shows around the
    // strokes. Rows step by the screen width from the top-left pixel at target.
    const std::uint8_t* sheet = FontSheet + glyph * kGlyphBytes;
    for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < kGlyphWidth; ++x)
            if (sheet[y * kGlyphWidth + x] != 0) target[y * kScreenWidth + x] = colour;
}

void DrawText(const char* text, std::uint8_t* base) {
    // For example, column 10, row 6 and offset 3 start at x = 63, y = 51.
    const std::uint32_t x0 = TextState.textColumn * kGlyphWidth + TextState.pixelOffset;
    const std::uint32_t y = TextState.textRow * kGlyphHeight + TextState.pixelOffset;
    std::uint8_t* at = base + y * kScreenWidth + x0;
    // A character with no glyph still advances one cell, so it leaves a gap like a space.
    for (; *text != 0; ++text, at += kGlyphWidth) {
        const std::uint8_t glyph = FindGlyph(static_cast<std::uint8_t>(*text));
        if (glyph != kNoGlyph) DrawGlyph(glyph, at, TextState.inkColour);
    }
}

void CentreText(const char* text) {
    const auto length = static_cast<std::uint8_t>(std::strlen(text));
    // Centres on a 52-column line: a 20-character text starts at column 16.
    TextState.textColumn = static_cast<std::uint8_t>(26 - length / 2);
}

const char* DrawShadowedLine(const char* text) {
    std::uint8_t* screen = HostLinearToPtr(kFrameBufferAddress);
    for (; *text != 0; ++text) {
        // Draws one character at a time so the typewriter delay can fall between characters. The
        // shadow goes first so the character lands on top of it.
        CharString[0] = *text;
        CharString[1] = 0;
        TextState.inkColour = TextState.shadowColour;
        TextState.pixelOffset = kShadowOffset;
        DrawText(CharString, screen);
        TextState.inkColour = TextState.textColour;
        TextState.pixelOffset = kCharacterOffset;
        DrawText(CharString, screen);
        for (std::uint8_t i = 0; i < TextState.letterDelay; ++i) WaitRetrace();
        ++TextState.textColumn;
    }
    // Returns the byte past the terminator, which is where the next line of a packed list begins.
    return text + 1;
}

void FormatDecimal(std::uint32_t value) {
    std::memset(DecimalField, 0, sizeof DecimalField);
    // Right-aligns the number in eight places padded with spaces, so 305 gives five spaces and
    // then 305. A number longer than eight digits keeps only its lowest eight, and DecimalField[8]
    // stays the terminator.
    int at = 7;
    do {
        DecimalField[at--] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && at >= 0);
    while (at >= 0) DecimalField[at--] = ' ';
}

void DrawDigits(std::uint8_t* base) {
    for (int i = 0; i < 8; ++i) {
        // Leading spaces are skipped rather than drawn, so the digits start at the current column.
        if (DecimalField[i] == ' ') continue;
        CharString[0] = DecimalField[i];
        CharString[1] = 0;
        DrawText(CharString, base);
        ++TextState.textColumn;
    }
}

SavedTextState SaveTextState() {
    SavedTextState s{};
    s.text = TextState;
    std::memcpy(s.character, CharString, sizeof CharString);
    std::memcpy(s.decimal, DecimalField, sizeof DecimalField);
    return s;
}

void RestoreTextState(const SavedTextState& saved) {
    TextState = saved.text;
    std::memcpy(CharString, saved.character, sizeof CharString);
    std::memcpy(DecimalField, saved.decimal, sizeof DecimalField);
}
