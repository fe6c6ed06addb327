// Time in which the card gives nothing is queued as silence, so the
// device's queue keeps its latency through a silent stretch and the card's
// sound lands where its virtual time belongs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/sdl/desktop.h"
#include "frame/host.h"
#include "tests/test_machine.h"

namespace {

TEST(SdlAudioGaps, ASilentCardIsQueuedAsSilenceUntilItSpeaks) {
    // Blocks of 20 ms pass as they are; blocks of 40 ms outlast the wait
    // for a silent card, so part of each is already queued as silence and
    // is left out: the queue still stands for the virtual time exactly.
    for (const int block_ms : {20, 40}) {
        SCOPED_TRACE(block_ms);
        testing_support::TestPc pc;
        sdl_front::Desktop desktop;
        std::string error;
        ASSERT_TRUE(desktop.Open({}, error)) << error;
        ASSERT_TRUE(desktop.Audio().IsOpen());
        // Silent for the first half second, then 22050 Hz mono.
        std::vector<std::int16_t> block(static_cast<std::size_t>(22050 * block_ms / 1000), 500);
        pc::Timer card(pc.machine->scheduler, [&](pc::VirtualTime t) {
            pc.machine->Audio()->Write(22050, 1, block.data(), block.size());
            card.Arm(t + block_ms * pc::kMillisecond);
        });
        card.Arm(pc::kSecond / 2 + block_ms * pc::kMillisecond);
        desktop.Attach(*pc.machine);
        pc.machine->PowerOffAt(1200 * pc::kMillisecond);
        pc.Run([] {
            EnableInterrupts();
            for (;;) Pause();
        });
        const auto& ledger = desktop.Audio().Ledger();
        const double rate = desktop.Audio().DeviceRate();
        const double buffer = desktop.Audio().BufferFrames() / rate;
        const double queued = static_cast<double>(ledger.gap_frames + ledger.card_frames) / rate;
        EXPECT_NEAR(queued, static_cast<double>(desktop.Audio().Covered()) / pc::kSecond, buffer);
        EXPECT_NEAR(static_cast<double>(desktop.Audio().Covered()) / pc::kSecond, 1.2, 0.03);
        // The card's first sound came at 22050 Hz: the device (SDL's dummy
        // driver takes any rate) was opened again at it, and the card's
        // output went to it as it was.
        EXPECT_EQ(rate, 22050);
        EXPECT_EQ(ledger.passed_frames, ledger.card_frames);
        // The silent half second, and at most one wait for a silent card
        // more (a block that ends after that wait starts in silence).
        EXPECT_GE(static_cast<double>(ledger.gap_frames) / rate, 0.5 - buffer);
        EXPECT_LE(static_cast<double>(ledger.gap_frames) / rate, 0.5 + (block_ms == 20 ? 0.025 : 0.7) + buffer);
        desktop.Detach();
    }
}

}  // namespace

namespace {

TEST(SdlAudioGaps, WithoutASoundDeviceTheDiskRunsSilent) {
    const std::string driver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing_support::TestPc pc;
    sdl_front::Desktop desktop;
    std::string error;
    testing::internal::CaptureStderr();
    const bool opened = desktop.Open({}, error);
    const std::string said = testing::internal::GetCapturedStderr();
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    ASSERT_TRUE(opened) << error;
    EXPECT_FALSE(desktop.Audio().IsOpen());
    EXPECT_EQ(said.rfind("tavren: no sound device (", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    std::vector<std::int16_t> block(441, 500);
    pc::Timer card(pc.machine->scheduler, [&](pc::VirtualTime t) {
        pc.machine->Audio()->Write(44100, 1, block.data(), block.size());
        card.Arm(t + 10 * pc::kMillisecond);
    });
    card.Arm(10 * pc::kMillisecond);
    desktop.Attach(*pc.machine);
    pc.machine->PowerOffAt(200 * pc::kMillisecond);
    const auto result = pc.Run([] {
        EnableInterrupts();
        for (;;) Pause();
    });
    EXPECT_EQ(result.end, runner::RunEnd::kPowerOff);
    EXPECT_EQ(desktop.Audio().Ledger().card_frames, 0u);
    desktop.Detach();
}

}  // namespace
