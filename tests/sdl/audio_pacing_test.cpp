// A minute of real time on SDL's dummy sound driver: the audio handed to
// the device covers exactly the virtual time that passed (within one device
// buffer), sound at the device's rate goes to it unresampled, and the
// virtual clock never strays 20 ms from the wall clock (trimmed to the
// device by at most 100 ppm).
#include <gtest/gtest.h>

#include <cmath>

#include "app/sdl/desktop.h"
#include "frame/host.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TestPc;

// A card that renders up to now every 5 ms: 44.1 kHz stereo, then the
// output rate of 16 GF1 voices for the second half.
class FeedingCard {
public:
    FeedingCard(pc::Machine& m, pc::VirtualTime switch_at)
        : m_(m), switch_at_(switch_at), timer_(m.scheduler, [this](pc::VirtualTime t) { Tick(t); }) {
        timer_.Arm(5 * pc::kMillisecond);
    }
    pc::VirtualTime covered = 0;

private:
    void Tick(pc::VirtualTime t) {
        const int rate = t < switch_at_ ? 44100 : 38587;
        if (rate != rate_) {
            rate_ = rate;
            rate_start_ = covered;
            made_ = 0;
        }
        const std::int64_t want = pc::ClocksAt(t - rate_start_, rate);
        const auto frames = static_cast<std::size_t>(want - made_);
        made_ = want;
        covered = t;
        block_.assign(frames * 2, 0);
        for (std::size_t i = 0; i < frames; ++i) block_[i * 2] = block_[i * 2 + 1] = static_cast<std::int16_t>((i % 64) * 256 - 8192);
        if (frames) m_.Audio()->Write(rate, 2, block_.data(), frames);
        timer_.Arm(t + 5 * pc::kMillisecond);
    }
    pc::Machine& m_;
    pc::VirtualTime switch_at_;
    pc::Timer timer_;
    int rate_ = 0;
    pc::VirtualTime rate_start_ = 0;
    std::int64_t made_ = 0;
    std::vector<std::int16_t> block_;
};

TEST(SdlAudioPacing, AMinuteOfAudioMatchesAMinuteOfVirtualAndWallTime) {
    constexpr pc::VirtualTime kRun = 60 * pc::kSecond;
    TestPc pc;
    sdl_front::Desktop desktop;
    std::string error;
    ASSERT_TRUE(desktop.Open({}, error)) << error;
    ASSERT_TRUE(desktop.Audio().IsOpen()) << "the dummy sound driver did not open";
    FeedingCard card(*pc.machine, kRun / 2);
    desktop.Attach(*pc.machine);
    pc.machine->PowerOffAt(kRun);
    const std::int64_t wall_start = sdl_front::WallPacer::WallNow();
    const auto result = pc.Run([] {
        EnableInterrupts();
        for (;;) Pause();
    });
    const std::int64_t wall = sdl_front::WallPacer::WallNow() - wall_start;
    ASSERT_EQ(result.end, runner::RunEnd::kPowerOff);

    const auto& ledger = desktop.Audio().Ledger();
    const int rate = desktop.Audio().DeviceRate();
    // Every frame queued stands for the card's time: the drift correction
    // trims the clock, not the sound.
    const auto total = static_cast<double>(ledger.card_frames + ledger.gap_frames);
    const double queued_seconds = total / rate;
    const double buffer_seconds = static_cast<double>(desktop.Audio().BufferFrames()) / rate;
    EXPECT_NEAR(queued_seconds, static_cast<double>(card.covered) / pc::kSecond, buffer_seconds)
        << ledger.card_frames << " card frames, " << ledger.gap_frames << " of silence at " << rate << " Hz";
    EXPECT_EQ(ledger.gap_frames, 0u) << "the card never fell silent";
    // The first half, at the device's own rate, went through as it was.
    if (rate == 44100) {
        EXPECT_NEAR(static_cast<double>(ledger.passed_frames) / rate, 30.0, 0.05);
    }
    EXPECT_LE(std::abs(desktop.Pacer().Trim()), sdl_front::WallPacer::kMaxTrim);

    EXPECT_NEAR(static_cast<double>(desktop.Audio().Covered()) / pc::kSecond, 60.0, 0.015);

    // Before its sleep a frame has run at most one frame ahead; after it,
    // the wall clock is within 20 ms of the virtual clock. A host shared
    // with other work may wake a frame late now and then (counted: at most
    // one frame in twenty), and one that stalls for longer than a quarter
    // of a second is given up on rather than raced after; but nothing adds
    // up: the run ends in step.
    const auto& stats = desktop.Stats();
    EXPECT_LE(stats.most_ahead, 20 * pc::kMillisecond);
    std::int64_t late = 0;
    for (std::size_t ms = 20; ms < stats.behind_ms.size(); ++ms) late += stats.behind_ms[ms];
    EXPECT_LE(late * 20, stats.frames) << late << " of " << stats.frames << " frames woke 20 ms late or more";
    EXPECT_LE(std::abs(stats.last_offset), 20 * pc::kMillisecond);
    EXPECT_LE(desktop.Pacer().Restarts(), late);
    EXPECT_NEAR(static_cast<double>(wall - desktop.Pacer().Skipped()) / pc::kSecond, 60.0, 0.03);
    desktop.Detach();
}

}  // namespace
