// The song measures on small songs whose answers are known: speed 6 at
// tempo 125 makes a tick 20 ms, a row 0.12 s and a pattern 7.68 s; C-4
// plays a sample at its C2 speed, 8363 Hz.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/music/music_fixture.h"
#include "tools/songstats/render_measures.h"
#include "tools/songstats/score_measures.h"
#include "tools/songstats/song_picture.h"
#include "tools/songstats/song_trace.h"

namespace {

constexpr double kPattern = 7.68;

// A sample with a ramp in it (never one level); looped from `loop_start` to
// its end unless `loop_start` is the length; `flat_loop` makes the loop one level.
s3m::Instrument Sample(std::uint32_t length, std::uint32_t loop_start, bool flat_loop = false) {
    s3m::Instrument ins;
    ins.name = "sample";
    for (std::uint32_t i = 0; i < length; ++i)
        ins.data.push_back(flat_loop && i >= loop_start ? 128 : static_cast<std::uint8_t>(64 + (i * 7) % 128));
    ins.loop = loop_start < length;
    ins.loop_start = loop_start;
    ins.loop_end = length;
    return ins;
}

s3m::Module Song(std::vector<std::string_view> patterns, std::vector<s3m::Instrument> instruments) {
    s3m::Module m = music_test::Song(std::move(patterns), 2);
    m.instruments = std::move(instruments);
    return m;
}

s3m::Module Repeated(s3m::Module m) {
    m.orders.push_back(0);
    return m;
}

struct ScoreCase {
    const char* name;
    s3m::Module song;
    int hanging;
    double worst_s;
    double short_loop_share;
    std::uint64_t notes;
    std::uint64_t shaping_events;
    std::uint32_t card_bytes;
};

// Notes on four cells, shaping events in seven: D with a note, a volume
// alone, K, E05, L, a volume with D00 (once), F80. Not shaping: a volume
// with a note, FF1 and EE2 (fine slides), a cut. Row 3 breaks to the next
// order, so the note on row 10 is never read.
constexpr const char* kShaping =
    "C-4 01 .. ... | C-4 01 40 ...\n"
    "... .. 30 ... | ... .. .. K00\n"
    "... .. .. L00 | ^^^ .. .. ...\n"
    "C-4 01 .. D04 | C-4 01 .. FF1\n"
    "... .. .. E05 | ... .. .. EE2\n"
    "... .. 20 D00 | ... .. .. F80\n"
    "... .. .. ... | ... .. .. C00\n"
    "\n\n\n"
    "C-4 01 .. ... | ... .. .. ...\n";

TEST(Songstats, ScoreMeasuresOfSmallSongs) {
    const ScoreCase cases[] = {
        // The looped note sounds through pattern 1, which never names channel 1,
        // and is cut in pattern 2. 256 bytes loop in 31 ms: all loop time is short.
        {"a looped voice hanging through an empty pattern", Song({"C-4 01 .. ...", "", "^^^ .. .. ..."}, {Sample(256, 0)}), 1, kPattern, 1.0,
         1, 0, 288},
        {"cut before the empty pattern", Song({"C-4 01 .. ...\n" + std::string(62, '\n') + "^^^ .. .. ...", "", ""}, {Sample(256, 0)}), 0, 0,
         1.0, 1, 0, 288},
        // D0F on row 1 takes the level to 0 within the row: silent, not hanging.
        {"faded to silence before the empty pattern", Song({"C-4 01 .. ...\n... .. .. D0F", "", ""}, {Sample(256, 0)}), 0, 0, 1.0, 1, 1, 288},
        {"a one-shot sample ends by itself", Song({"C-4 01 .. ...", "", ""}, {Sample(20000, 20000)}), 0, 0, 0.0, 1, 0, 20000 / 32 * 32 + 32},
        // A loop of one level holds no sound: the voice ends where it begins.
        {"a flat loop is silence", Song({"C-4 01 .. ...", "", ""}, {Sample(8363 + 64, 8363, true)}), 0, 0, 0.0, 1, 0, 8448},
        // One second of attack, then a 64-byte loop for the remaining 6.68 s.
        {"an attack before a short loop", Song({"C-4 01 .. ...", "^^^ .. .. ..."}, {Sample(8363 + 64, 8363)}), 0, 0, 6.68 / kPattern, 1, 0,
         8448},
        // 1.2 s loop: long.
        {"a long loop", Song({"C-4 01 .. ...", "^^^ .. .. ..."}, {Sample(10000, 0)}), 0, 0, 0.0, 1, 0, 10016},
        // Every card size is 32 x (floor((length + 1) / 32) + 1): 64, 64, 128.
        {"shaping events counted in the rows played", Song({kShaping}, {Sample(31, 0), Sample(32, 0), Sample(100, 0)}), 0, 0, -1, 4, 7, 256},
        {"each time a row is read", Repeated(Song({kShaping}, {Sample(256, 0)})), 0, 0, -1, 8, 14, 288},
    };
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path / "song.s3m";
        ASSERT_TRUE(s3m::WriteFile(c.song, path.string()));
        const songstats::SongTrace trace = songstats::TraceSong(path, 600);
        ASSERT_TRUE(trace.loaded) << trace.error;
        const songstats::ScoreMeasures m = songstats::MeasureScore(trace);
        EXPECT_EQ(m.hanging_count, c.hanging);
        EXPECT_NEAR(m.hanging_worst_s, c.worst_s, 0.03);
        if (c.short_loop_share >= 0) {
            EXPECT_NEAR(m.short_loop_share, c.short_loop_share, 0.005);
        }
        EXPECT_EQ(m.notes, c.notes);
        EXPECT_EQ(m.shaping_events, c.shaping_events);
        EXPECT_EQ(trace.card_bytes, c.card_bytes);
    }
}

