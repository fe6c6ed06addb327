// Glyph look-up, drawing with transparency, the text cursor and the
// numbers of the status strip.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/host.h"
#include "presentation/display.h"
#include "presentation/font.h"
#include "presentation/packed_data.h"
#include "tests/presentation/screen_fixture.h"

namespace {

using presentation_test::ScreenPc;

TEST(Font, FindsEveryGlyphOfItsOrderAndNothingElse) {
    // FindGlyph returns the position in this order, which is the glyph's index in FontSheet;
    // space, '?', '(', '#', 0, 0x0D, 0x80 and 0xFF have no glyph.
    const std::string order = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789[]!,;\".:@-'/";
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(FindGlyph(static_cast<std::uint8_t>(order[i])), i) << order[i];
    for (int c : {0x20, 0x3F, 0x28, 0x23, 0, 0x0D, 0xFF, 0x80}) EXPECT_EQ(FindGlyph(static_cast<std::uint8_t>(c)), kNoGlyph) << c;
}

TEST(Font, CentresOnColumn26) {
    const struct {
        std::string text;
        int column;
    } cases[] = {{"", 26}, {std::string(52, 'x'), 0}, {std::string(21, 'x'), 16}, {"ab", 25}, {"abc", 25}};
    for (const auto& c : cases) {
        CentreText(c.text.c_str());
        EXPECT_EQ(TextState.textColumn, c.column) << c.text.size();
    }
}

TEST(Font, FormatsDecimalRightAligned) {
    const struct {
        std::uint32_t value;
        const char* field;
    } cases[] = {{0, "       0"}, {7, "       7"}, {255, "     255"}, {12345678, "12345678"}, {99999999, "99999999"},
                 // More than eight digits keep the lowest eight.
                 {123456789, "23456789"}};
    for (const auto& c : cases) {
        FormatDecimal(c.value);
        EXPECT_STREQ(DecimalField, c.field) << c.value;
    }
}

TEST(Font, DrawsOnlyInkAndAdvancesOverCharactersWithoutGlyphs) {
    ScreenPc pc;
    pc.Run([] {
        std::uint8_t* screen = HostLinearToPtr(kFrameBufferAddress);
        // The screen is filled with 200 so any pixel drawn, ink or not, shows.
        std::memset(screen, 200, 64000);
        TextState = {};
        TextState.inkColour = 9;
        DrawText("   ", screen);
        for (int i = 0; i < 64000; ++i) ASSERT_EQ(screen[i], 200) << "spaces drew at " << i;

        // A glyph over other pixels changes only its ink pixels; the cell
        // of a character without a glyph is skipped, not closed up.
        TextState.textColumn = 2;
        TextState.textRow = 3;
        // pixelOffset shifts the drawing one pixel right and down, so the cell at row 3, column c
        // starts at y = 25 and x = 6c + 1.
        TextState.pixelOffset = 1;
        DrawText("A?B", screen);
        const auto cell = [&](int column, int glyph) {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 6; ++x) {
                    const int at = (3 * 8 + 1 + y) * 320 + column * 6 + 1 + x;
                    // Each glyph is 6 by 8 bytes, 48 a glyph, non-zero where it has ink.
                    const bool ink = FontSheet[glyph * 48 + y * 6 + x] != 0;
                    EXPECT_EQ(screen[at], ink ? 9 : 200) << "column " << column << " x " << x << " y " << y;
                }
        };
        // 'A' is glyph 0 at column 2 and 'B' glyph 1 at column 4; column 3, for the '?', must stay
        // 200.
        cell(2, 0);
        cell(4, 1);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(screen[(25 + y) * 320 + 3 * 6 + 1 + x], 200);
        EXPECT_EQ(TextState.textColumn, 2) << "DrawText keeps the cursor";
    });
}

TEST(Font, ShadowedLineDrawsShadowFirstAndReturnsTheNextLine) {
    ScreenPc pc;
    pc.Run([] {
        std::uint8_t* screen = HostLinearToPtr(kFrameBufferAddress);
        std::memset(screen, 0, 64000);
        TextState = {};
        TextState.shadowColour = 40;
        TextState.textColour = 2;
        TextState.textRow = 7;
        TextState.textColumn = 10;
        // The NUL ends the line; the returned pointer is to the text after it.
        static const char kLines[] = "I-\0next";
        const char* next = DrawShadowedLine(kLines);
        EXPECT_STREQ(next, "next");
        // textColumn advances by the two characters drawn.
        EXPECT_EQ(TextState.textColumn, 12);
        EXPECT_EQ(TextState.textRow, 7);
        // 'I' top bar row: characters at x = 6c+3, shadow one right and one down.
        const int glyph = FindGlyph('I');
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool ink = FontSheet[glyph * 48 + y * 6 + x] != 0;
                if (ink) {
                    // Row 7, column 10 puts the cell at y = 56 + 3 and x = 60 + 3.
                    EXPECT_EQ(screen[(56 + 3 + y) * 320 + 60 + 3 + x], 2);
                }
                // A pixel with no ink of its own whose up-left neighbour has ink holds only
                // shadow; it shows 40 while ink pixels show 2, so the shadow is drawn before the
                // text.
                const bool shadow_only = (x > 0 && y > 0) ? !FontSheet[glyph * 48 + y * 6 + x] && FontSheet[glyph * 48 + (y - 1) * 6 + x - 1] : false;
                if (shadow_only) {
                    EXPECT_EQ(screen[(56 + 3 + y) * 320 + 60 + 3 + x], 40);
                }
            }
    });
}

TEST(Font, DrawDigitsSkipsThePadding) {
    ScreenPc pc;
    pc.Run([] {
        std::uint8_t* screen = HostLinearToPtr(kFrameBufferAddress);
        for (const std::uint32_t value : {0u, 12345678u}) {
            std::memset(screen, 0, 64000);
            TextState = {};
            TextState.inkColour = 1;
            FormatDecimal(value);
            DrawDigits(screen);
            // Zero's field is seven spaces and one digit, so one cell is drawn and the column ends
            // at 1; eight digits end at 8.
            const int digits = value == 0 ? 1 : 8;
            EXPECT_EQ(TextState.textColumn, digits);
            // Every drawn cell holds ink; the cell after the last is empty.
            for (int c = 0; c <= digits; ++c) {
                int ink = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 6; ++x) ink += screen[y * 320 + c * 6 + x] == 1;
                EXPECT_EQ(ink > 0, c < digits) << "value " << value << " cell " << c;
            }
        }
    });
}

}  // namespace
