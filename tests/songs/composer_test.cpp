// The song composer: bad scores are refused with their line and reason; good
// ones come out as modules this disk's player reads the way the score says.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/test_machine.h"
#include "tools/composer/composer.h"

namespace {

// A small score that composes; each case below changes one line of it.
// Speed 6, tempo 125: a row is 0.12 s, a pattern 7.68 s.
const std::string kGood =
    "title Test Tune\n"                                  // 1
    "speed 6\n"                                          // 2
    "tempo 125\n"                                        // 3
    "channels 4\n"                                       // 4
    "pan 7 7 4 11\n"                                     // 5
    "length 0:10 0:20\n"                                 // 6
    "instrument kick kick vol=50\n"                      // 7
    "instrument lead wave vol=30 shape=square range=C-4..C-6\n"  // 8
    "phrase beat\n"                                      // 9
    "    kick . . . kick:40 . . .\n"                     // 10
    "phrase tune inst=lead step=4\n"                     // 11
    "    C5 E5 G5*2 F#5:20>0~H41*4\n"                    // 12
    "pattern one\n"                                      // 13
    "    0: beat\n"                                      // 14
    "    1: tune\n"                                      // 15
    "    2: echo 1 3 50\n"                               // 16
    "order one one\n";                                   // 17

std::string Replace(const std::string& text, const std::string& from, const std::string& to) {
    std::string out = text;
    const auto at = out.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) out.replace(at, from.size(), to);
    return out;
}

TEST(Composer, RefusesBadScoresWithLineAndReason) {
    struct Case {
        const char* what;
        std::string score;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"unknown instrument", Replace(kGood, "inst=lead step=4", "inst=flute step=4"), 11, "unknown instrument 'flute'"},
        {"unknown drum", Replace(kGood, "kick . . . kick:40", "kick . . . snare:40"), 10, "unknown instrument 'snare'"},
        {"note out of range", Replace(kGood, "C5 E5 G5*2", "C5 E5 G6*2"), 12, "outside instrument 'lead' range C-4..C-6"},
        {"transposed out of range", Replace(kGood, "    1: tune\n", "    1: tune+14\n"), 12, "transposed by 14 on line 15"},
        {"pattern over 64 rows", Replace(kGood, "pattern one\n", "pattern one rows=80\n"), 13, "at most 64"},
        {"phrase over 64 rows", Replace(kGood, "G5*2 F#5:20>0~H41*4", "G5*2 F#5:20>0~H41*14"), 12, "runs past 64 rows"},
        {"phrases over the pattern", Replace(kGood, "    1: tune\n", "    1: tune tune tune\n"), 15, "holds 96 rows"},
        {"unknown phrase", Replace(kGood, "    0: beat\n", "    0: beats\n"), 14, "unknown phrase 'beats'"},
        {"recipe setting misspelt", Replace(kGood, "shape=square", "shap=square"), 8, "has no setting 'shap'"},
        {"range over two octaves", Replace(kGood, "range=C-4..C-6", "range=C-3..C-6"), 8, "more than two octaves"},
        {"B jump", Replace(kGood, "kick:40 . . .", "kick:40!B00 . . ."), 10, "B jumps are not used"},
        {"V global volume", Replace(kGood, "kick:40 . . .", "kick:40!V20 . . ."), 10, "V is not used"},
        {"S2x finetune", Replace(kGood, "kick:40 . . .", "kick:40!S21 . . ."), 10, "S2x"},
        {"memory effect without parameter", Replace(kGood, "~H41", "~H00"), 12, "write the parameter of H"},
        {"note delay past the row", Replace(kGood, "kick:40 . . .", "kick:40!SD6 . . ."), 10, "SD6 does not fit a row of speed 6"},
        {"volume above 64", Replace(kGood, "kick:40", "kick:70"), 10, "volume '70'"},
        {"title too long", Replace(kGood, "Test Tune", "A Title Far Too Long For The Strip"), 1, "longer than 24"},
        {"title without a glyph", Replace(kGood, "Test Tune", "Test_Tune"), 1, "has no glyph"},
        {"too short", Replace(kGood, "order one one", "order one"), 17, "it must last 0:10 to 0:20"},
        {"too long", Replace(kGood, "order one one", "order one one one"), 17, "the song lasts 0:23"},
        {"echo from the right", Replace(kGood, "2: echo 1 3 50", "0: echo 1 3 50"), 16, "copies a channel to its left"},
        {"channel beyond the song", Replace(kGood, "2: echo 1 3 50", "5: echo 1 3 50"), 16, "beyond the song's 4 channels"},
        {"order of a missing pattern", Replace(kGood, "order one one", "order one two"), 17, "unknown pattern 'two'"},
    };
    for (const Case& c : cases) {
        composer::Composed out;
        composer::Refusal refusal;
        EXPECT_FALSE(composer::Compose(c.score, out, refusal)) << c.what;
        EXPECT_EQ(refusal.line, c.line) << c.what << ": " << refusal.reason;
        EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << c.what << ": " << refusal.reason;
    }
}

