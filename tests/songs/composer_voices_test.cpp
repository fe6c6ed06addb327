// Looped voices end where the score ends them: the composer fades a held
// loop out wherever a pattern leaves its channel out, a phrase starts with a
// rest, or an echo's source moves on; ties and notes keep it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/songs/composed.h"
#include "tools/composer/composer.h"

namespace {

// Speed 6, tempo 125: 5 slide ticks a row. `pad` loops, `pluck` does not.
// A short last pattern that names no channel lets every voice go, so that
// the song may end (`coda` false: the song ends with the body).
std::string Score(const std::string& body, bool coda = true) {
    return "title Voices\nspeed 6\ntempo 125\nchannels 3\nlength 0:01 0:59\n"
           "instrument pad wave vol=40 shape=sine range=C-4..C-6\n"
           "instrument pluck pluck vol=40 range=C-4..C-6\n" +
           body + (coda ? "pattern coda rows=4\norder coda\n" : "");
}

using Played = testing_support::Composed;
const auto Compose = testing_support::ComposeScore;

// Whether a looped sample still sounds on `channel` at the end of each row,
// the song played in order: notes, cuts, the volume column, D slides (up and
// down, on the ticks between rows) and A speeds.
std::vector<bool> LoopSounds(const composer::Composed& song, int channel) {
    const auto& m = song.module;
    std::vector<bool> out;
    bool looped = false;
    int volume = 0, speed = m.initial_speed;
    for (const auto order : m.orders) {
        for (const auto& row : m.patterns[order].rows) {
            for (const s3m::Cell& any : row)
                if (any.effect == 1) speed = any.param;
            const s3m::Cell& c = row[static_cast<std::size_t>(channel)];
            if (c.note < 0x80) looped = m.instruments[c.instrument - 1u].loop;
            if (c.note == s3m::kNoteCut) looped = false;
            if (c.volume != s3m::kNoVolume) volume = c.volume;
            if (c.effect == 4) volume = std::clamp(volume + ((c.param >> 4) - (c.param & 15)) * (speed - 1), 0, 64);
            out.push_back(looped && volume > 0);
        }
    }
    return out;
}

TEST(ComposerVoices, HeldLoopsEndWhereTheScoreEndsThem) {
    struct Case {
        const char* what;
        std::string body;
        int channel;
        int row;      // song row (64 a pattern)
        bool sounds;  // at the end of that row
    };
    const std::string held = "phrase hold inst=pad\n    C5*16\nphrase hit inst=pluck\n    C5*16\nphrase rest\n    .*16\n";
    const Case cases[] = {
        {"a pattern leaves the channel out", held + "pattern one\n    0: hold\npattern two\n    1: hold\norder one two\n", 0, 64, false},
        {"... or names it with '-'", held + "pattern one\n    0: hold\n    1: hold\npattern two like=one\n    0: -\norder one two\n", 0, 64, false},
        {"... but the fade is short", held + "pattern one\n    0: hold\npattern two\n    1: hold\norder one two\n", 0, 63, true},
        {"a phrase that starts with a rest", held + "pattern one\n    0: hold rest\norder one\n", 0, 16, false},
        {"a tie holds over the rest", "phrase hold inst=pad\n    C5*16 _\nphrase rest\n    .*16\npattern one\n    0: hold rest\norder one\n", 0, 30, true},
        {"a tie does not hold into a pattern without the channel",
         "phrase hold inst=pad\n    C5*16 _\npattern one\n    0: hold\npattern two\n    1: hold\norder one two\n", 0, 65, false},
        {"a phrase that starts with a note plays on", held + "pattern one\n    0: hold\norder one\n", 0, 40, true},
        {"an echo lets go when its source moves on",
         "phrase line inst=pad\n    C5*8 D5*8\npattern one\n    0: line\n    1: echo 0 4 50\norder one\n", 1, 9, false},
    };
    for (const Case& c : cases) {
        const Played p = Compose(Score(c.body));
        ASSERT_TRUE(p.ok) << c.what << ": " << p.why;
        EXPECT_EQ(LoopSounds(p.song, c.channel).at(static_cast<std::size_t>(c.row)), c.sounds) << c.what;
    }
}

TEST(ComposerVoices, ReleasesAreSlidesThatLeaveOtherChannelsAndOneShotsAlone) {
    const Played p = Compose(Score(
        "phrase hold inst=pad\n    C5*16\nphrase hit inst=pluck\n    C5*16\n"
        "pattern one\n    0: hold\n    1: hit\npattern two\n    2: hold\norder one two\n"));
    ASSERT_TRUE(p.ok) << p.why;
    const auto& m = p.song.module;
    const auto& two = m.patterns[m.orders[1]].rows;
    // Volume 40 over one row of 5 ticks: D08, then a volume 0 to be sure.
    EXPECT_EQ(two[0][0].effect, 4);
    EXPECT_EQ(two[0][0].param, 0x08);
    EXPECT_EQ(two[1][0].volume, 0);
    EXPECT_TRUE(two[0][1].Empty()) << "a one-shot ends by itself";
    EXPECT_TRUE(two[2][0].Empty());
}

TEST(ComposerVoices, EchoReleaseComesBeforeTheEchoedNextNote) {
    // Source C5 on rows 0-7, D5 from 8; the echo (4 rows later) holds C5 from
    // row 4 and must be quiet before the source's D5 rubs against it.
    const Played p = Compose(Score("phrase line inst=pad\n    C5*8 D5*8\npattern one\n    0: line\n    1: echo 0 4 50\norder one\n"));
    ASSERT_TRUE(p.ok) << p.why;
    const auto sounds = LoopSounds(p.song, 1);
    EXPECT_TRUE(sounds[7]);
    EXPECT_FALSE(sounds[8]);
    EXPECT_TRUE(sounds[12]) << "the echoed D5 starts on row 12";
    const auto& rows = p.song.module.patterns[0].rows;
    EXPECT_EQ(rows[8][1].effect, 4);
    EXPECT_EQ(rows[12][1].note, 0x52);
}

TEST(ComposerVoices, AnEchoThatLetGoStaysQuietUntilItsNextNote) {
    // The source moves from C5 to D5 on row 8; the echo (4 rows later, half
    // as loud) lets its C5 go on row 8 and plays D5 on row 12. What the source
    // did to its C5 after row 4 is still copied in on rows 9-11.
    struct Case {
        const char* what;
        std::string body;
        int from, to;  // song rows on which the echo must be quiet
    };
    const std::string echo = "pattern one\n    0: line\n    1: echo 0 4 50\norder one\n";
    const Case cases[] = {
        {"a taper on the source's note (volumes without a note)", "phrase line inst=pad\n    C5:40>24*8 D5*8\n" + echo, 9, 11},
        {"a slide up on it", "phrase line inst=pad\n    C5:20*8~D20 D5*8\n" + echo, 9, 11},
        // Speed 3: the fade takes 3 rows, and the release on row 14 is cut
        // short by the pattern's end (a break on row 15); it goes on in the
        // next pattern (song row 64) before the echoed D5 on its row 2.
        {"a fade cut short by the pattern's end",
         "phrase line inst=pad\n    C5*14!A03 D5*2\npattern one rows=16\n    0: line\n    1: echo 0 4 50\n"
         "pattern two rows=16\n    1: echo 0 4 50\norder one two\n",
         65, 65},
    };
    for (const Case& c : cases) {
        const Played p = Compose(Score(c.body));
        ASSERT_TRUE(p.ok) << c.what << ": " << p.why;
        const auto sounds = LoopSounds(p.song, 1);
        for (int row = c.from; row <= c.to; ++row) EXPECT_FALSE(sounds.at(static_cast<std::size_t>(row))) << c.what << ", row " << row;
        EXPECT_TRUE(sounds.at(static_cast<std::size_t>(c.to + 1))) << c.what << ": the echoed D5";
    }
}

TEST(ComposerVoices, TheSameReleaseAtTwoPlacesIsStoredOnce) {
    // Order: one two one two. Both entries of `two` follow a held pad on
    // channel 0, so both get the same release and are stored once; `one`
    // needs a release on channel 1 only where it follows `two`.
    const Played p = Compose(Score("phrase hold inst=pad\n    C5*16\npattern one\n    0: hold\npattern two\n    1: hold\norder one two one two\n"));
    ASSERT_TRUE(p.ok) << p.why;
    const auto& m = p.song.module;
    EXPECT_EQ(m.patterns.size(), 4u);  // and the coda
    EXPECT_EQ(m.orders[1], m.orders[3]);
    EXPECT_NE(m.orders[0], m.orders[2]);
    EXPECT_EQ(m.patterns[m.orders[1]].rows[0][0].effect, 4);
    EXPECT_EQ(m.patterns[m.orders[2]].rows[0][1].effect, 4);
    EXPECT_TRUE(m.patterns[m.orders[0]].rows[0][1].Empty());
}

TEST(ComposerVoices, TieMustEndItsPhrase) {
    const Played p = Compose(Score("phrase hold inst=pad\n    C5*8 _ D5*8\npattern one\n    0: hold\norder one\n"));
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.why.find("9: '_' (tie) must be the last token"), std::string::npos) << p.why;
}

