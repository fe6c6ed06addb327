// The order list, rows and song ends, pitch rules and the channel start.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "music/sequencer.h"
#include "tests/music/music_fixture.h"

namespace {

using music_test::LoadAndStart;
using music_test::MusicPc;
using music_test::Song;
using music_test::Tick;

// One row read by the sequencer: the order entry, the pattern it named, and the row within that
// pattern.
struct Step {
    int order;
    int pattern;
    int row;
    bool operator==(const Step&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Step& s) { return o << "(" << s.order << "," << s.pattern << "," << s.row << ")"; }

// These are shared by every test that installs CountSongEnd, and the callback only adds to them,
// so each test resets them before playing.
int song_ends_seen = 0;
std::vector<int> song_end_orders;
// Records playedOrder as it stands when the library calls back.
void CountSongEnd(ModuleRecord* m) {
    ++song_ends_seen;
    song_end_orders.push_back(m->playedOrder);
}

// The (order, pattern, row) of every row tick over `ticks` ticks, and the
// number of end-of-song callbacks.
struct Played {
    std::vector<Step> rows;
    int song_ends = 0;
};
Played Play(const s3m::Module& song, int ticks) {
    Played out;
    MusicPc pc(s3m::Write(song));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        song_ends_seen = 0;
        EndCallback = CountSongEnd;
        for (int t = 0; t < ticks; ++t) {
            // A tick that starts with ticksLeft at 1 reads a row. Its position is taken after the
            // tick, and a playedOrder of 254 is not recorded.
            const bool row_tick = m.ticksLeft == 1;
            Tick(m);
            if (row_tick && m.playedOrder != 254) out.rows.push_back({m.playedOrder, m.playedPattern, m.playedRow});
        }
        out.song_ends = song_ends_seen;
    });
    return out;
}

// Row ticks at the start of each pattern.
std::vector<Step> PatternStarts(const Played& p) {
    // A row starts a pattern when it is the first row, when the order entry changes, or when the
    // row number falls within one entry, as on a wrap from (0,0,63) to (0,0,0).
    std::vector<Step> starts;
    for (std::size_t i = 0; i < p.rows.size(); ++i)
        if (i == 0 || p.rows[i].order != p.rows[i - 1].order || p.rows[i].row < p.rows[i - 1].row) starts.push_back(p.rows[i]);
    return starts;
}

s3m::Module Speed1(s3m::Module m) {
    m.initial_speed = 1;
    return m;
}

TEST(MusicSequencer, FirstRowIsReadOnTickSpeedPlusOne) {
    MusicPc pc(s3m::Write(Song({"C-5 01 .. ..."})));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        music_test::Ticks(m, 6);
        EXPECT_EQ(ChannelArray[0].note, 0);
        Tick(m);
        EXPECT_EQ(ChannelArray[0].note, 0x50);
        EXPECT_EQ(m.playedRow, 0);
    });
}

TEST(MusicSequencer, OrderListMarkersAndSongEnd) {
    s3m::Module song = Speed1(Song({"", "", ""}));
    // Entry 2 is the marker 255: the expected starts go from entry 1 straight to entry 3.
    song.orders = {0, 1, 255, 2};
    // At speed 1 rows are read from tick 2: ticks 2 to 193 read the 192 rows, and tick 194 reads
    // entry 0 again.
    const Played p = Play(song, 1 + 3 * 64 + 1);
    EXPECT_EQ(PatternStarts(p), (std::vector<Step>{{0, 0, 0}, {1, 1, 0}, {3, 2, 0}, {0, 0, 0}}));
    EXPECT_EQ(p.song_ends, 1);
}

TEST(MusicSequencer, CallbackComesAtTheFirstRowOfEntryZero) {
    MusicPc pc(s3m::Write(Speed1(Song({"", ""}))));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        song_ends_seen = 0;
        song_end_orders.clear();
        EndCallback = CountSongEnd;
        // With two patterns at speed 1, ticks 2 to 129 read all 128 rows; the end is counted on
        // the last of them.
        music_test::Ticks(m, 1 + 128);
        EXPECT_EQ(SongEndCount, 1);  // counted on the last row, not yet called
        EXPECT_EQ(song_ends_seen, 0);
        // This tick reads row 0 of entry 0, where the callback fires and the count drops back to
        // 0.
        Tick(m);
        EXPECT_EQ(song_ends_seen, 1);
        EXPECT_EQ(song_end_orders, std::vector<int>{0});
        EXPECT_EQ(SongEndCount, 0);
    });
}

