// tavren --video: the file holds one picture stream and one sound stream as
// long as the run; the lossless kind's pictures are the screen shots' and
// its sound the WAV recording's, exactly; the shared kind plays in
// Debian's ffmpeg without a warning; a target that cannot be written gives
// one line and, when the disk fills, a file cut back to its last whole
// part, which plays up to there.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/runner/options.h"
#include "app/runner/sharp_scaler.h"
#include "pc/vga.h"
#include "tests/player/decoded_sound.h"
#include "tests/player/player_fixture.h"
#include "tests/test_machine.h"
#include "tests/video/video_probe.h"

namespace {

using player_test::Quoted;
using player_test::RunCommand;
using testing_support::TempDir;
using video_test::ProbeVideo;

constexpr double kRetracePeriod = 800.0 * 449.0 / 25175000.0;

std::string Tavren() {
    return Quoted(std::string(TAVREN_BINARY_DIR) + "/tavren") + " --headless --data " + Quoted(TAVREN_DATA_DIR);
}

// The first retrace at or after `seconds`, when the video takes a picture.
pc::VirtualTime RetraceAt(double seconds) {
    return pc::Vga::NextRetraceStart(static_cast<pc::VirtualTime>(seconds * pc::kSecond));
}

std::string SecondsArgument(pc::VirtualTime t) {
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%09lld", static_cast<long long>(t / pc::kSecond),
                  static_cast<long long>(t % pc::kSecond));
    return text;
}

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

Image ReadPng(const std::string& path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_BGRA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(static_cast<std::size_t>(png.width) * png.height);
    png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr);
    for (auto& p : image.pixels) p &= 0xFFFFFF;
    return image;
}

TEST(VideoFile, LosslessHoldsTheShotsAndTheRecordingExactly) {
    TempDir dir;
    const auto video = dir.path / "run.mkv";
    const auto wav = dir.path / "run.wav";
    // The introduction in mode 13h, then the farewell's first text screen.
    struct Shot {
        pc::VirtualTime at;
        std::filesystem::path png;
        int width;
    } const shots[] = {{RetraceAt(2.0), dir.path / "graphics.png", 320}, {RetraceAt(9.0), dir.path / "text.png", 720}};
    std::string command = Tavren() + " --until 10 --keys 0.5:SPACE,3:ESC --video " + Quoted(video) + " --wav " + Quoted(wav);
    for (const auto& s : shots) command += " --shot " + SecondsArgument(s.at) + ":" + Quoted(s.png);
    const auto run = RunCommand("(" + command + " >/dev/null)");
    ASSERT_EQ(run.status, 0) << run.output;

    std::vector<double> shot_times;
    for (const auto& s : shots) shot_times.push_back(static_cast<double>(s.at) / pc::kSecond);
    const auto v = ProbeVideo(video, shot_times);
    ASSERT_TRUE(v.opened);
    ASSERT_EQ(v.streams.size(), 2u);
    EXPECT_TRUE(v.streams[0].video);
    EXPECT_EQ(v.streams[0].codec, "ffv1");
    EXPECT_EQ(v.streams[0].width, 640);
    EXPECT_EQ(v.streams[0].height, 400);
    EXPECT_FALSE(v.streams[1].video);
    EXPECT_EQ(v.streams[1].codec, "flac");
    EXPECT_EQ(v.decode_errors, 0);
    EXPECT_NEAR(v.video_end, 10.0, kRetracePeriod);

    const auto recorded = player_test::Decode(wav);
    ASSERT_TRUE(recorded.ok);
    EXPECT_EQ(v.streams[1].rate, recorded.rate);
    EXPECT_EQ(v.streams[1].channels, recorded.channels);
    EXPECT_EQ(v.sound.size(), recorded.samples.size());
    EXPECT_TRUE(v.sound == recorded.samples) << "the sound differs from the WAV recording";
    EXPECT_NEAR(v.sound_end, 10.0, kRetracePeriod);

    runner::SharpScaler scaler;
    for (std::size_t k = 0; k < std::size(shots); ++k) {
        const auto& s = shots[k];
        SCOPED_TRACE(s.png.filename().string());
        const Image shot = ReadPng(s.png.string());
        ASSERT_EQ(shot.width, s.width);
        // Mode 13h doubled both ways; text mode through the sharp scaler.
        std::vector<std::uint32_t> expected(640 * 400);
        scaler.Configure(shot.width, shot.height, 640, 400);
        scaler.Scale(shot.pixels.data(), 0, 400, expected.data(), 640);
        const auto& shown = v.shown[k].pixels;
        ASSERT_EQ(shown.size(), expected.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) differ += (shown[i] & 0xFFFFFF) != expected[i];
        EXPECT_EQ(differ, 0u);
    }
}