TEST(ComposerVoices, RefusesASongWhoseLastRowLeavesALoopSounding) {
    const Played held = Compose(Score("phrase hold inst=pad\n    C5*16\npattern one\n    0: hold\norder one\n", false));
    EXPECT_FALSE(held.ok);
    EXPECT_EQ(held.why.rfind("9: the song ends with a looped voice of instrument 'pad' (C-5) still sounding on channel 0", 0), 0u) << held.why;
    const Played faded = Compose(Score("phrase hold inst=pad\n    C5*48 C5:40>0*16\npattern one\n    0: hold\norder one\n", false));
    EXPECT_TRUE(faded.ok) << faded.why;
    const Played cut = Compose(Score("phrase hold inst=pad\n    C5*63 ^\npattern one\n    0: hold\norder one\n", false));
    EXPECT_TRUE(cut.ok) << cut.why;
    const Played plucked = Compose(Score("phrase hold inst=pluck\n    C5*16\npattern one\n    0: hold\norder one\n", false));
    EXPECT_TRUE(plucked.ok) << "a one-shot ends by itself: " << plucked.why;
    // An echo of that fade would reach 0 four rows after the song: it is let go in time.
    const Played echoed = Compose(Score("phrase hold inst=pad\n    C5*48 C5:40>0*16\npattern one\n    0: hold\n    1: echo 0 4 50\norder one\n", false));
    ASSERT_TRUE(echoed.ok) << echoed.why;
    EXPECT_FALSE(LoopSounds(echoed.song, 1).back());
}

}  // namespace