TEST(MusicSequencer, SongEndCases) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> orders;
        const char* pattern0;
        int passes;
        int expected_ends;
    };
    const Case cases[] = {
        {"[254, 0] never calls back: entry 1 follows the wrap", {254, 0}, "", 3, 0},
        {"B00 back to entry 0 is no song end", {0, 1}, "... .. .. B00", 3, 0},
        {"B past the list is a song end", {0, 1}, "... .. .. B05", 3, 3},
        {"B00 on a one-entry list", {1}, "... .. .. B00", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The jump sits on row 0 of pattern 1: a pass is 65 rows.
        s3m::Module song = Speed1(Song({"", c.pattern0}));
        song.orders = c.orders;
        // Reads passes × 65 + 1 rows: each pass ends on the jump, and the extra row is read after
        // the last jump.
        const Played p = Play(song, 1 + c.passes * 65 + 1);
        EXPECT_EQ(p.song_ends, c.expected_ends);
    }
}

TEST(MusicSequencer, PatternBreakAboveRow63GivesOneEmptyRow) {
    // The four ticks read three rows: the break on row 0, row 70 of the second pattern, then row 0
    // of the third. The C-5 on row 0 of the second pattern is never read.
    const Played p = Play(Speed1(Song({"... .. .. C70", "C-5 01 .. ...", "C-5 01 .. ..."})), 1 + 3);
    EXPECT_EQ(p.rows, (std::vector<Step>{{0, 0, 0}, {1, 1, 70}, {2, 2, 0}}));
}

TEST(MusicSequencer, PatternBreakStartsTheNextPatternAtItsRow) {
    MusicPc pc(s3m::Write(Speed1(Song({"... .. .. C03", "C-5 01 .. ...\nD-5 01 .. ...\nE-5 01 .. ...\nF-5 01 .. V30"}))));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        // Tick 2 reads the break and tick 3 reads row 3 of the second pattern, skipping its rows 0
        // to 2. 0x55 is F-5 in the encoding where C-5 is 0x50.
        music_test::Ticks(m, 3);
        EXPECT_EQ(m.playedRow, 3);
        EXPECT_EQ(ChannelArray[0].note, 0x55);
        EXPECT_EQ(m.globalVolume, 0x30);
    });
}

TEST(MusicSequencer, PatternLoopPlaysRows4To10ThreeTimes) {
    s3m::Module song = Speed1(Song({""}));
    song.patterns[0].Text(4, "... .. .. SB0");
    song.patterns[0].Text(10, "... .. .. SB2");
    // Ticks 2 to 79 read 78 rows: 64, plus 2 × 7 repeats of rows 4 to 10. The expected list below
    // is 11 + 14 + 53 rows.
    const Played p = Play(song, 1 + 64 + 14);
    std::vector<int> rows;
    for (const Step& s : p.rows) rows.push_back(s.row);
    std::vector<int> expected;
    for (int r = 0; r <= 10; ++r) expected.push_back(r);
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 4; r <= 10; ++r) expected.push_back(r);
    for (int r = 11; r < 64; ++r) expected.push_back(r);
    expected.resize(rows.size());
    EXPECT_EQ(rows, expected);
}

TEST(MusicSequencer, PatternDelayRepeatsTheRowWithoutReadingIt) {
    MusicPc pc(s3m::Write(Song({"C-5 01 40 SE2\nD-5 01 .. ..."})));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        // Row 0 is read on tick 7, and SE2 holds it for three rows of 6 ticks. So through tick 24
        // the note stays C-5, and tick 25 reads row 1.
        music_test::Ticks(m, 7 + 3 * 6 - 1);
        EXPECT_EQ(ChannelArray[0].note, 0x50);
        Tick(m);
        EXPECT_EQ(ChannelArray[0].note, 0x52);
    });
}

