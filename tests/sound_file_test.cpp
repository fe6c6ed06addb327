// The sound-file writer gathers the card's small blocks into large ones:
// nothing may be lost at Close or at a block's edge, the channel layout
// stays the first block's, and a WAV header still keeps up with the data
// while the file is open (a killed run leaves a playable file).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <vector>

#include "app/runner/sound_file.h"
#include "tests/player/decoded_sound.h"
#include "tests/test_machine.h"

namespace {

using player_test::Decode;

std::int16_t Ramp(std::size_t i) { return static_cast<std::int16_t>(static_cast<int>((i * 37) % 20001) - 10000); }

TEST(SoundFile, SmallBlocksOfEitherLayoutReachTheFileWhole) {
    testing_support::TempDir dir;
    // Odd block lengths so that the card's blocks straddle the writer's.
    constexpr std::size_t kBlock = 301;
    constexpr std::size_t kBlocks = 150;
    struct Case {
        const char* what;
        int first_channels;
        int later_channels;
    } const cases[] = {{"stereo throughout", 2, 2}, {"mono into a stereo file", 2, 1}, {"stereo into a mono file", 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir.path / "out.wav";
        std::vector<short> expected;
        std::size_t n = 0;
        {
            runner::SoundFileWriter writer;
            std::string error;
            ASSERT_TRUE(writer.Open(path.string(), runner::SoundFormat::kWav, error)) << error;
            for (std::size_t b = 0; b < kBlocks; ++b) {
                const int channels = b == 0 ? c.first_channels : c.later_channels;
                std::vector<std::int16_t> block(kBlock * static_cast<std::size_t>(channels));
                for (auto& s : block) s = Ramp(n++);
                writer.Write(44100, channels, block.data(), kBlock);
                for (std::size_t f = 0; f < kBlock; ++f) {
                    if (channels == c.first_channels) {
                        for (int ch = 0; ch < channels; ++ch) expected.push_back(block[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)]);
                    } else if (channels == 1) {
                        expected.insert(expected.end(), 2, block[f]);
                    } else {
                        expected.push_back(static_cast<short>((block[f * 2] + block[f * 2 + 1]) / 2));
                    }
                }
            }
            EXPECT_EQ(writer.Frames(), kBlock * kBlocks);
            ASSERT_TRUE(writer.Close(error)) << error;
        }
        const auto r = Decode(path);
        EXPECT_EQ(r.channels, c.first_channels);
        EXPECT_EQ(r.samples, expected);
    }
}

TEST(SoundFile, AnOpenWavsHeaderKeepsUpWithItsData) {
    testing_support::TempDir dir;
    const auto path = dir.path / "open.wav";
    runner::SoundFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path.string(), runner::SoundFormat::kWav, error)) << error;
    const std::vector<std::int16_t> block(2 * 441, 1000);
    for (int i = 0; i < 400; ++i) writer.Write(44100, 2, block.data(), 441);  // four seconds
    // The header is rewritten every 65,536 frames, so it may lag by that much.
    const auto r = Decode(path);
    EXPECT_GE(r.samples.size(), 2u * (441 * 400 - 65536));
    EXPECT_TRUE(writer.Close(error)) << error;
    EXPECT_EQ(Decode(path).samples.size(), 2u * 441 * 400);
}

}  // namespace
