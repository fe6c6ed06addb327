// The web page's address as run settings, the browser's key positions,
// and the resampler that feeds the audio worklet.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/runner/key_positions.h"
#include "app/web/resampler.h"
#include "app/web/web_settings.h"

namespace {

using web_front::ParseWebAddress;

TEST(WebAddress, TestModeSettings) {
    std::string error;
    // %3A decodes to ':', so the second key is "1:SPACE". Both keys and shots are given out of
    // time order, and the checks below expect them back sorted.
    const auto s = ParseWebAddress("?until=5.5&shot=7,2.25&keys=3:DOWN,1%3ASPACE&gus=0&args=-c2", error);
    ASSERT_TRUE(s) << error;
    EXPECT_TRUE(s->TestMode());
    // 5.5 seconds must come out exact, as 5500 milliseconds.
    EXPECT_EQ(*s->run.until, 5'500 * pc::kMillisecond);
    ASSERT_EQ(s->shots.size(), 2u);
    EXPECT_EQ(s->shots[0], 2'250 * pc::kMillisecond);  // in order
    ASSERT_EQ(s->run.keys.size(), 2u);
    // The key at 1 s comes first, although the address names it second.
    EXPECT_EQ(s->run.keys[0].at, pc::kSecond);
    EXPECT_EQ(s->run.keys[0].key.scan_code, 0x39);  // SPACE, by time
    EXPECT_TRUE(s->run.no_gus);
    EXPECT_FALSE(s->run.no_sb);
    EXPECT_EQ(s->run.program_tail, "-c2");
}

TEST(WebAddress, EmptyIsLiveMode) {
    std::string error;
    // An empty address, a lone '?', and empty pairs all set nothing.
    for (const char* query : {"", "?", "&&"}) {
        const auto s = ParseWebAddress(query, error);
        ASSERT_TRUE(s) << query << ": " << error;
        EXPECT_FALSE(s->TestMode());
        EXPECT_TRUE(s->shots.empty());
    }
}

TEST(WebAddress, BadAddressesSayWhat) {
    const struct {
        const char* query;
        const char* says;
    } cases[] = {
        {"until=soon", "until takes seconds"},
        {"until=-1", "until takes seconds"},
        {"until=9&shot=5,,6", "shot takes seconds"},
        {"shot=5", "needs until"},
        {"until=9&shot=", "shot takes seconds"},
        {"keys=5:NOSUCHKEY", "NOSUCHKEY"},
        {"keys=SPACE", "without ':'"},
        {"gus=no", "gus takes 0 or 1"},
        {"volume=11", "does not know"},
        {"until=5%", "bad %-escape"},
        {"until=5%4", "bad %-escape"},
        {"until=5%zz", "bad %-escape"},
    };
    // Each bad address must be refused, and its error must name what was wrong.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseWebAddress(c.query, error)) << c.query;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.query << ": " << error;
    }
}

TEST(WebKeys, BrowserCodesFindTheSameCapsAsUsages) {
    const struct {
        const char* code;
        std::uint16_t usage;
        const char* cap;
    } cases[] = {
        {"Escape", 0x29, "ESC"}, {"KeyA", 0x04, "a"},      {"Digit0", 0x27, "0"},   {"Space", 0x2C, "SPACE"},
        {"ArrowDown", 0x51, "DOWN"}, {"Enter", 0x28, "ENTER"}, {"NumpadEnter", 0x58, "KPENTER"},
        {"Quote", 0x34, "'"},    {"F10", 0x43, "F10"},     {"NumpadDecimal", 0x63, "KP."},
    };
    for (const auto& c : cases) {
        // The three lookups must return the very same entry, compared as pointers, not merely
        // equal ones.
        const runner::KeyCap* by_code = runner::KeyCapAtCode(c.code);
        ASSERT_NE(by_code, nullptr) << c.code;
        EXPECT_EQ(by_code, runner::KeyCapAtUsage(c.usage)) << c.code;
        EXPECT_EQ(by_code, runner::FindKeyCap(c.cap)) << c.code;
    }
    // Codes with no cap, and a lowercase spelling, all find nothing.
    for (const char* none : {"ShiftLeft", "F11", "Pause", "MetaLeft", "", "keya"}) EXPECT_EQ(runner::KeyCapAtCode(none), nullptr) << none;
}

// A sine at the card's rate, resampled in uneven blocks: the output has the
// rate's length and follows the sine closely, with no seam between blocks.
TEST(WebResampler, SineKeepsItsShapeAcrossBlocks) {
    // One second of input at 22050 Hz should give about 48000 output frames.
    constexpr int kIn = 22050, kOut = 48000;
    constexpr double kHz = 440;
    web_front::Resampler r;
    r.Configure(kIn, kOut);
    std::vector<std::int16_t> mono(kIn);
    for (int i = 0; i < kIn; ++i) mono[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * kHz * i / kIn)));
    std::vector<float> out;
    // The sizes are cycled, including single frames, to test the state carried between calls. The
    // min clips the last block to what remains.
    const std::size_t blocks[] = {1, 7, 300, 1024, 5, 2};
    for (std::size_t at = 0, n = 0; at < mono.size(); ++n) {
        const std::size_t block = std::min(blocks[n % std::size(blocks)], mono.size() - at);
        r.Process(mono.data() + at, 1, block, out);
        at += block;
    }
    // The output is interleaved stereo: two floats per frame.
    const std::size_t frames = out.size() / 2;
    // The slack of 4 frames allows for frames still held back at the end.
    EXPECT_NEAR(static_cast<double>(frames), kOut, 4);
    double worst = 0;
    // The first and last 100 frames are left out, away from the edges of the stream.
    for (std::size_t f = 100; f + 100 < frames; ++f) {
        const double t = static_cast<double>(f) / kOut;
        const double want = 16000.0 / 32768 * std::sin(2 * std::numbers::pi * kHz * t);
        worst = std::max(worst, std::abs(out[f * 2] - want));
        ASSERT_EQ(out[f * 2], out[f * 2 + 1]);  // mono to both sides
    }
    // 0.002 of full scale is about 66 in 16-bit units.
    EXPECT_LT(worst, 0.002);
}

TEST(WebResampler, StereoAtTheSameRatePassesThrough) {
    web_front::Resampler r;
    r.Configure(44100, 44100);
    const std::int16_t stereo[] = {1000, -1000, 2000, -2000, 3000, -3000, 4000, -4000, 5000, -5000};
    std::vector<float> out;
    r.Process(stereo, 2, 5, out);
    // Samples scale by 1/32768. Output frame 1 is input frame 1 (2000), and output frame 2 ends
    // with input frame 2's right sample (-3000).
    ASSERT_EQ(out.size(), 2u * 3);  // two frames wait for the next block
    EXPECT_FLOAT_EQ(out[2], 2000.0f / 32768);
    EXPECT_FLOAT_EQ(out[5], -3000.0f / 32768);
    // Bad input leaves it alone.
    r.Process(stereo, 3, 5, out);
    // Three channels, and then zero frames, must both leave the output at the first call's three
    // frames.
    r.Process(stereo, 2, 0, out);
    EXPECT_EQ(out.size(), 6u);
}

}  // namespace
