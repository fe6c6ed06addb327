// The instrument maker: loops that do not click on either card, one-shots
// that end in silence, pitch where the notes say, and the same bytes each time.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/songs/make_instrument.h"
#include "tools/instruments/instrument_maker.h"

namespace {

using instruments::MakeInstrument;
using instruments::Params;

using instrument_test::Make;

TEST(InstrumentMaker, LoopsAreSeamlessOnBothCards) {
    // The SB plays begin-1 .. end-2 on each pass, the GUS begin .. end-1 and
    // then begin: both are seamless when s[begin-1] == s[end-1].
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"wave", {"shape=square", "range=C-4..C-6"}},
        {"wave", {"shape=pulse", "duty=0.125", "range=C-5..C-7", "bright=0.02"}},
        {"wave", {"shape=saw", "voices=5", "range=C-3..C-5"}},
        {"wave", {"harmonics=1,0,0.05", "breath=0.05", "range=C-5..C-7"}},
        {"chord", {"type=minor", "shape=organ", "range=G-3..D-5"}},
        {"noise", {"loopsec=0.4", "bubbles=5"}},
        {"wave", {"shape=pulse", "duty=0.3", "pwm=0.15", "range=C-2..C-4", "attack_len=0.5", "loop=0.5"}},
        {"wave", {"shape=saw", "voices=5", "sweep=2", "range=C-3..C-5", "loop=0.6", "breath=0.02"}},
        {"wave", {"shape=round", "attack_len=0.6", "punch=3", "shine=2", "range=C-2..C-4"}},
    };
    for (const auto& [recipe, settings] : cases) {
        const auto made = Make(recipe, settings);
        ASSERT_TRUE(made) << recipe;
        const auto& s = made->sample;
        ASSERT_TRUE(s.loop) << recipe;
        EXPECT_GE(s.loop_start, 1u) << recipe;
        EXPECT_GT(s.loop_end, s.loop_start) << recipe;
        EXPECT_LE(s.loop_end, s.data.size()) << recipe;
        EXPECT_EQ(s.data[s.loop_start - 1], s.data[s.loop_end - 1]) << recipe << " " << settings.front();
        // The loop carries no DC: its mean sits at 128 within a step.
        double mean = 0;
        for (std::uint32_t i = s.loop_start; i < s.loop_end; ++i) mean += s.data[i];
        EXPECT_NEAR(mean / (s.loop_end - s.loop_start), 128.0, 1.0) << recipe;
    }
}

TEST(InstrumentMaker, MovingWavesSettleAndKeepChangingInTheLoop) {
    // The attack starts `punch` times louder than the loop and settles; the
    // loop is long and its first and middle stretches differ (the sound moves).
    struct Case {
        std::vector<std::string> settings;
        double punch;
        bool moves;  // pulse width or cutoff change within the loop
    };
    const std::vector<Case> cases = {
        {{"shape=pulse", "duty=0.3", "pwm=0.2", "range=C-2..C-4", "attack_len=0.5", "loop=0.5", "shine=0"}, 2, true},
        {{"shape=saw", "sweep=3", "cutoff=800", "range=C-3..C-5", "loop=0.6", "attack_len=0.8", "punch=1.5", "shine=0"}, 1.5, true},
        {{"shape=square", "range=C-3..C-5", "loop=0.4", "attack_len=0.3", "punch=3", "shine=0"}, 3, false},
    };
    for (const auto& c : cases) {
        const auto made = Make("wave", c.settings);
        ASSERT_TRUE(made) << c.settings.front();
        const auto& s = made->sample;
        const std::uint32_t loop = s.loop_end - s.loop_start;
        EXPECT_GE(loop, s.c2 * 3 / 10);
        auto rms = [&](std::uint32_t from, std::uint32_t to) {
            double sum = 0;
            for (std::uint32_t i = from; i < to; ++i) sum += (s.data[i] - 128.0) * (s.data[i] - 128.0);
            return std::sqrt(sum / (to - from));
        };
        const std::uint32_t start = s.c2 / 200;
        EXPECT_NEAR(rms(start, start + s.c2 / 50) / rms(s.loop_start, s.loop_end), c.punch, 0.25 * c.punch) << c.settings.front();
        if (!c.moves) continue;
        // Two stretches of 20 ms, a whole number of cycles and about half a
        // loop apart: unlike, where a plain cycle would repeat.
        const std::uint32_t half = static_cast<std::uint32_t>(std::lround(std::round(loop / 2 * 261.63 / s.c2) * s.c2 / 261.63));
        const std::uint32_t span = s.c2 / 50;
        double ab = 0, aa = 0, bb = 0;
        for (std::uint32_t i = 0; i < span; ++i) {
            const double a = s.data[s.loop_start + i] - 128.0, b = s.data[s.loop_start + half + i] - 128.0;
            ab += a * b, aa += a * a, bb += b * b;
        }
        EXPECT_LT(ab / std::sqrt(aa * bb), 0.95) << c.settings.front();
    }
    std::string error;
    EXPECT_FALSE(Make("wave", {"shape=saw", "pwm=0.1"}, &error));
    EXPECT_NE(error.find("pwm= needs shape=pulse"), std::string::npos) << error;
}