// A square wave of amplitude a has an RMS of exactly a.
void AppendSquare(songstats::Render& r, double seconds, float amplitude) {
    const auto n = static_cast<std::size_t>(seconds * r.rate);
    for (std::size_t i = 0; i < n; ++i) {
        const float v = (i / 50) % 2 ? amplitude : -amplitude;
        r.left.push_back(v);
        r.right.push_back(v);
    }
}

TEST(Songstats, RenderMeasures) {
    const double loud = 20 * std::log10(0.5), quiet = 20 * std::log10(0.05), hush = 20 * std::log10(0.001);
    const struct {
        const char* name;
        std::vector<std::pair<double, float>> parts;  // seconds, amplitude
        double song_s;
        double range_db, end_db;  // range -1: not checked
    } cases[] = {
        {"half loud, half 20 dB down", {{10, 0.5f}, {10, 0.05f}}, 20, 20, quiet},
        // The end counts from the song's end, not the render's. Of 20 windows two
        // are quiet: the 10th percentile lies 0.9 of the way up from them.
        {"a quiet end inside a longer render", {{18, 0.5f}, {2, 0.001f}, {5, 0.5f}}, 20, 0.1 * (loud - hush), hush},
        // The first 250 ms window of the last 2 s holds the loud part for half its time.
        {"a loud part ending 1.875 s before the end", {{18.125, 0.5f}, {1.875, 0.0f}}, 20, -1, loud - 10 * std::log10(2)},
        {"digital silence", {{5, 0}}, 5, 0, songstats::kSilenceDb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        songstats::Render r;
        r.rate = 8000;
        for (const auto& [seconds, amplitude] : c.parts) AppendSquare(r, seconds, amplitude);
        const songstats::RenderMeasures m = songstats::MeasureRender(r, c.song_s);
        if (c.range_db >= 0) {
            EXPECT_NEAR(m.dynamic_range_db, c.range_db, 0.05);
        }
        EXPECT_NEAR(m.end_db, c.end_db, 0.1);
    }
}

TEST(Songstats, BadInputIsRefused) {
    testing_support::TempDir dir;
    const auto junk = dir.Write("junk.s3m", std::string(300, 'x'));
    EXPECT_FALSE(songstats::TraceSong(junk, 10).loaded);
    EXPECT_FALSE(songstats::TraceSong(dir.path / "missing.s3m", 10).loaded);
    songstats::Render r;
    std::string error;
    EXPECT_FALSE(songstats::ReadRender(junk.string(), r, error));
    EXPECT_FALSE(error.empty());

    // A real render reads back; the picture of a song goes where it is told,
    // and a path that cannot be written is an error, not a crash.
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const auto wav = dir.path / "render.wav";
    SNDFILE* file = sf_open(wav.string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<short> frames(2 * 8000 * 3, 1000);
    sf_writef_short(file, frames.data(), 8000 * 3);
    sf_close(file);
    ASSERT_TRUE(songstats::ReadRender(wav.string(), r, error)) << error;
    EXPECT_EQ(r.left.size(), 8000u * 3);

    const auto song = dir.path / "song.s3m";
    ASSERT_TRUE(s3m::WriteFile(Song({"C-4 01 .. ..."}, {Sample(256, 0)}), song.string()));
    const songstats::SongTrace trace = songstats::TraceSong(song, 10);
    EXPECT_TRUE(songstats::WriteSongPicture((dir.path / "song.png").string(), trace, songstats::MeasureScore(trace), &r, "SONG", error)) << error;
    EXPECT_TRUE(std::filesystem::file_size(dir.path / "song.png") > 1000);
    EXPECT_FALSE(songstats::WriteSongPicture((dir.path / "no/such/dir.png").string(), trace, {}, &r, "SONG", error));
}

}  // namespace
