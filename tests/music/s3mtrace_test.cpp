// s3mtrace's --length line is parsed by other tools: "<m:ss.mmm> <N> channels",
// or "no end <N> channels".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/runner/silent_run.h"
#include "tests/music/music_fixture.h"

namespace {

std::string RunTool(const std::string& arguments) {
    const std::string command = std::string(TAVREN_BINARY_DIR) + "/s3mtrace " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

s3m::Module JumpingBack() {
    s3m::Module song = music_test::Song({""}, 1);
    song.patterns[0].Text(63, "... .. .. B00");
    return song;
}

s3m::Module LoopedFourTimes() {
    s3m::Module song = music_test::Song({"", ""}, 1);
    song.patterns[0].Text(0, "... .. .. SB0");
    song.patterns[0].Text(63, "... .. .. SB3");
    return song;
}

TEST(MusicS3mtrace, LengthLine) {
    const struct {
        const char* name;
        s3m::Module song;
        const char* expected;
    } cases[] = {
        // 128 rows of 6 ticks at tempo 125: 15.36 s.
        {"two patterns", music_test::Song({"", ""}, 6), "0:15.360 6 channels\n"},
        // B00 on the last row of the only entry: no end.
        {"a jump back", JumpingBack(), "no end 1 channels\n"},
        // The first pattern looped four times (its rows come round with
        // another loop count each time), then the second: an end.
        {"a pattern loop", LoopedFourTimes(), "0:38.400 1 channels\n"},
    };
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A long host name: the tool maps it to a DOS name itself.
        const auto path = dir.path / "a song with a long name.s3m";
        s3m::WriteFile(c.song, path.string());
        EXPECT_EQ(RunTool("--length '" + path.string() + "'"), c.expected);
    }
    EXPECT_NE(RunTool("--length /nonexistent.s3m").find("s3mtrace:"), std::string::npos);
}

// A song that comes round to a state it had before plays the same for
// ever: the measurement stops there instead of running the hour's limit.
TEST(MusicS3mtrace, MeasuringStopsWhereTheSongRepeats) {
    testing_support::TempDir dir;
    const auto path = dir.path / "loop.s3m";
    s3m::WriteFile(JumpingBack(), path.string());
    const auto r = runner::MeasureSong(path);
    ASSERT_TRUE(r.loaded) << r.error;
    EXPECT_FALSE(r.ended);
    EXPECT_LT(r.played_s, 60.0);
}

TEST(MusicS3mtrace, RowLines) {
    testing_support::TempDir dir;
    const auto path = dir.path / "song.s3m";
    s3m::WriteFile(music_test::Song({"C-5 01 40 A03"}, 2), path.string());
    const std::string out = RunTool("--seconds 0.1 '" + path.string() + "'");
    EXPECT_EQ(out.substr(0, out.find('\n')), "0.000 ord 0 pat 0 row 0 spd 3 tmp 125 gv 64 | 0 C-5 01 40 856 A03");
}

}  // namespace
