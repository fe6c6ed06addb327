// The video writer on its own: which picture each frame shows (the lossless
// kind as the picture changes, and again after a second standing still;
// the shared kind at its constant rate by the time), and the sound of a
// card at another rate than 44.1 kHz, in mono, starting late.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/runner/video_writer.h"
#include "tests/test_machine.h"
#include "tests/video/video_probe.h"

namespace {

using testing_support::TempDir;

constexpr std::int64_t kMs = 1'000'000;

struct Case {
    const char* name;
    runner::VideoFormat format;
    // Times of the frames and whether each shows the second, light picture.
    std::vector<std::pair<double, bool>> frames;
    const char* sound_codec;
    int sound_rate;
};

TEST(VideoWriter, FramesShowThePictureOfTheirTimeAndTheSoundKeepsItsPlace) {
    TempDir dir;
    const Case cases[] = {
        // Changes at 0 and 300 ms; standing still from there, again at the
        // first step a second or more after the last frame.
        {"test.mkv", {runner::VideoKind::kLossless, 64, 40, 60}, {{0, false}, {0.3, true}, {1.308, true}, {2.316, true}}, "flac", 22050},
        // 4 frames a second: the one at 250 ms comes before the change at 300 ms.
        {"test.mp4",
         {runner::VideoKind::kShared, 64, 40, 4},
         {{0, false}, {0.25, false}, {0.5, true}, {0.75, true}, {1, true}, {1.25, true}, {1.5, true}, {1.75, true}, {2, true}, {2.25, true}},
         "aac",
         44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path / c.name;
        const std::vector<std::uint32_t> dark(64 * 40, 0x000000), light(64 * 40, 0xFFFFFF);
        // A second of a 441 Hz tone, mono at 22.05 kHz, from 100 ms on.
        std::vector<std::int16_t> tone(22050);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * 3.14159265358979 * 441 * static_cast<double>(i) / 22050)));
        runner::VideoWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(path.string(), c.format, error)) << error;
        writer.Show(dark.data(), 0);
        for (std::int64_t t = 14 * kMs; t < 300 * kMs; t += 14 * kMs) writer.Advance(t);
        writer.Sound(22050, 1, tone.data(), 2205, 100 * kMs);
        writer.Show(light.data(), 300 * kMs);
        writer.Sound(22050, 1, tone.data() + 2205, tone.size() - 2205, 0);
        for (std::int64_t t = 314 * kMs; t < 2500 * kMs; t += 14 * kMs) writer.Advance(t);
        ASSERT_TRUE(writer.Finish(2500 * kMs, error)) << error;

        std::vector<double> times;
        for (const auto& f : c.frames) times.push_back(f.first);
        const auto v = video_test::ProbeVideo(path, times);
        ASSERT_TRUE(v.opened);
        ASSERT_EQ(v.streams.size(), 2u);
        EXPECT_EQ(v.streams[1].codec, c.sound_codec);
        EXPECT_EQ(v.streams[1].rate, c.sound_rate);
        EXPECT_EQ(v.streams[1].channels, 1);
        EXPECT_NEAR(v.video_end, 2.5, 0.002);
        EXPECT_NEAR(v.sound_end, 1.1, 0.03);
        ASSERT_EQ(v.picture_times.size(), c.frames.size());
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(v.picture_times[i], c.frames[i].first, 0.0005);
            ASSERT_FALSE(v.shown[i].pixels.empty());
            const std::uint32_t green = (v.shown[i].pixels[64 * 20 + 32] >> 8) & 0xFF;
            EXPECT_EQ(green > 0x80, c.frames[i].second) << green;
        }
    }
}

}  // namespace