TEST(Composer, ToolNamesFileLineAndReasonAndWritesNothing) {
    testing_support::TempDir dir;
    const auto score = dir.Write("bad.score", Replace(kGood, "C5 E5 G5*2", "C5 E5 G6*2"));
    const auto out = dir.path / "bad.s3m";
    const auto err = dir.path / "err.txt";
    const std::string command = std::string(TAVREN_BINARY_DIR) + "/tavren_compose " + score.string() + " " + out.string() + " 2>" + err.string();
    EXPECT_NE(std::system(command.c_str()), 0);
    std::ifstream in(err);
    std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find(score.string() + ":12: note G-6 is outside instrument 'lead'"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(Composer, WritesTheHeaderTheDiskExpects) {
    composer::Composed out;
    composer::Refusal refusal;
    ASSERT_TRUE(composer::Compose(kGood, out, refusal)) << refusal.line << ": " << refusal.reason;
    const auto& b = out.bytes;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "Test Tune");
    EXPECT_EQ(b[0x33], 176);  // master volume 48 with the stereo bit: the same loudness in every song
    EXPECT_EQ(b[0x30], 64);
    EXPECT_EQ(b[0x26] | b[0x27], 0);  // flags
    EXPECT_EQ(b[0x2A], 2);            // unsigned samples
    EXPECT_EQ(b[0x35], 252);          // default-pan table present
    // channels 0..3 enabled, left or right by their panning; the rest off
    EXPECT_EQ(b[0x40], 0);
    EXPECT_EQ(b[0x41], 1);
    EXPECT_EQ(b[0x42], 2);
    EXPECT_EQ(b[0x43], 8);
    EXPECT_EQ(b[0x44], 255);
    const std::size_t orders = b[0x20], ins = b[0x22], pats = b[0x24];
    EXPECT_EQ(orders, 2u);
    const std::size_t pan = 0x60 + orders + 2 * (ins + pats);
    EXPECT_EQ(b[pan + 0], 0x27);
    EXPECT_EQ(b[pan + 3], 0x2B);
    EXPECT_EQ(b[pan + 4], 0);
}

TEST(Composer, EchoesCrossPatternEndsAndEqualPatternsAreStoredOnce) {
    composer::Composed out;
    composer::Refusal refusal;
    ASSERT_TRUE(composer::Compose(kGood, out, refusal)) << refusal.reason;
    const auto& m = out.module;
    // Order 1 differs from order 0 only in the echo carried over the pattern end.
    ASSERT_EQ(m.orders.size(), 2u);
    EXPECT_EQ(m.patterns.size(), 2u);
    const auto& first = m.patterns[m.orders[0]];
    const auto& second = m.patterns[m.orders[1]];
    // The lead: C-5 on row 0 at volume 30 (the instrument's), F#5 on row 16 at 20.
    EXPECT_EQ(first.rows[0][1].note, 0x50);
    EXPECT_EQ(first.rows[0][1].volume, 30);
    EXPECT_EQ(first.rows[16][1].note, 0x56);
    EXPECT_EQ(first.rows[16][1].volume, 20);
    EXPECT_EQ(first.rows[17][1].effect, 'H' - 'A' + 1);
    // The echo: three rows later at half volume, its first rows empty in order 0...
    EXPECT_TRUE(first.rows[0][2].Empty());
    EXPECT_EQ(first.rows[3][2].note, 0x50);
    EXPECT_EQ(first.rows[3][2].volume, 15);
    EXPECT_EQ(first.rows[19][2].volume, 10);
    // ...and in order 1 they hold the end of order 0's tune, let go with a
    // slide (not its vibrato) since the source is back on C-5.
    EXPECT_EQ(second.rows[0][2].effect, 'D' - 'A' + 1);
    EXPECT_EQ(second.rows[3][2].note, 0x50);
    // Every note carries its instrument and a volume.
    for (const auto& p : m.patterns)
        for (const auto& row : p.rows)
            for (const auto& c : row)
                if (c.note < 0x80) {
                    EXPECT_TRUE(c.instrument != 0 && c.volume <= 64);
                }
}

TEST(Composer, ShortPatternsEndWithABreak) {
    // The tune is 32 rows long and ends faded out.
    const std::string score = Replace(Replace(kGood, "pattern one\n", "pattern one rows=32\n"), "length 0:10 0:20", "length 0:05 0:20");
    composer::Composed out;
    composer::Refusal refusal;
    ASSERT_TRUE(composer::Compose(score, out, refusal)) << refusal.reason;
    const auto& p = out.module.patterns[0];
    bool has_break = false;
    for (const auto& c : p.rows[31]) has_break |= c.effect == 3 && c.param == 0;
    EXPECT_TRUE(has_break);
    // 6 ticks before the first row, then 2 x 32 rows of 0.12 s.
    EXPECT_NEAR(out.seconds, 0.12 + 2 * 32 * 0.12, 1e-9);
}

TEST(Composer, OverlaysFillFreeFieldsAndRefuseFullOnes) {
    // A speed change laid over the drum channel's last row.
    const std::string fx = Replace(Replace(kGood, "pattern one\n", "phrase fx\n    .*63 .!A03\npattern one\n"), "    0: beat\n", "    0: beat\n    0: + fx\n");
    composer::Composed out;
    composer::Refusal refusal;
    ASSERT_TRUE(composer::Compose(fx, out, refusal)) << refusal.line << ": " << refusal.reason;
    EXPECT_EQ(out.module.patterns[0].rows[63][0].effect, 1);
    EXPECT_EQ(out.module.patterns[0].rows[0][0].instrument, 1);  // the beat is still there
    // order 0: 63 rows at speed 6 and one at 3; order 1: all at 3.
    EXPECT_NEAR(out.seconds, 0.12 + 63 * 0.12 + 0.06 + 64 * 0.06, 1e-9);
    // A note laid on a row that has one already.
    const std::string clash = Replace(Replace(kGood, "pattern one\n", "phrase fx\n    kick\npattern one\n"), "    0: beat\n", "    0: beat\n    0: + fx\n");
    EXPECT_FALSE(composer::Compose(clash, out, refusal));
    EXPECT_EQ(refusal.line, 14);
    EXPECT_NE(refusal.reason.find("meets a full field on row 0"), std::string::npos) << refusal.reason;
}

TEST(Composer, SameScoreSameBytes) {
    composer::Composed a, b;
    composer::Refusal refusal;
    ASSERT_TRUE(composer::Compose(kGood, a, refusal));
    ASSERT_TRUE(composer::Compose(kGood, b, refusal));
    EXPECT_EQ(a.bytes, b.bytes);
}

}  // namespace