TEST(MusicSequencer, ChannelsAtOrAboveChannelCountArePassedOver) {
    // The row text gives four entries but the module has two channels, so the third entry, with
    // its V20, and the fourth are never applied.
    MusicPc pc(s3m::Write(Song({"C-5 01 .. ... | C-5 01 .. ... | D-5 01 .. V20 | E-5 01 .. ..."}, 2)));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        EXPECT_EQ(m.channelCount, 2);
        music_test::Ticks(m, 7);
        EXPECT_EQ(ChannelArray[1].note, 0x50);
        EXPECT_EQ(ChannelArray[2].note, 0);
        EXPECT_EQ(m.globalVolume, 64);  // the skipped entry's effect does not act
    });
}

TEST(MusicSequencer, InstrumentNumberAboveTheModulesIsIgnored) {
    MusicPc pc(s3m::Write(Song({"C-5 01 .. ...\nD-5 07 .. ..."})));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        music_test::TickToRow(m, 1);
        // Instrument 07 does not exist in a one-instrument module: the channel keeps instrument 1
        // but still takes the row's D-5.
        EXPECT_EQ(ChannelArray[0].instrument, 1);
        EXPECT_EQ(ChannelArray[0].note, 0x52);
        // Instrument numbers start at 1, so here 0 and 2 both find nothing.
        EXPECT_EQ(FindInstrument(&m, 2), nullptr);
        EXPECT_EQ(FindInstrument(&m, 0), nullptr);
        EXPECT_NE(FindInstrument(&m, 1), nullptr);
    });
}

TEST(MusicSequencer, AmigaLimitsHoldOnEveryRow) {
    s3m::Module song = Song({"B-9 01 .. ...\n... .. .. ..."});
    // With header flag 16 set, B-9 stores period 28 while the period sent out is held at 452. A
    // row with no entry keeps that hold.
    song.flags = 16;
    MusicPc pc(s3m::Write(song));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        music_test::TickToRow(m, 0);
        EXPECT_EQ(+ChannelArray[0].period, 28u);
        EXPECT_EQ(+ChannelArray[0].outPeriod, 452u);
        // Ticks 8 to 14 include row 1's read on tick 13.
        music_test::TickToRow(m, 0);  // row 1, no entry on the channel
        EXPECT_EQ(+ChannelArray[0].outPeriod, 452u);
    });
}

TEST(MusicSequencer, Pitch) {
    // At c2 speed 8363, note 0x40 gives period 1712, and 0x50, an octave higher, gives half of it,
    // 856.
    EXPECT_EQ(NoteToPeriod(0x40, 8363), 1712u);
    EXPECT_EQ(PeriodToHz(1712), 8362u);
    EXPECT_EQ(NoteToPeriod(0x50, 8363), 856u);
    // A semitone of 12..15 carries into the next octave.
    EXPECT_EQ(NoteToPeriod(0x4C, 8363), NoteToPeriod(0x50, 8363));
    EXPECT_EQ(NoteToPeriod(0x4F, 8363), NoteToPeriod(0x53, 8363));
    EXPECT_EQ(NoteToPeriod(0xFF, 8363), 1u);
    // Periods stay where PeriodToHz gives at least 1 Hz.
    EXPECT_EQ(NoteToPeriod(0x00, 1), 14317056u);
    EXPECT_EQ(PeriodToHz(14317056), 1u);
    EXPECT_EQ(PeriodToHz(0), 0u);
}

// S11 is set on row 0, then FFF and F7F drive the period down. After 22 ticks, on the fourth tick
// of row 2, it sits at 1 and the output period stays at least 1.
TEST(MusicSequencer, GlissandoOnTheShortestPeriodEnds) {
    s3m::Module song = Song({"B-9 01 .. S11\n... .. .. FFF\n... .. .. F7F"});
    song.flags = 0;
    music_test::PlaySong(song, 7 + 6 + 6 + 3, [](ModuleRecord&) {
        EXPECT_GE(+ChannelArray[0].outPeriod, 1u);
        EXPECT_EQ(+ChannelArray[0].period, 1u);
    });
}