TEST(InstrumentMaker, OneShotsEndInSilenceAndReachFullScale) {
    for (const std::string recipe : {"kick", "snare", "clap", "hat", "tom", "rim", "shaker", "crash", "pluck", "fm", "acid"}) {
        const auto made = Make(recipe, {});
        ASSERT_TRUE(made) << recipe;
        const auto& d = made->sample.data;
        EXPECT_FALSE(made->sample.loop) << recipe;
        ASSERT_GT(d.size(), 200u) << recipe;
        for (std::size_t i = d.size() - 128; i < d.size(); ++i) ASSERT_EQ(d[i], 128) << recipe << " at " << i;
        int lo = 255, hi = 0;
        for (auto v : d) lo = std::min<int>(lo, v), hi = std::max<int>(hi, v);
        EXPECT_GE(lo, 1) << recipe;
        EXPECT_TRUE(lo == 1 || hi == 255) << recipe;
    }
}

TEST(InstrumentMaker, MiddleCPlaysAtTheSamplesC2) {
    // A loop of L bytes holding whole cycles sounds middle C at C-4 (c2).
    const auto made = Make("wave", {"shape=sine", "range=C-4..C-6"});
    ASSERT_TRUE(made);
    const auto& s = made->sample;
    const double cycle = s.c2 / 261.63;
    const double cycles = (s.loop_end - s.loop_start) / cycle;
    EXPECT_NEAR(cycles, std::round(cycles), 0.01);
    // Lowest note at 10 kHz or more, highest at 40 kHz within a percent.
    EXPECT_GE(s.c2, 10000u);
    EXPECT_LE(s.c2 * 4, 40400u);
    // A plucked string of N samples with the two-point average: c2 = 261.63 (N + 1/2).
    const auto pluck = Make("pluck", {"range=C-3..C-5"});
    ASSERT_TRUE(pluck);
    const double n = pluck->sample.c2 / 261.63 - 0.5;
    EXPECT_NEAR(n, std::round(n), 0.01);
}

TEST(InstrumentMaker, SameSettingsSameBytesOtherNameOtherNoise) {
    Params a, b, c;
    std::string e;
    const auto one = MakeInstrument("snare", a, "snare", e);
    const auto two = MakeInstrument("snare", b, "snare", e);
    const auto other = MakeInstrument("snare", c, "snare2", e);
    ASSERT_TRUE(one && two && other);
    EXPECT_EQ(one->sample.data, two->sample.data);
    EXPECT_NE(one->sample.data, other->sample.data);
}

TEST(InstrumentMaker, RefusesWhatItCannotMake) {
    const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> cases = {
        {"tuba", {}, "unknown recipe 'tuba'"},
        {"wave", {"colour=red"}, "has no setting 'colour'"},
        {"wave", {"duty=half"}, "bad number in 'duty=half'"},
        {"wave", {"range=C-4"}, "bad range"},
        {"wave", {"range=C-6..C-4"}, "bad range"},
        {"wave", {"range=C-2..C-5"}, "more than two octaves"},
        {"wave", {"range=C-0..C-1"}, "c2 at most 65535"},
        {"chord", {"type=augmented"}, "made no sound"},
        {"wave", {"voices=100000"}, "allowed 1.00..7.00"},
        {"noise", {"loopsec=1e9"}, "allowed 0.05..4.00"},
        {"fm", {"tau=nan"}, "bad number in 'tau=nan'"},
    };
    for (const auto& [recipe, settings, reason] : cases) {
        std::string error;
        EXPECT_FALSE(Make(recipe, settings, &error)) << recipe;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

TEST(InstrumentMaker, SettingsThatDivideByZeroGiveSilenceNotGarbage) {
    const auto made = Make("kick", {"tau=0", "ptau=0"});
    ASSERT_TRUE(made);
    for (auto b : made->sample.data) ASSERT_EQ(b, 128);
}

TEST(InstrumentMaker, NoteNames) {
    EXPECT_EQ(instruments::ParseNoteName("C-4"), 48);
    EXPECT_EQ(instruments::ParseNoteName("C4"), 48);
    EXPECT_EQ(instruments::ParseNoteName("F#5"), 66);
    EXPECT_EQ(instruments::ParseNoteName("Eb3"), 39);
    EXPECT_FALSE(instruments::ParseNoteName("Cb4"));
    EXPECT_FALSE(instruments::ParseNoteName("H-4"));
    EXPECT_FALSE(instruments::ParseNoteName("C-8"));
    EXPECT_EQ(instruments::NoteName(66), "F#5");
}

}  // namespace
