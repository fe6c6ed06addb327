// The terminal screen's pieces: keys from bytes, the picture's lines, and
// text made safe for a terminal.
#include <gtest/gtest.h>

#include <regex>

#include "app/player/player_screen.h"
#include "app/player/terminal.h"
#include "app/runner/cp437.h"

namespace {

using term::Key;

// Each case pairs raw terminal bytes with the keys ParseKeys must return, in order: both the CSI
// and SS3 cursor forms seek, a lone ESC quits, and up-arrow, F5, an unknown letter and a sequence
// cut off after "\x1b[" give no key.
TEST(PlayerScreen, KeysFromTerminalBytes) {
    const struct {
        const char* bytes;
        std::vector<Key> keys;
    } cases[] = {
        {" np", {Key::kPause, Key::kNext, Key::kPrevious}},
        {"\x1b[C\x1b[D", {Key::kSeekForward, Key::kSeekBack}},
        {"\x1bOC\x1bOD", {Key::kSeekForward, Key::kSeekBack}},  // application cursor keys
        {"+=-lq", {Key::kLouder, Key::kLouder, Key::kSofter, Key::kLoop, Key::kQuit}},
        {"\x1b", {Key::kQuit}},                    // ESC on its own
        {"\x1b[A\x1b[1;5C", {Key::kSeekForward}},  // up is nothing; Ctrl+right seeks too
        {"\x1b[15~x\x1b[", {}},                    // F5, a stray letter, a cut sequence
    };
    // The bytes are printed as an escaped string so that a failing case can be told apart from the
    // others.
    for (const auto& c : cases) EXPECT_EQ(term::ParseKeys(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
}

// Facts for the second of three files: a file name holding an escape, a title converted from CP437
// to UTF-8, and 40 sample names.
player_ui::ScreenFacts Playing(int channels) {
    player_ui::ScreenFacts f;
    f.file = "/music/a\x1b[2Jfile.s3m";  // an escape in a file name
    f.count = 3;
    f.index = 1;
    f.playing = true;
    f.title = runner::Cp437TextToUtf8("Caf\x82 \x01");
    f.card = "GUS";
    f.rate_hz = 44100;
    f.voices = 14;
    f.channels = channels;
    f.elapsed_s = 75.25;
    f.total_s = 150.5;
    // Channel c gets level c * 2, with the flag true on even channels; channel 3, for example,
    // gets {6, false}.
    for (int c = 0; c < channels; ++c) f.levels.push_back({c * 2, c % 2 == 0});
    for (int i = 0; i < 40; ++i) f.samples.push_back("sample " + std::to_string(i));
    return f;
}

TEST(PlayerScreen, FitsTheTerminalAndShowsEveryChannel) {
    for (const auto& [columns, rows, channels] : std::vector<std::tuple<int, int, int>>{{80, 24, 4}, {80, 24, 32}, {132, 50, 32}, {40, 12, 32}}) {
        SCOPED_TRACE(testing::Message() << columns << "x" << rows << ", " << channels << " channels");
        const auto lines = player_ui::ComposeScreen(Playing(channels), columns, rows);
        EXPECT_LE(static_cast<int>(lines.size()), rows);
        std::string all;
        for (const auto& line : lines) {
            // Each line must be strictly narrower than the terminal, measured in columns rather
            // than bytes, and must hold no byte below 0x20.
            EXPECT_LT(player_ui::Columns(line), columns) << line;
            for (const char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << line;
            all += line + "\n";
        }
        EXPECT_NE(all.find("\u201cCafé ☺\u201d"), std::string::npos) << all;
        // 75.25 s is shown as 1:15.2 and 150.5 s as 2:30.5, which is minutes, seconds and one
        // tenth.
        EXPECT_NE(all.find("1:15.2 / 2:30.5"), std::string::npos) << all;
        // The index is shown one-based, so 1 of 3 reads "2/3", and the ESC in the file name reads
        // '?'.
        EXPECT_NE(all.find("2/3  /music/a?[2Jfile.s3m"), std::string::npos) << all;
        for (int c = 1; c <= channels; ++c) EXPECT_TRUE(std::regex_search(all, std::regex("\\b" + std::to_string(c) + "\\b"))) << c;
        // The sample list shows only at 120 columns or more: at 132 columns but not at 80 or 40.
        EXPECT_EQ(all.find("sample 0") != std::string::npos, columns >= 120) << all;
    }
}

TEST(PlayerScreen, MeterLengthFollowsTheLevel) {
    player_ui::ScreenFacts f = Playing(2);
    f.levels = {{64, true}, {16, true}};
    const auto lines = player_ui::ComposeScreen(f, 80, 24);
    const auto blocks = [](const std::string& line) {
        int n = 0;
        // U+2588 takes three bytes in UTF-8, so the search resumes three bytes past each block
        // found.
        for (std::size_t at = 0; (at = line.find("\u2588", at)) != std::string::npos; at += 3) ++n;
        return n;
    };
    int full = 0, quarter = 0;
    for (const auto& line : lines) {
        // Meter lines begin with the channel number right-aligned in two columns.
        if (line.rfind(" 1 ", 0) == 0) full = blocks(line);
        if (line.rfind(" 2 ", 0) == 0) quarter = blocks(line);
    }
    EXPECT_GT(full, 40);
    // Level 16 is a quarter of 64, so the second bar must be a quarter of the first, give or take
    // one block.
    EXPECT_NEAR(quarter, full / 4, 1);
}

TEST(PlayerScreen, PrintableKeepsUtf8AndReplacesControls) {
    EXPECT_EQ(player_ui::Printable("caf\xc3\xa9 \xe2\x98\xba"), "café ☺");
    // Each offending byte becomes one '?': ESC, BEL, DEL, both bytes of the C1 control \xc2\x9b,
    // the invalid \xff and both bytes of the cut-off \xe2\x98.
    EXPECT_EQ(player_ui::Printable("a\x1b]0;x\x07" "b\x7f\xc2\x9b" "c\xff\xe2\x98"), "a?]0;x?b???c???");
    // Padding counts columns, not bytes: "café" is 5 bytes but 4 columns, so it gets two spaces to
    // make 6.
    EXPECT_EQ(player_ui::FitColumns("café", 6), "café  ");
    EXPECT_EQ(player_ui::FitColumns("☺☺☺", 2), "☺☺");
}

}  // namespace