TEST(MusicSequencer, ChannelStartAndPanning) {
    s3m::Module song = Song({""}, 3);
    song.master_volume = 0x80 | 48;
    song.channel_settings[0] = 2;    // left
    song.channel_settings[1] = 9;    // right
    song.channel_settings[2] = 200;  // off, but the stereo rule places it in the middle
    song.default_pan_table = true;
    // Bit 5 set makes this entry replace channel 1's setting: panning 5 rather than the right-side
    // value.
    song.pan_table[1] = 0x20 | 5;
    song.pan_table[2] = 0x00 | 1;  // bit 5 clear: not used
    MusicPc pc(s3m::Write(song));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        // Setting 2 gives panning 3. Channel 2 gets 7 and keeps it, because its table entry has
        // bit 5 clear.
        EXPECT_EQ(ChannelArray[0].panning, 3);
        EXPECT_EQ(ChannelArray[1].panning, 5);
        EXPECT_EQ(ChannelArray[2].panning, 7);
        // Channel 5 lies past the module's three channels yet is still started: instrument 255, c2
        // speed 8363 and only the panning mark.
        EXPECT_EQ(ChannelArray[5].instrument, 255);
        EXPECT_EQ(+ChannelArray[5].c2Speed, 8363u);
        EXPECT_EQ(ChannelArray[5].updateFlags, UpdPanning);
        EXPECT_EQ(ChannelArray[31].index, 31);
        EXPECT_EQ(CurrentModule, &m);
        EXPECT_EQ(ChannelByNumber(33), &ChannelArray[1]);
    });
}

TEST(MusicSequencer, ResetForgetsASongEndOfTheSongBefore) {
    MusicPc pc(s3m::Write(Song({""})));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        // A count left from the song before must not survive a reset.
        SongEndCount = 2;
        SeqResetPlayback(&m);
        EXPECT_EQ(SongEndCount, 0);
    });
}

TEST(MusicSequencer, EndOfSongTestWithoutACurrentModuleDoesNothing) {
    MusicPc pc(s3m::Write(Song({""})));
    pc.Run([&] {
        song_ends_seen = 0;
        EndCallback = CountSongEnd;
        SongEndCount = 1;
        // Without a current module the test neither calls back nor changes the pending count.
        CurrentModule = nullptr;
        SeqEndOfSongTest();
        EXPECT_EQ(song_ends_seen, 0);
        EXPECT_EQ(SongEndCount, 1);
    });
}

// Modules that give the sequencer nothing to do must still tick along.
TEST(MusicSequencer, DegenerateModulesNeverHang) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> orders;
        int channels;
        std::uint8_t speed;
        int expected_speed;
    };
    const Case cases[] = {
        {"no orders", {}, 4, 6, 6},
        {"only markers", {255, 254, 255}, 4, 6, 6},
        {"patterns that do not exist", {7, 9}, 4, 6, 6},
        {"no channels", {0}, 0, 6, 6},
        {"speed 0 in the header", {0}, 4, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s3m::Module song = Song({"C-5 01 .. ... | C-5 01 .. ..."}, c.channels);
        song.orders = c.orders;
        song.initial_speed = c.speed;
        MusicPc pc(s3m::Write(song));
        pc.Run([&] {
            ModuleRecord m{};
            LoadAndStart(m);
            song_ends_seen = 0;
            EndCallback = CountSongEnd;
            // 6 × 64 × 3 = 1152 ticks: three passes of a 64-row pattern at speed 6.
            music_test::Ticks(m, 6 * 64 * 3);
            EXPECT_EQ(m.speed, c.expected_speed);
            // Ends are checked only in the cases with no playable entry: no orders, a first entry
            // of 254 or more, or the missing pattern 7.
            if (c.orders.empty() || c.orders[0] >= 254 || c.orders[0] == 7) {
                EXPECT_GE(song_ends_seen, 2);  // one end per pass, so a list of songs moves on
            }
        });
    }
}

}  // namespace
