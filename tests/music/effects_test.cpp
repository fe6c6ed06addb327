// Each effect on channel 0 of a one-pattern song at speed 6: row 0 is read
// on tick 7, its ticks between rows are 8..12, row 1 is read on tick 13.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "music/sequencer.h"
#include "tests/music/music_fixture.h"

namespace {

using music_test::PlaySong;
using music_test::Song;

// One row of the table. rows holds channel 0's pattern rows, one per line, each as note,
// instrument, volume and effect columns with dots for empty. ticks is the tick at which the value
// is checked, and field pulls that value from the module and channel records. Most cases ignore
// the module record, while the A, T and V cases read only the module.
struct EffectCase {
    const char* name;
    const char* rows;  // channel 0, from row 0
    int ticks;
    // A plain function or a lambda fits here, so cases that need a field without a named helper
    // below write it inline.
    std::function<int(const ModuleRecord&, const ChannelRecord&)> field;
    int expected;
};

// outVolume is the volume after this tick's effects, and volume is the stored one. The tremolo
// case shows the difference: R1F on volume 32 gives outVolume 34 on tick 9, while volume stays 32.
int OutVolume(const ModuleRecord&, const ChannelRecord& c) { return c.outVolume; }
int Volume(const ModuleRecord&, const ChannelRecord& c) { return c.volume; }
// period is the note's base period, and outPeriod adds vibrato, arpeggio and semitone rounding.
// With S11 and F08 on tick 14, period has slid to 824 while outPeriod is rounded to 808.
int Period(const ModuleRecord&, const ChannelRecord& c) { return static_cast<int>(c.period); }
int OutPeriod(const ModuleRecord&, const ChannelRecord& c) { return static_cast<int>(c.outPeriod); }
// Gives 1 only when this tick's update flags ask for the note to restart. The Q, SD and O cases
// use it to tell the tick a note sounds from the ticks before.
int Restarted(const ModuleRecord&, const ChannelRecord& c) { return (c.updateFlags & UpdRestart) ? 1 : 0; }

// The expected numbers are traced from the C-5 period 856 that the G case keeps. E03 adds 12 on
// each of ticks 8 and 9, so 856 + 24 = 880, and F03 gives 856 − 24 = 832. EF3 adds 12 once to give
// 868, and EE3 adds 3 to give 859. D0F from 64 loses 15 on ticks 8 and 9, giving 34. G02 moves 4 ×
// 2 = 8 on tick 14, giving 848. J47 cycles 856, 678, 570 and back on ticks 7 to 10.
const EffectCase kCases[] = {
    // D: fine slides at once, normal slides between rows, shared memory.
    {"D F3 on 2 gives 0 at once", "C-5 01 02 DF3", 7, OutVolume, 0},
    {"D 3F on 62 gives 64 at once", "C-5 01 62 D3F", 7, OutVolume, 64},
    {"D 0F slides down 15 a tick", "C-5 01 64 D0F", 9, OutVolume, 34},
    {"D 0F does nothing on the row tick", "C-5 01 64 D0F", 7, OutVolume, 64},
    {"D F0 slides up 15 a tick", "C-5 01 10 DF0", 9, OutVolume, 40},
    {"D slide down stops at 0", "C-5 01 10 D0F", 9, OutVolume, 0},
    {"D00 after E05 slides down 5", "C-5 01 64 E05\n... .. .. D00", 15, Volume, 54},
    // E and F.
    {"E E3 raises the period by 3 at once", "C-5 01 .. EE3", 7, Period, 859},
    {"E F3 raises the period by 12 at once", "C-5 01 .. EF3", 7, Period, 868},
    {"E 03 raises it by 12 a tick", "C-5 01 .. E03", 9, Period, 880},
    {"F 03 lowers it by 12 a tick", "C-5 01 .. F03", 9, OutPeriod, 832},
    {"F slide stops at period 1", "B-9 01 .. F10", 8, Period, 1},
    {"F fine slide below 0 gives 1", "B-9 01 .. FF8", 7, OutPeriod, 1},
    // G: the note becomes the target; memory.
    {"G keeps the playing note", "C-5 01 .. ...\nD-5 .. .. G02", 13, Period, 856},
    {"G slides 4 x speed a tick", "C-5 01 .. ...\nD-5 .. .. G02", 14, Period, 848},
    {"G stops at the target", "C-5 01 .. ...\nD-5 .. .. GFF", 14, Period, 762},
    {"G00 uses the memory", "C-5 01 .. ...\nD-5 .. .. G02\n... .. .. G00", 20, Period, 808},
    {"G without an instrument starts the note", "C-5 .. .. G01", 7, OutPeriod, 856},
    // H, U, R: vibrato and tremolo.
    {"H04 after H62 has speed 6, depth 4", "C-5 01 .. H62\n... .. .. H04", 13,
     [](const ModuleRecord&, const ChannelRecord& c) { return static_cast<int>(c.vibratoParam); }, 0x64},
    {"H1F on its second tick", "C-5 01 .. H1F", 9, OutPeriod, 856 + 11},
    {"H vibrato ends with the row", "C-5 01 .. H1F\n... .. .. ...", 13, OutPeriod, 856},
    {"U1F is a quarter as deep", "C-5 01 .. U1F", 9, OutPeriod, 856 + 2},
    {"R1F moves outVolume only", "C-5 01 32 R1F", 9, OutVolume, 34},
    {"R leaves volume", "C-5 01 32 R1F", 9, Volume, 32},
    // I: tremor, 3 ticks on and 2 off with 0x21.
    {"I21 tick 7 on", "C-5 01 40 I21", 7, OutVolume, 40},
    {"I21 tick 9 on", "C-5 01 40 I21", 9, OutVolume, 40},
    {"I21 tick 10 off", "C-5 01 40 I21", 10, OutVolume, 0},
    {"I21 tick 11 off", "C-5 01 40 I21", 11, OutVolume, 0},
    {"I21 tick 12 on again", "C-5 01 40 I21", 12, OutVolume, 40},
    // J: arpeggio.
    {"J47 on C-5 plays C-5", "C-5 01 .. J47", 7, OutPeriod, 856},
    {"J47 on C-5 then E-5", "C-5 01 .. J47", 8, OutPeriod, 678},
    {"J47 on C-5 then G-5", "C-5 01 .. J47", 9, OutPeriod, 570},
    {"J47 on C-5 back to C-5", "C-5 01 .. J47", 10, OutPeriod, 856},
    {"J47 on A-5: +7 gives E-6", "A-5 01 .. J47", 9, OutPeriod, 339},
    {"JFF on B-5 folds into octave 7 (D-7)", "B-5 01 .. JFF", 8, OutPeriod, 190},
    // K, L with a fine-slide parameter: no volume slide between rows.
    {"K F3 slides once", "C-5 01 30 H44\n... .. .. KF3", 13, OutVolume, 27},
    {"K F3 then no slide", "C-5 01 30 H44\n... .. .. KF3", 15, OutVolume, 27},
    {"K 02 slides and vibrates", "C-5 01 30 H44\n... .. .. K02", 15, OutVolume, 26},
    {"L 20 slides up while porta runs", "C-5 01 30 ...\nD-5 .. .. G01\n... .. .. L20", 21, OutVolume, 34},
    // O: sample offset, with memory.
    {"O02 starts at byte 512", "C-5 01 .. O02", 7,
     [](const ModuleRecord&, const ChannelRecord& c) { return static_cast<int>(c.sampleOffset); }, 512},
    {"O without a note still restarts a playing note", "C-5 01 .. ...\n... .. .. O01", 13, Restarted, 1},
    // Q: retrigger volumes.
    {"QF3 on 64 keeps 64", "C-5 01 64 QF3", 10, OutVolume, 64},
    {"Q93 on 63 gives 64", "C-5 01 63 Q93", 10, OutVolume, 64},
    {"Q53 on 10 gives 0", "C-5 01 10 Q53", 10, OutVolume, 0},
    {"Q63 on 30 gives 20", "C-5 01 30 Q63", 10, OutVolume, 20},
    {"Q retriggers on its third tick", "C-5 01 30 Q03", 10, Restarted, 1},
    {"Q waits before", "C-5 01 30 Q03", 9, Restarted, 0},
    // S.
    {"SD3 holds the note back on tick 2", "C-5 01 .. SD3", 9, Restarted, 0},
    {"SD3 lets it sound on tick 3", "C-5 01 .. SD3", 10, Restarted, 1},
    {"SD0 never lets it sound", "C-5 01 .. SD0", 12, Restarted, 0},
    {"SC2 keeps the note on tick 1", "C-5 01 .. SC2", 8,
     [](const ModuleRecord&, const ChannelRecord& c) { return static_cast<int>(c.instrument); }, 1},
    {"SC2 cuts it on tick 2", "C-5 01 .. SC2", 9,
     [](const ModuleRecord&, const ChannelRecord& c) { return static_cast<int>(c.instrument); }, 255},
    {"S21 sets the C2 speed for the next note", "C-5 01 .. ...\n... .. .. S21\nC-5 .. .. ...", 19, OutPeriod, 901},
    {"S84 pans", "C-5 01 .. S84", 7, [](const ModuleRecord&, const ChannelRecord& c) { return static_cast<int>(c.panning); }, 4},
    {"S11 rounds the output to a semitone", "C-5 01 .. S11\n... .. .. F08", 14, OutPeriod, 808},
    {"S11 leaves the period", "C-5 01 .. S11\n... .. .. F08", 14, Period, 824},
    // X, A, T, V.
    {"X80 gives 15", "C-5 01 .. X80", 7, [](const ModuleRecord&, const ChannelRecord& c) { return static_cast<int>(c.panning); }, 15},
    {"X40 gives 8", "C-5 01 .. X40", 7, [](const ModuleRecord&, const ChannelRecord& c) { return static_cast<int>(c.panning); }, 8},
    {"A03 sets speed 3", "... .. .. A03", 7, [](const ModuleRecord& m, const ChannelRecord&) { return static_cast<int>(m.speed); }, 3},
    {"A00 keeps the speed", "... .. .. A00", 7, [](const ModuleRecord& m, const ChannelRecord&) { return static_cast<int>(m.speed); }, 6},
    {"T14 (20) gives tempo 32", "... .. .. T14", 7, [](const ModuleRecord& m, const ChannelRecord&) { return static_cast<int>(m.tempo); }, 32},
    {"T96 gives tempo 150", "... .. .. T96", 7, [](const ModuleRecord& m, const ChannelRecord&) { return static_cast<int>(m.tempo); }, 150},
    {"V50 gives 64", "... .. .. V50", 7, [](const ModuleRecord& m, const ChannelRecord&) { return static_cast<int>(m.globalVolume); }, 64},
    {"V90 gives 0", "... .. .. V90", 7, [](const ModuleRecord& m, const ChannelRecord&) { return static_cast<int>(m.globalVolume); }, 0},
    {"V20 gives 32", "... .. .. V20", 7, [](const ModuleRecord& m, const ChannelRecord&) { return static_cast<int>(m.globalVolume); }, 32},
    // The volume column is stored as given.
    {"volume 80 is kept", "C-5 01 80 ...", 7, Volume, 80},
};

// Each case builds its own one-pattern song from its rows and plays it for its ticks. The check
// runs inside the callback PlaySong is given, against ChannelArray[0] as it stands there.
// SCOPED_TRACE puts the case name on any failure, so one loop covers the whole table.
TEST(MusicEffects, Table) {
    for (const EffectCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PlaySong(Song({c.rows}), c.ticks, [&](ModuleRecord& m) { EXPECT_EQ(c.field(m, ChannelArray[0]), c.expected); });
    }
}

}  // namespace
