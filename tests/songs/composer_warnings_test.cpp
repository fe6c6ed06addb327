// The composer's warnings: sustained voices that rub a semitone or a minor
// ninth apart for more than a beat, and patterns that are near copies. The
// song is still written; the tool names file and line on stderr.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/test_machine.h"
#include "tests/songs/composed.h"
#include "tools/composer/composer.h"

namespace {

// Lines 1-9 are the header and instruments; each body starts on line 10.
std::string Score(const std::string& body) {
    // The header is nine newline-terminated lines, so adding or dropping one here shifts every
    // line number the tests below expect (13 and 18).
    return "title Rubs\nspeed 6\ntempo 125\nchannels 3\nlength 0:01 0:59\n"
           "instrument pad wave vol=30 shape=sine range=C-4..C-6\n"
           "instrument pluck pluck vol=30 range=C-4..C-6\n"
           "instrument organ chord vol=20 type=major shape=organ range=C-4..C-5\n"
           "instrument kick kick vol=40\n" +
           body;
}

// Composes a score around the body and returns its warnings; EXPECT_TRUE is used because gtest's
// ASSERT macros only work in functions that return void.
std::vector<composer::Warning> Warnings(const std::string& body) {
    const auto composed = testing_support::ComposeScore(Score(body));
    EXPECT_TRUE(composed.ok) << composed.why;
    return composed.song.warnings;
}

TEST(ComposerWarnings, SustainedVoicesASemitoneApartForMoreThanABeat) {
    struct Case {
        const char* what;
        std::string a, b;  // the tokens of channels 0 and 1 (phrase lines 11 and 13)
        std::string b_settings;
        int warned_line;   // 0: no warning
        const char* text;
    };
    const Case cases[] = {
        {"a semitone for five rows", "C5*5 ^*59", "C#5*5 ^*59", "inst=pad", 13, "sit a semitone apart for 5 rows from order 0, row 0"},
        {"a minor ninth", "C4*8 ^*56", "C#5*8 ^*56", "inst=pad", 13, "a minor ninth apart"},
        {"a beat is not more than a beat", "C5*4 ^*60", "C#5*4 ^*60", "inst=pad", 0, ""},
        {"a whole tone does not rub", "C5*8 ^*56", "D5*8 ^*56", "inst=pad", 0, ""},
        {"a phrase marked rub", "C5*8 ^*56", "C#5*8 ^*56", "inst=pad rub", 0, ""},
        {"plucks die away by themselves", "C5*8 ^*56", "C#5*8 ^*56", "inst=pluck", 0, ""},
        {"a sampled chord's third against a line", "G4*8 ^*56", "E4*8 ^*56", "inst=organ", 13, "G-4 on channel 0 (line 11) and E-4 on channel 1 (line 13)"},
        {"a faded voice is silent", "C5:30>0*4 .*4 ^*56", "C#5*8 ^*56", "inst=pad", 0, ""},
    };
    for (const Case& c : cases) {
        const auto w = Warnings("phrase a inst=pad\n    " + c.a + "\nphrase b " + c.b_settings + "\n    " + c.b +
                                "\npattern one\n    0: a\n    1: b\norder one\n");
        if (!c.warned_line) {
            EXPECT_TRUE(w.empty()) << c.what << ": " << (w.empty() ? "" : w[0].text);
            continue;
        }
        // ASSERT_EQ ends the whole test on a wrong count, so later cases go unchecked; the w[0]
        // reads below rely on it.
        ASSERT_EQ(w.size(), 1u) << c.what;
        EXPECT_EQ(w[0].line, c.warned_line) << c.what;
        EXPECT_NE(w[0].text.find(c.text), std::string::npos) << c.what << ": " << w[0].text;
    }
}

TEST(ComposerWarnings, NearCopiesButNotCopiesOrDifferentPatterns) {
    const std::string beat = "phrase beat\n    kick . kick . kick . kick . kick . kick . kick . kick .\nphrase other\n    kick kick . . kick kick . .\n";
    const std::string fill = "phrase fill\n    kick .*63\n";
    // 32 hits a pattern; one more on another channel leaves 32 of 33 cells (96 %) the same.
    const auto near = Warnings(beat + fill + "pattern one\n    0: beat\npattern two like=one\n    1: fill\norder one two\n");
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].line, 18);
    EXPECT_NE(near[0].text.find("pattern 'two' is a near copy of 'one' (line 16): 96 %"), std::string::npos) << near[0].text;
    // With like=one and no channel of its own, two equals one and draws no warning.
    EXPECT_TRUE(Warnings(beat + "pattern one\n    0: beat\npattern two like=one\norder one two\n").empty()) << "the same pattern is stored once";
    // A pattern with different content on the same channel is too unlike one to warn about.
    EXPECT_TRUE(Warnings(beat + "pattern one\n    0: beat\npattern two\n    0: other\norder one two\n").empty());
}

TEST(ComposerWarnings, ToolShowsThemAndStillWritesTheSong) {
    testing_support::TempDir dir;
    const auto score = dir.Write("rub.score", Score("phrase a inst=pad\n    C5*8 ^*56\nphrase b inst=pad\n    C#5*8 ^*56\npattern one\n    0: a\n    1: b\norder one\n"));
    const auto out = dir.path / "rub.s3m";
    const auto err = dir.path / "err.txt";
    // stderr goes to err.txt and stdout is dropped; the zero exit status checked below shows that
    // warnings do not fail the run.
    const std::string command = std::string(TAVREN_BINARY_DIR) + "/tavren_compose " + score.string() + " " + out.string() + " 2>" + err.string() + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(err);
    const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find(score.string() + ":13: warning: C-5 on channel 0 (line 11) and C#5 on channel 1 (line 13)"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
