// How a phrase plays its notes: accents, deterministic variation, volume
// shapes and late vibrato in held notes, computed glides and drum offsets.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/songs/composed.h"
#include "tools/composer/composer.h"

namespace {

// Speed 6, tempo 125, one pattern of 64 rows on channel 0, twice, and a
// short coda that lets the pad go. Line 8 is the phrase header, 9 its notes.
std::string Score(const std::string& settings, const std::string& tokens) {
    // The pad is instrument 1 with volume 30, the base volume in the expected cases below; the
    // kick is instrument 2. The phrase fills channel 0 of pattern `one` from row 0.
    return "title Playing\nspeed 6\ntempo 125\nchannels 2\nlength 0:01 0:59\n"
           "instrument pad wave vol=30 shape=sine range=C-4..C-6\n"
           "instrument kick kick vol=40\n"
           "phrase p inst=pad " + settings + "\n    " + tokens + "\npattern one\n    0: p\npattern coda rows=4\norder one one coda\n";
}

using Played = testing_support::Composed;
// Gives ok, the song, and the refusal as "line: reason".
const auto Compose = testing_support::ComposeScore;

constexpr int kNone = -1;
// A cell without a volume maps to kNone (-1), so the expected lists can say "no volume here"
// beside real volumes 0..64.
int Volume(const s3m::Cell& c) { return c.volume == s3m::kNoVolume ? kNone : c.volume; }
std::string Effect(const s3m::Cell& c) {
    if (!c.effect) return "";
    char text[4];
    // Effect number 1 is 'A', so effect 8 with param 0x62 prints "H62"; three characters and the
    // terminator fit in 4.
    std::snprintf(text, sizeof text, "%c%02X", 'A' + c.effect - 1, c.param);
    return text;
}

TEST(ComposerPlaying, PhraseSettingsShapeTheNotes) {
    struct Case {
        const char* what;
        std::string settings, tokens;
        std::vector<int> volumes;  // rows 0.. (kNone: no volume)
        std::vector<std::string> effects;
    };
    // For example, accent=8/4 adds 8 to the pad's 30 on rows 0 and 4, giving 38. decay=50 lowers
    // the held C5*4 to half by its last row: 30, 25, 20, 15. The next C5*2 starts again at 30 and
    // ends at 15.
    const Case cases[] = {
        {"accents every 4 rows", "accent=8/4", "C5 C5 C5 C5 C5 C5", {38, 30, 30, 30, 38, 30}, {}},
        {"accents on the song's beat", "accent=5", "C5*2 C5*2 C5*2", {35, kNone, 30, kNone, 35, kNone}, {}},
        {"decay to half over the held note", "decay=50", "C5*4 C5*2", {30, 25, 20, 15, 30, 15}, {}},
        {"swell from silence", "swell=0", "C5*4", {0, 10, 20, 30}, {}},
        {"a token's own ramp wins over decay", "decay=50", "C5:0>30*4", {0, 10, 20, 30}, {}},
        {"a ramp from the note's own volume", "", "C5:>0*4", {30, 20, 10, 0}, {}},
        {"vibrato after two rows", "vib=H62 after=2", "C5*5 D5", {30, kNone, kNone, kNone, kNone, 30}, {"", "", "H62", "H62", "H62", ""}},
        {"a token's effect wins over vibrato", "vib=H62 after=1", "C5~H41*3", {}, {"", "H41", "H41"}},
        {"offsets take turns on the hits", "offset=00,01", "kick kick kick kick", {}, {"", "O01", "", "O01"}},
    };
    // Only as many rows are checked as each list holds, so an empty list checks nothing for that
    // column.
    for (const Case& c : cases) {
        const Played p = Compose(Score(c.settings, c.tokens));
        ASSERT_TRUE(p.ok) << c.what << ": " << p.why;
        // At(r) reads channel 0 of order 0.
        for (std::size_t r = 0; r < c.volumes.size(); ++r) EXPECT_EQ(Volume(p.At(static_cast<int>(r))), c.volumes[r]) << c.what << ", row " << r;
        for (std::size_t r = 0; r < c.effects.size(); ++r) EXPECT_EQ(Effect(p.At(static_cast<int>(r))), c.effects[r]) << c.what << ", row " << r;
    }
}

TEST(ComposerPlaying, HumanizeVariesWithinItsRangeAndGivesTheSameBytes) {
    const std::string score = Score("humanize=3", "C5 C5 C5 C5 C5 C5 C5 C5 C5 C5 C5 C5 C5 C5 C5 C5");
    const Played a = Compose(score), b = Compose(score);
    ASSERT_TRUE(a.ok) << a.why;
    // Two compositions of one score give equal bytes, so the variation repeats exactly from run to
    // run.
    EXPECT_EQ(a.song.bytes, b.song.bytes);
    std::set<int> seen;
    for (int r = 0; r < 64; ++r) {
        const int v = Volume(a.At(r));
        // humanize=3 keeps each volume within 3 of the pad's 30.
        EXPECT_GE(v, 27);
        EXPECT_LE(v, 33);
        seen.insert(v);
    }
    EXPECT_GE(seen.size(), 4u) << "the notes differ";
    int changed = 0;  // the 16-row phrase comes round four times, each time played afresh
    // Row r and row r + 16 hold the same note of the phrase on its next pass; more than 4
    // differences means each pass is varied anew.
    for (int r = 0; r < 16; ++r) changed += Volume(a.At(r)) != Volume(a.At(r + 16));
    EXPECT_GT(changed, 4);
    // The same pattern in two orders is the same pattern: stored once.
    EXPECT_EQ(a.song.module.orders[0], a.song.module.orders[1]);
}

// The player's period for a note (composing guide 4.1): Hz = 14317056 / period.
int Period(int semitones, unsigned c2) {
    static const int kP[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907};
    // The semitone picks a base from the table, the octave shifts it right, and c2 divides it.
    // Semitone 60 is kP[0] * 133808 >> 5, over c2.
    return static_cast<int>((kP[semitones % 12] * 133808u >> (semitones / 12)) / c2);
}

TEST(ComposerPlaying, GlideSpeedReachesTheNoteInItsRows) {
    const Played p = Compose(Score("", "C5*4 E5@2*4 C5@*2"));
    ASSERT_TRUE(p.ok) << p.why;
    const unsigned c2 = p.song.module.instruments[0].c2_speed;
    // E-5 has the smaller period, so the distance is positive.
    const int distance = Period(60, c2) - Period(64, c2);
    ASSERT_EQ(Effect(p.At(4)).substr(0, 1), "G");
    const int g = p.At(4).param;
    // Each slide tick moves the period by 4 * g. E5@2 glides over rows 4 and 5, two rows of five
    // ticks, so 40 * g must reach the distance while 40 * (g - 1) falls short: g is the smallest
    // speed that arrives.
    EXPECT_GE(4 * g * 2 * 5, distance) << "two rows of five ticks reach E-5";
    EXPECT_LT(4 * (g - 1) * 2 * 5, distance) << "and no faster than needed";
    EXPECT_EQ(Effect(p.At(5)), Effect(p.At(4)));
    EXPECT_EQ(Effect(p.At(6)), "");
    // 'G' - 'A' + 1 is effect 7; C5@*2 starts on row 8.
    EXPECT_EQ(p.At(8).effect, 'G' - 'A' + 1);  // '@' alone: one row
    EXPECT_EQ(Effect(p.At(9)), "");
}

TEST(ComposerPlaying, RefusesSettingsThatCannotPlay) {
    struct Case {
        const char* what;
        std::string settings, tokens;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"decay and swell", "decay=50 swell=20", "C5", 8, "give one"},
        {"vibrato of another letter", "vib=D12", "C5", 8, "vib= takes H or U"},
        {"offset not in hex pairs", "offset=1", "C5", 8, "two-digit hex"},
        {"an unknown setting", "accnt=4", "C5", 8, "phrase setting 'accnt=4' unknown"},
        {"after= without vib=", "after=3", "C5", 8, "give vib= too"},
        {"a ramp from no note", "", "C5 .:>0*2", 9, "put it on a note"},
        {"a glide from nothing", "", "C5@*2", 9, "has no note before it"},
        {"a glide longer than its note", "", "C5 D5@3*2", 9, "more rows than the note lasts"},
        {"a glide and an effect", "", "C5 D5@!H41", 9, "one effect a row"},
        {"an offset past the sample", "offset=00,FF", "kick kick", 9, "OFF starts past the end of instrument 'kick'"},
    };
    for (const Case& c : cases) {
        const Played p = Compose(Score(c.settings, c.tokens));
        EXPECT_FALSE(p.ok) << c.what;
        // rfind at position 0 finds only a prefix, so the reason must start with "line: ".
        EXPECT_EQ(p.why.rfind(std::to_string(c.line) + ": ", 0), 0u) << c.what << ": " << p.why;
        EXPECT_NE(p.why.find(c.reason), std::string::npos) << c.what << ": " << p.why;
    }
}

}  // namespace
