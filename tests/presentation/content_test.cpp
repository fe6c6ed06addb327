// The disk's texts as the program holds them: the font's characters only,
// lines that fit the screen, and the line and page counts the pages are
// laid out for.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "content/texts.h"
#include "tools/content/text_rules.h"

namespace {

// Splits a stream of NUL-terminated strings that ends at byte 255; each step moves past one string
// and its NUL. A lone NUL gives an empty line, and a stream that starts with 255 gives no lines.
std::vector<std::string> Lines(const char* stream) {
    std::vector<std::string> lines;
    for (const char* p = stream; static_cast<unsigned char>(*p) != 255;) {
        lines.emplace_back(p);
        p += lines.back().size() + 1;
    }
    return lines;
}

// Rounds up at 15 lines per page: 69 lines give 5 pages and 54 give 4.
int Pages(std::size_t lines) { return static_cast<int>((lines + 14) / 15); }

TEST(Texts, EveryLineFitsTheFontAndTheScreen) {
    std::vector<std::vector<std::string>> all = {{MenuHeader}, Lines(MenuLines), {IntroTitle}, Lines(IntroLines)};
    for (const char* page : PageTable) all.push_back(Lines(page));
    // CheckTextLine returns an empty string for a line that passes, and otherwise a message, which
    // is shown along with the quoted line.
    for (const auto& text : all)
        for (const auto& line : text) EXPECT_EQ(content::CheckTextLine(line), "") << '"' << line << '"';
}

TEST(Texts, MenuHasItsHeaderEntriesAndHint) {
    EXPECT_EQ(std::string(MenuHeader).size(), 48u);
    EXPECT_TRUE(std::regex_match(MenuHeader, std::regex("--- Music by .+ / Kestrel Quire 19\\d\\d ---")));
    const auto menu = Lines(MenuLines);
    ASSERT_EQ(menu.size(), 14u);  // rows 8..21
    const char* titles[] = {"Amber Road", "Cold Signal", "Moonwake", "Fever Glass", "Red and Grey", "Salt and Honey"};
    EXPECT_EQ(menu[0], "Introduction and General Information");
    for (int i = 0; i < 6; ++i) {
        std::string expected = std::to_string(i + 1) + ". " + titles[i];
        // Song entries are padded with spaces to 20 characters; "1. Amber Road" is 13 characters,
        // so it gets 7 spaces.
        expected.resize(20, ' ');
        EXPECT_EQ(menu[2 + i], expected);
    }
    EXPECT_EQ(menu[9], "Contact Info, Credits and Greets");
    EXPECT_EQ(menu[13], "[Press SPACE to select song and ENTER to view text]");
    for (int empty : {1, 8, 10, 11, 12}) EXPECT_EQ(menu[empty], "") << empty;
}

TEST(Texts, IntroductionHasSixteenLinesWithTwoEmpty) {
    EXPECT_STREQ(IntroTitle, "--- INTRODUCTION AND WARNING ---");
    const auto intro = Lines(IntroLines);
    ASSERT_EQ(intro.size(), 16u);
    for (std::size_t i = 0; i < intro.size(); ++i) EXPECT_EQ(intro[i].empty(), i == 5 || i == 13) << i;
}

TEST(Texts, PagesHaveTheirHeadingsLinesAndPages) {
    const auto intro = Lines(PageTable[0]);
    EXPECT_EQ(intro.size(), 69u);
    EXPECT_EQ(Pages(intro.size()), 5);
    EXPECT_EQ(intro[0], "-- Introduction --");
    EXPECT_EQ(intro[45], "-- General Info --") << "first line of the 4th page";

    const char* titles[] = {"Amber Road", "Cold Signal", "Moonwake", "Fever Glass", "Red and Grey", "Salt and Honey"};
    for (int song = 1; song <= 6; ++song) {
        const auto notes = Lines(PageTable[song]);
        // 28 to 36 lines come to 2 or 3 pages, under a fixed heading: the title, a blank, the
        // bracketed channels and length, two blanks, then text.
        EXPECT_GE(notes.size(), 28u) << song;
        EXPECT_LE(notes.size(), 36u) << song;
        EXPECT_EQ(notes[0], std::string("-- ") + titles[song - 1] + " --");
        EXPECT_EQ(notes[1], "");
        EXPECT_TRUE(std::regex_match(notes[2], std::regex("\\[\\d+ Channels, \\d+:\\d\\d mins\\]"))) << notes[2];
        EXPECT_EQ(notes[3], "");
        EXPECT_EQ(notes[4], "");
        EXPECT_FALSE(notes[5].empty());
    }

    const auto credits = Lines(PageTable[7]);
    EXPECT_EQ(credits.size(), 54u);
    EXPECT_EQ(Pages(credits.size()), 4);
    EXPECT_EQ(credits[0], "-- Credits --");
    EXPECT_EQ(credits[15], "-- Contact Info --");
    EXPECT_EQ(credits[30], "-- Greetings --");
}

}  // namespace
