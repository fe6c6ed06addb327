// The player's commands in process: a seek runs the sequencer silently to
// its target and the card's voices sound again there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/runner/player.h"
#include "tests/player/player_fixture.h"
#include "tests/test_machine.h"

namespace {

// Keeps the card's output with the virtual time of each block's end.
class Tap : public pc::AudioSink {
public:
    explicit Tap(pc::Machine& m) : machine_(m) {}
    void Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) override {
        int peak = 0;
        for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i) peak = std::max(peak, std::abs(samples[i]));
        blocks.push_back({machine_.Now(), rate_hz, peak});
    }
    // The loudest sample in blocks that end between `from` and `to`.
    int PeakBetween(pc::VirtualTime from, pc::VirtualTime to) const {
        int peak = 0;
        for (const auto& b : blocks)
            if (b.end > from && b.end <= to) peak = std::max(peak, b.peak);
        return peak;
    }
    struct Block {
        pc::VirtualTime end;
        int rate;
        int peak;
    };
    std::vector<Block> blocks;

private:
    pc::Machine& machine_;
};

struct SeekRun {
    std::uint8_t card = 2;
    std::vector<std::pair<pc::VirtualTime, runner::PlayerCommand>> commands;
    runner::PlayerReport report;
    std::vector<pc::VirtualTime> starts;  // song_start after each command
    std::vector<pc::VirtualTime> command_times;
    std::unique_ptr<Tap> tap;

    void Play(const std::vector<std::string>& files, pc::VirtualTime until) {
        testing_support::TestPc pc;
        tap = std::make_unique<Tap>(*pc.machine);
        pc.machine->SetAudioSink(tap.get());
        runner::PlayerState state;
        runner::PlayerSettings settings;
        settings.files = files;
        settings.lengths.assign(files.size(), 15.36);
        settings.card = card;
        settings.out = nullptr;
        settings.state = &state;
        std::size_t next = 0;
        pc::Timer timer(pc.machine->scheduler, [&](pc::VirtualTime t) {
            // Where the last command left the song, then the next command.
            if (next > 0) starts.push_back(state.song_start);
            if (next >= commands.size()) return;
            state.command = commands[next].second;
            command_times.push_back(t);
            ++next;
            timer.Arm(next < commands.size() ? commands[next].first : t + 200 * pc::kMillisecond);
        });
        if (!commands.empty()) timer.Arm(commands.front().first);
        const auto names = runner::MapPlayerFiles(*pc.machine, files);
        pc.machine->PowerOffAt(until);
        pc.Run([&] { runner::PlayFiles(settings, names, report); });
    }
};

TEST(PlayerSeek, ForwardAndBackLandOnTheTargetWithTheVoicesSounding) {
    testing_support::TempDir dir;
    const auto song = dir.Write("song.s3m", [] {
        const auto b = s3m::Write(player_test::MeterSong("seek", 2));
        return std::string(b.begin(), b.end());
    }());
    for (std::uint8_t card : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(card == 1 ? "GUS" : "SB");
        SeekRun run;
        run.card = card;
        run.commands = {{1 * pc::kSecond, runner::PlayerCommand::kSeekForward}};
        run.Play({song.string()}, 4 * pc::kSecond);
        ASSERT_EQ(run.report.seeks.size(), 1u);
        // 1 s plus 10 s, to the tick (20 ms at tempo 125) past the target.
        EXPECT_NEAR(run.report.seeks[0], 11.0, 0.03);
        EXPECT_NEAR(static_cast<double>(run.command_times[0] - run.starts[0]) / pc::kSecond, 11.0, 0.05);
        // The held note on channel 1 sounds on after the seek: its loop
        // restarted where it would be, not left silent.
        const pc::VirtualTime after = run.command_times[0] + 100 * pc::kMillisecond;
        EXPECT_GT(run.tap->PeakBetween(after, after + 1500 * pc::kMillisecond), 1000);
    }
    SeekRun back;
    back.commands = {{1 * pc::kSecond, runner::PlayerCommand::kSeekForward}, {2 * pc::kSecond, runner::PlayerCommand::kSeekBack}};
    back.Play({song.string()}, 3 * pc::kSecond);
    ASSERT_EQ(back.report.seeks.size(), 2u);
    EXPECT_NEAR(back.report.seeks[1], 2.0, 0.05);  // 12 s at the second command, less 10
}

TEST(PlayerSeek, PastTheEndGoesToTheNextFileAndPreviousComesBack) {
    testing_support::TempDir dir;
    const auto bytes = s3m::Write(player_test::MeterSong("one", 2));
    const auto one = dir.Write("one.s3m", std::string(bytes.begin(), bytes.end()));
    const auto two = dir.Write("two.s3m", std::string(bytes.begin(), bytes.end()));
    SeekRun run;
    run.commands = {{6 * pc::kSecond, runner::PlayerCommand::kSeekForward},
                    {7 * pc::kSecond, runner::PlayerCommand::kPrevious},
                    {8 * pc::kSecond, runner::PlayerCommand::kNext},
                    {9 * pc::kSecond, runner::PlayerCommand::kStop}};
    run.Play({one.string(), two.string()}, 20 * pc::kSecond);
    // 6 s + 10 s is past the 15.36 s song: the second file instead.
    EXPECT_EQ(run.report.started, (std::vector<std::size_t>{0, 1, 0, 1}));
    EXPECT_TRUE(run.report.seeks.empty());
}

TEST(PlayerSeek, LoopingTheSongKeepsItPlaying) {
    testing_support::TempDir dir;
    const auto bytes = s3m::Write(player_test::MeterSong("loop", 1));
    const auto one = dir.Write("one.s3m", std::string(bytes.begin(), bytes.end()));
    const auto two = dir.Write("two.s3m", std::string(bytes.begin(), bytes.end()));
    testing_support::TestPc pc;
    runner::PlayerState state;
    state.loop_song = true;
    runner::PlayerSettings settings;
    settings.files = {one.string(), two.string()};
    settings.card = 2;
    settings.out = nullptr;
    settings.state = &state;
    runner::PlayerReport report;
    const auto names = runner::MapPlayerFiles(*pc.machine, settings.files);
    pc.machine->PowerOffAt(20 * pc::kSecond);
    pc.Run([&] { runner::PlayFiles(settings, names, report); });
    // Two ends of the 7.68 s song went by: the same song, its time from 15.36 s.
    EXPECT_EQ(report.started, (std::vector<std::size_t>{0}));
    EXPECT_NEAR(static_cast<double>(state.song_start) / pc::kSecond, 15.36, 0.1);
}

}  // namespace
