// The --demo tour: its keys reach the program in order, each only after the
// previous one was taken and the step's wait has passed; its shots come at
// their steps; a program that stops taking keys is switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/runner/demo_script.h"
#include "frame/host.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TempDir;
using testing_support::TestPc;

struct Taken {
    pc::VirtualTime at;
    std::uint16_t word;
};

// Reads keys the way the menu does (int 16h function 00h), with a pause
// of `busy` after each one, as the program's fades keep it from the keyboard.
std::vector<Taken> ReadKeys(TestPc& pc, std::size_t count, pc::VirtualTime busy) {
    std::vector<Taken> taken;
    pc.Run([&] {
        EnableInterrupts();
        while (taken.size() < count) {
            RealModeCall.eax = 0;
            HostRealInt(0x16, RealModeCall);
            taken.push_back({pc::Machine::Current()->Now(), static_cast<std::uint16_t>(RealModeCall.eax)});
            const pc::VirtualTime until = pc::Machine::Current()->Now() + busy;
            while (pc::Machine::Current()->Now() < until) Pause();
        }
    });
    return taken;
}

TEST(DemoScript, KeysComeInOrderEachAfterThePreviousWasTaken) {
    const auto& tour = runner::DemoTour();
    std::vector<std::uint16_t> words;
    for (const auto& step : tour) {
        if (!step.key) continue;
        const auto key = runner::BiosKeyForName(step.key);
        ASSERT_TRUE(key) << step.key;
        // Function 00h hands grey keys over with character 0.
        words.push_back(static_cast<std::uint16_t>((key->scan_code << 8) | (key->character == 0xE0 ? 0 : key->character)));
    }
    for (const pc::VirtualTime busy : {pc::VirtualTime{0}, 3 * pc::kSecond}) {
        SCOPED_TRACE(busy);
        TestPc pc;
        std::vector<std::pair<pc::VirtualTime, std::string>> shots;
        runner::DemoPlayer demo(*pc.machine, tour, [&](const std::string& label) { shots.emplace_back(pc.machine->Now(), label); });
        const auto taken = ReadKeys(pc, words.size(), busy);
        ASSERT_EQ(taken.size(), words.size());
        pc::VirtualTime previous = 0;
        std::size_t k = 0;
        pc::VirtualTime wait = 0;
        for (const auto& step : tour) {
            wait += step.wait;
            if (!step.key) continue;
            EXPECT_EQ(taken[k].word, words[k]) << "key " << k;
            // Typed `wait` after the previous key was taken (polled every
            // 10 ms); taken once the program is free again.
            const pc::VirtualTime earliest = std::max(previous + wait, k ? previous + busy : 0);
            EXPECT_GE(taken[k].at, earliest) << "key " << k;
            EXPECT_LE(taken[k].at, earliest + 2 * runner::DemoPlayer::kPollPeriod) << "key " << k;
            previous = taken[k].at;
            wait = 0;
            ++k;
        }
        EXPECT_TRUE(demo.Finished());
        ASSERT_EQ(shots.size(), 5u);
        EXPECT_EQ(shots[0].second, "intro");
        EXPECT_EQ(shots[4].second, "farewell");
        EXPECT_LT(shots[0].first, taken[0].at);
    }
}

TEST(DemoScript, AProgramThatStopsTakingKeysIsSwitchedOff) {
    TestPc pc;
    runner::DemoPlayer demo(*pc.machine, runner::DemoTour(), nullptr);
    const auto result = pc.Run([] {
        EnableInterrupts();
        for (;;) Pause();
    });
    EXPECT_EQ(result.end, runner::RunEnd::kPowerOff);
    // The first key comes at 8 s; a minute later the machine goes off.
    EXPECT_NEAR(static_cast<double>(pc.machine->Now()) / pc::kSecond, 68.0, 0.1);
}

TEST(DemoScript, HeadlessDemoRunsTheDiskAndWritesItsFiles) {
    TempDir dir;
    const std::string wav = (dir.path / "demo.wav").string();
    const std::string command = std::string(TAVREN_BINARY_DIR) + "/tavren --headless --demo --data " + TAVREN_DATA_DIR +
                                " --wav " + wav + " > " + (dir.path / "out.txt").string() + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(wav));
}

}  // namespace
