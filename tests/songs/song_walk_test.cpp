// Timing a module as the player plays it: every row at its own speed and
// tempo, with breaks, pattern loops and pattern delays, to the return to order 0.
#include <gtest/gtest.h>

#include "tools/composer/composer.h"

namespace {

s3m::Module Module(int patterns, std::vector<std::uint8_t> orders) {
    s3m::Module m;
    m.initial_speed = 6;
    m.initial_tempo = 125;  // 6 ticks of 20 ms: 0.12 s a row
    m.patterns.resize(static_cast<std::size_t>(patterns));
    m.orders = std::move(orders);
    return m;
}

void Effect(s3m::Module& m, int pattern, int row, int channel, char letter, std::uint8_t param) {
    auto& c = m.patterns[static_cast<std::size_t>(pattern)].rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)];
    c.effect = static_cast<std::uint8_t>(letter - 'A' + 1);
    c.param = param;
}

TEST(SongWalk, TimesRowsAsThePlayerPlaysThem) {
    struct Case {
        const char* what;
        s3m::Module module;
        double seconds;
    };
    std::vector<Case> cases;
    cases.push_back({"plain: start ticks and 2 x 64 rows", Module(1, {0, 0}), 0.12 + 128 * 0.12});
    {
        auto m = Module(1, {0});
        Effect(m, 0, 10, 0, 'A', 3);  // rows 10..63 at speed 3
        cases.push_back({"speed change takes the row it is on", m, 0.12 + 10 * 0.12 + 54 * 0.06});
    }
    {
        auto m = Module(1, {0});
        Effect(m, 0, 0, 1, 'T', 250);  // the first tick at 125, the rest at 250
        cases.push_back({"tempo from the row's second tick", m, 0.12 + 0.02 + 5 * 0.01 + 63 * 0.06});
    }
    {
        auto m = Module(2, {0, 1});
        Effect(m, 0, 31, 0, 'C', 0x16);  // rows 0..31, then order 1 from row 16
        cases.push_back({"break to a decimal row", m, 0.12 + 32 * 0.12 + 48 * 0.12});
    }
    {
        auto m = Module(1, {0});
        Effect(m, 0, 4, 0, 'S', 0xB0);
        Effect(m, 0, 10, 0, 'S', 0xB2);  // rows 4..10 three times in all
        cases.push_back({"pattern loop", m, 0.12 + (64 + 2 * 7) * 0.12});
    }
    {
        auto m = Module(1, {0});
        Effect(m, 0, 5, 2, 'S', 0xE3);  // row 5 lasts four rows
        cases.push_back({"pattern delay", m, 0.12 + 67 * 0.12});
    }
    for (auto& c : cases) {
        const auto walk = composer::WalkSong(c.module, 4);
        EXPECT_TRUE(walk.ok) << c.what << ": " << walk.reason;
        EXPECT_NEAR(walk.seconds, c.seconds, 1e-9) << c.what;
    }
}

TEST(SongWalk, NoteCutAndDelayMustFitTheRowsSpeed) {
    auto m = Module(1, {0});
    Effect(m, 0, 8, 0, 'A', 3);
    Effect(m, 0, 9, 2, 'S', 0xD3);  // speed 3: ticks 1 and 2 only
    const auto walk = composer::WalkSong(m, 4);
    EXPECT_FALSE(walk.ok);
    EXPECT_EQ(walk.row, 9);
    EXPECT_EQ(walk.channel, 2);
}

TEST(SongWalk, EndlessLoopIsReportedNotHung) {
    auto m = Module(1, {0});
    Effect(m, 0, 0, 0, 'S', 0xB0);
    Effect(m, 0, 2, 0, 'S', 0xB1);
    Effect(m, 0, 2, 1, 'S', 0xB1);  // the second loop end re-arms the first: for ever
    const auto walk = composer::WalkSong(m, 4);
    EXPECT_FALSE(walk.ok);
    EXPECT_NE(walk.reason.find("does not end"), std::string::npos);
}

}  // namespace
