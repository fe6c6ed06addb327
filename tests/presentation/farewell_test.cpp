// The crunched text-screen encoding, the two stored screens and the
// farewell sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/farewell_screens.h"
#include "frame/host.h"
#include "presentation/display.h"
#include "presentation/farewell.h"
#include "presentation/packed_data.h"
#include "tests/presentation/screen_fixture.h"
#include "tools/content/crunch.h"

namespace {

using namespace presentation_test;
using Bytes = std::vector<std::uint8_t>;

// Marks every byte the decoder did not write: a cell still reading kFill, kFill was skipped, as in
// the cut-off and new-line cases.
constexpr std::uint8_t kFill = 0xEE;

// Decodes `code` into text memory filled with kFill and returns the cells
// (character, attribute) of the first `rows` rows.
Bytes Decode(const Bytes& code, int rows = 3) {
    Bytes cells;
    ScreenPc pc;
    // Runs without unpacking the pictures, since only text memory is used; 4000 bytes cover the
    // whole 80 by 25 screen of two-byte cells.
    pc.Run([&] {
        std::uint8_t* text = HostLinearToPtr(kTextScreenAddress);
        std::memset(text, kFill, 4000);
        DrawCrunchedScreen(code.data(), static_cast<std::uint32_t>(code.size()), text);
        // Each row is 80 cells of character then attribute, so 160 bytes.
        cells.assign(text, text + 160 * rows);
    }, /*unpack=*/false);
    return cells;
}

// Cell (row, column) as "character attribute".
std::pair<int, int> Cell(const Bytes& cells, int row, int column) {
    // Row 2, column 3 reads bytes 2*160 + 6 and 2*160 + 7.
    return {cells[row * 160 + column * 2], cells[row * 160 + column * 2 + 1]};
}

TEST(CrunchedScreen, DecodesEachCode) {
    using P = std::pair<int, int>;
    struct Case {
        const char* name;
        Bytes code;
        std::vector<std::tuple<int, int, P>> cells;  // row, column, (character, attribute)
    };
    // As the cases show, codes 00..0F set the foreground, 10..17 the background, 18 starts a new
    // line, 19 n writes spaces, 1A n c writes n + 1 copies of c and 1B toggles blink; 0x0E, 0x1B,
    // 0x13 give 0x80 | 0x30 | 0x0E, and a second 0x1B turns blink off again.
    const Case cases[] = {
        {"characters start with attribute 0", {'A', 'B'}, {{0, 0, P{'A', 0}}, {0, 1, P{'B', 0}}, {0, 2, P{kFill, kFill}}}},
        {"a colour code changes only what follows", {'A', 0x0C, 'B'}, {{0, 0, P{'A', 0x00}}, {0, 1, P{'B', 0x0C}}}},
        {"a background code keeps foreground and blink", {0x0E, 0x1B, 0x13, 'x'}, {{0, 0, P{'x', 0x80 | 0x30 | 0x0E}}}},
        {"a foreground code keeps background and blink", {0x15, 0x1B, 0x03, 'x', 0x1B, 'y'},
         {{0, 0, P{'x', 0x80 | 0x50 | 0x03}}, {0, 1, P{'y', 0x53}}}},
        {"a space run of n = 0 writes one space", {0x19, 0, 'z'}, {{0, 0, P{' ', 0}}, {0, 1, P{'z', 0}}}},
        {"a character run writes n + 1 copies", {0x1A, 2, 0xDB, 'z'}, {{0, 2, P{0xDB, 0}}, {0, 3, P{'z', 0}}}},
        {"codes 1C..1F are ignored", {0x1C, 0x1D, 'a', 0x1E, 0x1F, 'b'}, {{0, 0, P{'a', 0}}, {0, 1, P{'b', 0}}}},
        {"two new lines leave a row untouched", {'a', 0x18, 0x18, 'c'}, {{1, 0, P{kFill, kFill}}, {2, 0, P{'c', 0}}}},
        {"a code cut off by the length ends the screen", {'a', 0x1A, 5}, {{0, 1, P{kFill, kFill}}}},
        {"a space run cut off ends the screen too", {'a', 0x19}, {{0, 1, P{kFill, kFill}}}},
    };
    // Every listed cell is checked for every case, with the case name on each failure.
    for (const Case& c : cases) {
        const Bytes cells = Decode(c.code);
        for (const auto& [row, column, expected] : c.cells) EXPECT_EQ(Cell(cells, row, column), expected) << c.name;
    }
}

TEST(CrunchedScreen, LongRunsAndLongLines) {
    // 256 copies from one run run on through rows 1..3; the new line goes
    // to the row below the one where the line began, over the run.
    const Bytes cells = Decode({0x1A, 255, '=', 0x18, 'n'}, 5);
    // Index 80 is row 1, column 0: the new line after the run returns to the row below row 0 and
    // overwrites the 81st copy, while index 256 is the first cell past the run.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(cells[i * 2], i == 80 ? 'n' : '=') << i;
    EXPECT_EQ(cells[256 * 2], kFill);
    // An empty code writes nothing at all.
    const Bytes empty = Decode({});
    for (std::uint8_t b : empty) ASSERT_EQ(b, kFill);
}

TEST(CrunchedScreen, NothingIsWrittenPastTextMemory) {
    ScreenPc pc;
    pc.Run([] {
        std::uint8_t* text = HostLinearToPtr(kTextScreenAddress);
        // 0x8000 bytes from the start is the end of text memory; 64 guard bytes sit there.
        std::uint8_t* after = text + 0x8000;
        std::memset(after, kFill, 64);
        const Bytes code = {0x1A, 255, 'x', 0x1A, 255, 'x'};
        // Starting 100 bytes before the end leaves room for 50 cells, so of the 512 copies asked
        // for only 50 fit and the last lands at 0x8000 - 2.
        DrawCrunchedScreen(code.data(), static_cast<std::uint32_t>(code.size()), text + 0x8000 - 100);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(after[i], kFill);
        EXPECT_EQ(text[0x8000 - 2], 'x');
    }, false);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FarewellScreens, StoredScreensAreTheCrunchedSourcesAndDecodeToThem) {
    const struct {
        const char* source;
        const std::uint8_t* bytes;
        std::uint32_t length;
        int rows;
    } screens[] = {{"screen1.txt", FarewellScreen1, kFarewellScreen1Length, 24},
                   {"screen2.txt", FarewellScreen2, kFarewellScreen2Length, 18}};
    for (const auto& s : screens) {
        content::TextScreen screen;
        std::string error;
        ASSERT_TRUE(content::ParseTextScreen(ReadFile(std::string(TAVREN_SOURCE_DIR) + "/content/farewell/" + s.source), screen, error))
            << error;
        const Bytes crunched = content::CrunchTextScreen(screen);
        ASSERT_EQ(Bytes(s.bytes, s.bytes + s.length), crunched) << s.source;
        // Colour codes, new lines, both kinds of run, no blink.
        int codes[0x20] = {};
        for (std::size_t i = 0; i < crunched.size(); ++i) {
            const std::uint8_t b = crunched[i];
            if (b < 0x20) ++codes[b];
            // Skips the run's operands so a count or character byte below 0x20 is not counted as a
            // code: 19 has one operand, 1A two.
            if (b == 0x19) i += 1;
            if (b == 0x1A) i += 2;
        }
        int colour_codes = 0;
        for (int b = 0; b <= 0x17; ++b) colour_codes += codes[b];
        EXPECT_GT(colour_codes, 0) << s.source;
        // The first row needs no new line, so 24 rows give 23 and 18 rows give 17.
        EXPECT_EQ(codes[0x18], s.rows - 1) << s.source;
        EXPECT_GT(codes[0x19], 0) << s.source;
        EXPECT_GT(codes[0x1A], 0) << s.source;
        EXPECT_EQ(codes[0x1B], 0) << s.source;
        // Decoded over a blank screen, every cell is as drawn (a space's
        // foreground does not show, so it is not compared).
        ScreenPc pc;
        pc.Run([&] {
            std::uint8_t* text = HostLinearToPtr(kTextScreenAddress);
            // Blank means a space with attribute 0x07, whose background nibble is 0.
            for (int i = 0; i < 4000; i += 2) {
                text[i] = ' ';
                text[i + 1] = 0x07;
            }
            DrawCrunchedScreen(s.bytes, s.length, text);
            for (int r = 0; r < 25; ++r)
                for (int c = 0; c < 80; ++c) {
                    // Rows past the screen's own must still match a default cell, so the draw
                    // leaves them as blanked.
                    const content::TextCell want = r < s.rows ? screen.rows[r][c] : content::TextCell{};
                    const std::uint8_t ch = text[r * 160 + c * 2], attr = text[r * 160 + c * 2 + 1];
                    ASSERT_EQ(ch, want.character) << s.source << " row " << r << " column " << c;
                    ASSERT_EQ(attr >> 4, want.background) << s.source << " row " << r << " column " << c;
                    if (ch != ' ') {
                        ASSERT_EQ(attr & 15, want.foreground) << s.source << " row " << r << " column " << c;
                    }
                }
        }, false);
    }
}

TEST(FarewellScreens, SourcesOutOfShapeAreRefused) {
    const struct {
        const char* source;
    } bad[] = {{"{text}\nabc\n"},                       // no row count
               {"{rows 1}\n{text}\na\nb\n"},            // more lines than rows
               {"{rows 1}\n{text}\nab\n{fg}\nxz\n"},    // not a colour
               {"{rows 1}\n{text}\nab\n{bg}\n8\n"},     // background above 7
               {"{rows 1}\n{text}\n\xE2\x82\xAC\n"}};   // no such character in code page 437
    for (const auto& b : bad) {
        content::TextScreen screen;
        std::string error;
        EXPECT_FALSE(content::ParseTextScreen(b.source, screen, error)) << b.source;
        EXPECT_FALSE(error.empty());
    }
}

TEST(Farewell, FadesToTextModeShowsBothScreensAndLeavesTheCursorBelow) {
    ScreenPc pc;
    // One Enter press at 3 s of virtual time; the checks below run once ShowFarewell has returned.
    pc.KeyAt(Seconds(3.0), 0x1C, '\r');
    pc.Run([&] {
        ShowFarewell();
        EXPECT_EQ(pc.machine().vga.Mode(), pc::VideoMode::kText80x25);
        EXPECT_EQ(pc.machine().vga.CursorRow(), 18);
        EXPECT_EQ(pc.machine().vga.CursorColumn(), 0);
        // The second screen over a cleared screen, rows 0..17.
        std::uint8_t* text = HostLinearToPtr(kTextScreenAddress);
        const Bytes shown(text, text + 4000);
        // Redrawing screen 2 over characters 0 with attribute 0x07 must reproduce the shown memory
        // byte for byte, so ShowFarewell must clear to exactly that before drawing it.
        for (int i = 0; i < 4000; i += 2) {
            text[i] = 0;
            text[i + 1] = 0x07;
        }
        DrawCrunchedScreen(FarewellScreen2, kFarewellScreen2Length, text);
        EXPECT_EQ(shown, Bytes(text, text + 4000));
        // drawn_rows ends one past the lowest row holding a character other than 0 or space; 18
        // matches the cursor row just below the screen.
        int drawn_rows = 0;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                if (shown[r * 160 + c * 2] != 0 && shown[r * 160 + c * 2] != ' ') drawn_rows = r + 1;
        EXPECT_EQ(drawn_rows, 18);
        // Full brightness: the text mode's own palette.
        EXPECT_EQ(std::memcmp(pc.machine().vga.Dac().data(), Palette, 768), 0);
        // Palette[45] is the first component of colour 15, out of 63 in the DAC's six bits.
        EXPECT_GT(Palette[3 * 15], 40) << "white is white";
    });
}

}  // namespace
