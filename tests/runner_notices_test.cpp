// The runner's side of a run: the DOS environment it builds for the cards
// it takes out, and the one-line notices it adds on stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/runner/options.h"
#include "app/runner/session.h"

namespace {

// The value of `name` in the machine's DOS environment, if it is there.
std::optional<std::string> DosVariable(const pc::MachineConfig& c, const std::string& name) {
    // Returns the value of the first entry whose key matches.
    for (const auto& [key, value] : c.environment)
        if (key == name) return value;
    return std::nullopt;
}

// Runs with ULTRASND and BLASTER unset (or set) in the Linux environment.
class CardVariables : public testing::Test {
protected:
    // Keeps any ULTRASND and BLASTER the Linux environment had, then unsets both, so each test
    // starts without them and TearDown can put them back.
    void SetUp() override {
        for (const char* name : {"ULTRASND", "BLASTER"}) {
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
            unsetenv(name);
        }
    }
    // Removes whatever the test set, then restores the saved values with overwrite on.
    void TearDown() override {
        unsetenv("ULTRASND");
        unsetenv("BLASTER");
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
    // Parses args as runner options and builds the machine config from them and TAVREN_DATA_DIR,
    // reporting any error text in the failure message.
    static pc::MachineConfig ConfigFor(const std::vector<std::string>& args) {
        std::string error;
        auto options = runner::ParseRunnerOptions(args, error);
        EXPECT_TRUE(options) << error;
        auto config = runner::MachineConfigFor(*options, TAVREN_DATA_DIR, error);
        EXPECT_TRUE(config) << error;
        return *config;
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(CardVariables, ACardTakenOutTakesItsDefaultVariableAlongAndKeepsOneTheUserSet) {
    struct Case {
        std::vector<std::string> args;
        const char* user_blaster;
        bool ultrasnd, blaster;
    };
    // With no user value, taking a card out drops its variable; a BLASTER the user set stays even
    // with --no-sb.
    const Case cases[] = {
        {{}, nullptr, true, true},
        {{"--no-gus"}, nullptr, false, true},
        {{"--no-sb"}, nullptr, true, false},
        {{"--no-gus", "--no-sb"}, nullptr, false, false},
        {{"--no-sb"}, "A240 I5 D3 T6", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Set before ConfigFor so the builder sees the user's value.
        if (c.user_blaster) setenv("BLASTER", c.user_blaster, 1);
        const pc::MachineConfig config = ConfigFor(c.args);
        EXPECT_EQ(DosVariable(config, "ULTRASND").has_value(), c.ultrasnd);
        EXPECT_EQ(DosVariable(config, "BLASTER").has_value(), c.blaster);
        if (c.user_blaster) {
            EXPECT_EQ(DosVariable(config, "BLASTER"), c.user_blaster);
        }
        // Unset after each case so the next one starts without a user BLASTER.
        unsetenv("BLASTER");
    }
}

TEST_F(CardVariables, WithoutAnyCardTheProgramEndsAndTheRunnerSaysWhy) {
    std::string error;
    // --until=10 bounds the headless run.
    const auto options = runner::ParseRunnerOptions({"--headless", "--no-gus", "--no-sb", "--until=10"}, error);
    ASSERT_TRUE(options) << error;
    runner::Session session(*options);
    ASSERT_TRUE(session.Prepare(TAVREN_DATA_DIR, error)) << error;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    session.Run();
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(session.Result().end, runner::RunEnd::kProgramExit);
    // The program printing nothing about RAM shows it never went looking for a card.
    EXPECT_EQ(printed.find("Insufficient RAM"), std::string::npos) << "the program looked for no card: " << printed;
    EXPECT_EQ(said, runner::NoCardNotice(session.Machine().Config()));
    EXPECT_NE(said.find("no sound card"), std::string::npos) << said;
    // The notice is exactly one line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // With either card the notice is empty.
    for (const char* out : {"--no-gus", "--no-sb"}) EXPECT_EQ(runner::NoCardNotice(ConfigFor({out})), "");
}

TEST(EndlessRunNotice, OnlyAHeadlessRunWithNothingThatEndsItGetsOne) {
    struct Case {
        std::vector<std::string> args;
        bool notice;
    };
    // A key list ending in ESC or a time limit ends the run; SPACE and ENTER alone do not.
    const Case cases[] = {
        {{"--headless"}, true},
        {{"--headless", "--keys=3:SPACE,8:ENTER"}, true},
        {{"--headless", "--until=30"}, false},
        {{"--headless", "--keys=3:SPACE,8:ESC"}, false},
        {{"--headless", "--demo"}, false},
        {{}, false},  // the window: its user closes it
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = runner::ParseRunnerOptions(c.args, error);
        ASSERT_TRUE(options) << error;
        const std::string notice = runner::EndlessRunNotice(*options);
        EXPECT_EQ(!notice.empty(), c.notice) << testing::PrintToString(c.args);
        if (c.notice) {
            EXPECT_NE(notice.find("Ctrl+C"), std::string::npos);
            EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1);
        }
    }
}

}  // namespace