TEST(VideoFile, SharedHasTheAskedSizeAndRateAndPlaysWithoutWarnings) {
    TempDir dir;
    struct Case {
        const char* options;
        int width;
        int height;
        int fps;
    } const cases[] = {{"", 1440, 1080, 60}, {"--video-size 800x600 --video-fps 25", 800, 600, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const auto video = dir.path / "run.mp4";
        const auto run = RunCommand("(" + Tavren() + " --until 3 " + c.options + " --video " + Quoted(video) + " >/dev/null)");
        ASSERT_EQ(run.status, 0) << run.output;
        const auto v = ProbeVideo(video);
        ASSERT_TRUE(v.opened);
        ASSERT_EQ(v.streams.size(), 2u);
        EXPECT_EQ(v.streams[0].codec, "h264");
        EXPECT_EQ(v.streams[0].pixel_format, "yuv420p");
        EXPECT_EQ(v.streams[0].width, c.width);
        EXPECT_EQ(v.streams[0].height, c.height);
        EXPECT_EQ(v.streams[1].codec, "aac");
        EXPECT_EQ(v.decode_errors, 0);
        const double frame = 1.0 / c.fps;
        EXPECT_EQ(v.picture_times.size(), static_cast<std::size_t>(3 * c.fps));
        EXPECT_NEAR(v.video_end, 3.0, frame);
        EXPECT_NEAR(v.sound_end, 3.0, frame);

        const auto played = RunCommand("ffmpeg -nostdin -v warning -i " + Quoted(video) + " -f null -");
        EXPECT_EQ(played.status, 0);
        EXPECT_EQ(played.output, "");
    }
}

TEST(VideoFile, BadOptionsAreRefused) {
    const char* const bad[][2] = {
        {"--video", "run.avi"}, {"--video", "run"}, {"--video-size", "641x400"}, {"--video-size", "8x8"},
        {"--video-size", "640"}, {"--video-fps", "0"}, {"--video-fps", "x"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(std::string(b[0]) + " " + b[1]);
        std::string error;
        EXPECT_FALSE(runner::ParseRunnerOptions({b[0], b[1]}, error));
        EXPECT_NE(error.find(b[0]), std::string::npos) << error;
    }
}

TEST(VideoFile, AnUnwritableTargetGivesOneLineAndAFullDiskAFileThatPlaysUpToThere) {
    TempDir dir;
    const auto missing = RunCommand("(" + Tavren() + " --until 1 --video " + Quoted(dir.path / "none" / "run.mkv") + " >/dev/null)");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(Lines(missing.output), 1u) << missing.output;
    EXPECT_NE(missing.output.find("cannot write"), std::string::npos) << missing.output;

    // A disk that fills after 200 KB: the file-size limit makes each write
    // past it fail as a full disk does (the signal it raises is ignored).
    for (const char* name : {"full.mkv", "full.mp4"}) {
        SCOPED_TRACE(name);
        const auto video = dir.path / name;
        const auto run = RunCommand("sh -c \"trap '' XFSZ; ulimit -f 400; exec " + Tavren() + " --until 8 --video " +
                                    Quoted(video) + " >/dev/null\"");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Lines(run.output), 1u) << run.output;
        EXPECT_NE(run.output.find("cannot write " + video.string()), std::string::npos) << run.output;
        const auto v = ProbeVideo(video);
        ASSERT_TRUE(v.opened);
        EXPECT_EQ(v.streams.size(), 2u);
        EXPECT_GT(v.picture_times.size(), 10u);
        EXPECT_GT(v.sound_frames, 44100u);
        // Cut back to its last whole fragment or cluster: nothing to complain about.
        EXPECT_EQ(RunCommand("ffmpeg -nostdin -v warning -i " + Quoted(video) + " -f null -").output, "");
    }
}

}  // namespace
