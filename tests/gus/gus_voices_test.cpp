// Notes on the card, through the driver's interrupt handler: pitch, the
// click-free restart, one-shot samples ending on a ramp, pan, and the
// voices that must stay silent (cuts, offsets past the end, samples that
// end at once).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "devices/gus_card.h"
#include "devices/gus_driver.h"
#include "devices/gus_upload.h"
#include "devices/gus_voices.h"
#include "pc/gf1.h"
#include "tests/gus/gf1_card.h"
#include "tests/gus/gus_fixture.h"
#include "tests/test_machine.h"

namespace {

using namespace gus_test;
using testing_support::TestPc;

constexpr double kRate = 44100.0;
// A ramp moves the 12-bit log volume by the rate's increment, 63, once per
// frame (range 0). Inside an octave the gain is linear in the mantissa,
// (256 + m) * 2^e, so one step changes it by at most 63 / 256 of itself.
// On a constant sample of output level A the biggest step a ramp can make
// between neighbouring output samples is therefore A * 63 / 256 (plus the
// rounding of the two samples); a cut or a hard restart steps by A.
double RampStepBound(double level) { return level * 63.0 / 256.0 + 2.0; }

struct Played {
    Capture out;
    std::size_t start = 0;  // the first frame of the script
    std::vector<std::uint8_t> voice_active;
    std::vector<std::uint8_t> voice_stopped;
};

// Runs `script` as the program after the card and the module are set up;
// `wait(ms)` lets the machine run.
template <typename Script>
void PlayOnCard(const std::vector<s3m::Instrument>& instruments, Played& played, Script script, std::uint8_t channels = 4) {
    TestPc pc;
    pc.machine->SetAudioSink(&played.out);
    pc.Run([&] {
        CardBasePort = 0x240;
        CardIrq = 5;
        CardDmaChannel = 3;
        ASSERT_TRUE(GusInit());
        DmaUploadEnabled = 0;
        TakeChannels();
        ModuleRecord m = LoadImage(ImageWith(instruments, channels), channels);
        ASSERT_TRUE(GusStart(&m));
        auto wait = [&](double ms) { pc.machine->AdvanceBy(static_cast<pc::VirtualTime>(ms * pc::kMillisecond)); };
        pc.machine->FlushAudio();
        played.start = played.out.Frames();
        script(m, wait);
        for (int v = 0; v < 4; ++v) {
            played.voice_active.push_back(ChannelArray[v].voiceActive);
            played.voice_stopped.push_back(static_cast<std::uint8_t>(pc.machine->gus->Voice(v).control & 1));
        }
    });
}

// Frame of the output `seconds` after the script began.
std::size_t At(const Played& p, double seconds) { return p.start + static_cast<std::size_t>(seconds * kRate); }

int MaxAbs(const Capture& c, std::size_t from, std::size_t to, bool left = true) {
    int m = 0;
    for (std::size_t i = from; i < std::min(to, c.Frames()); ++i) m = std::max(m, std::abs(left ? c.Left(i) : c.Right(i)));
    return m;
}

int MaxStep(const Capture& c, std::size_t from, std::size_t to) {
    int m = 0;
    for (std::size_t i = from + 1; i < std::min(to, c.Frames()); ++i) m = std::max(m, std::abs(c.Left(i) - c.Left(i - 1)));
    return m;
}

TEST(GusVoices, ASineLoopPlaysAtThePitchOfItsPeriod) {
    Played p;
    // One 64-byte cycle at 14317056 / 508 Hz: a 440.37 Hz tone.
    PlayOnCard({Sample(SineCycle(64), true, 0, 64)}, p, [](ModuleRecord&, auto wait) {
        SetNote(0, 1, 508, 64, 7);
        wait(1200);
    });
    int crossings = 0;
    const std::size_t from = At(p, 0.1);
    const std::size_t to = At(p, 1.1);
    for (std::size_t i = from + 1; i < to; ++i) crossings += p.out.Left(i - 1) < 0 && p.out.Left(i) >= 0;
    EXPECT_NEAR(crossings, 14317056.0 / 508 / 64, 440.37 * 0.01);
}

TEST(GusVoices, ARestartRampsDownAndUpWithoutAStep) {
    Played p;
    PlayOnCard({Sample(Constant(256, 228), true, 0, 256)}, p, [](ModuleRecord&, auto wait) {
        SetNote(0, 1, 325, 64, 7);
        wait(100);
        SetNote(0, 1, 325, 64, 7);  // the same note again on the sounding voice
        wait(100);
    });
    const int level = MaxAbs(p.out, At(p, 0.05), At(p, 0.1));
    ASSERT_GT(level, 4000);
    EXPECT_LE(MaxStep(p.out, p.start, p.out.Frames()), RampStepBound(level));
    // It did go down to silence between the notes, and came back.
    EXPECT_LT(*std::min_element(p.out.data.begin() + 2 * At(p, 0.1), p.out.data.begin() + 2 * At(p, 0.13)), level / 16);
    EXPECT_EQ(MaxAbs(p.out, At(p, 0.17), At(p, 0.2)), level);
}

TEST(GusVoices, AOneShotEndsOnARampAndStops) {
    Played p;
    // 3000 bytes at about one byte per frame: 68 ms, the ramp over its last 128.
    PlayOnCard({Sample(Constant(3000, 228))}, p, [](ModuleRecord&, auto wait) {
        SetNote(0, 1, 325, 64, 7);
        wait(150);
    });
    const int level = MaxAbs(p.out, At(p, 0.02), At(p, 0.04));
    ASSERT_GT(level, 4000);
    EXPECT_LE(MaxStep(p.out, p.start, p.out.Frames()), RampStepBound(level));
    EXPECT_EQ(MaxAbs(p.out, At(p, 0.1), p.out.Frames()), 0);
    EXPECT_EQ(MaxAbs(p.out, At(p, 0.1), p.out.Frames(), false), 0);
    EXPECT_EQ(p.voice_active[0], 0);
    EXPECT_EQ(p.voice_stopped[0], 1);
}

TEST(GusVoices, AOneShotPlaysItsLastBytesOnTheEndRamp) {
    Played p;
    // The last 128 bytes alternate between +100 and -100 at about one byte
    // per frame: the ramp down plays them, so the output keeps changing
    // sign while it fades (a voice stopped at its early end would hold one
    // byte and fade on one side only).
    std::vector<std::uint8_t> data = Constant(3000, 228);
    for (std::size_t i = 3000 - 128; i < 3000; ++i) data[i] = static_cast<std::uint8_t>(i % 2 ? 228 : 28);
    PlayOnCard({Sample(data)}, p, [](ModuleRecord&, auto wait) {
        SetNote(0, 1, 325, 64, 7);
        wait(150);
    });
    std::size_t tail = p.start;
    while (tail < p.out.Frames() && p.out.Left(tail) >= 0) ++tail;
    ASSERT_LT(tail, p.out.Frames());
    int sign_changes = 0;
    for (std::size_t i = tail + 1; i < p.out.Frames(); ++i)
        sign_changes += (p.out.Left(i) < 0) != (p.out.Left(i - 1) < 0) && p.out.Left(i) != 0;
    EXPECT_GT(sign_changes, 20);
    EXPECT_EQ(MaxAbs(p.out, At(p, 0.1), p.out.Frames()), 0);
    EXPECT_EQ(p.voice_stopped[0], 1);
}

TEST(GusVoices, AVolumeChangeWaitsWhileTheEndRampRuns) {
    // A volume slide's tick that lands inside the ramp of an ending sample,
    // down or up: the ramp still ends on its interrupt, which stops the
    // voice, and nothing is left sounding.
    for (const int volume : {20, 64}) {
        Played p;
        PlayOnCard({Sample(Constant(3000, 228))}, p, [volume](ModuleRecord& m, auto wait) {
            SetNote(0, 1, 325, 48, 7);
            for (int k = 0; k < 4000 && !(ChannelArray[0].updateFlags & UpdVoiceEnded); ++k) wait(0.05);
            ASSERT_TRUE(ChannelArray[0].updateFlags & UpdVoiceEnded);
            {
                InterruptGuard cli;
                ChannelArray[0].outVolume = static_cast<std::uint8_t>(volume);
                ChannelArray[0].updateFlags = static_cast<std::uint8_t>(ChannelArray[0].updateFlags | UpdVolume);
                GusUpdateVoices(&m);
            }
            wait(100);
            EXPECT_EQ(ChannelArray[0].updateFlags, 0);
        });
        EXPECT_EQ(MaxAbs(p.out, At(p, 0.12), p.out.Frames()), 0) << volume;
        EXPECT_EQ(p.voice_stopped[0], 1) << volume;
        EXPECT_EQ(p.voice_active[0], 0) << volume;
    }
}

TEST(GusVoices, PanPutsTheChannelLeftCentreOrRight) {
    struct Case {
        std::uint8_t pan;
        bool left;
        bool right;
    } cases[] = {{0, true, false}, {7, true, true}, {15, false, true}};
    for (const Case& c : cases) {
        Played p;
        PlayOnCard({Sample(Constant(256, 228), true, 0, 256)}, p, [&](ModuleRecord&, auto wait) {
            SetNote(0, 1, 325, 64, c.pan);
            wait(60);
        });
        const int l = MaxAbs(p.out, At(p, 0.03), At(p, 0.06), true);
        const int r = MaxAbs(p.out, At(p, 0.03), At(p, 0.06), false);
        EXPECT_EQ(l > 0, c.left) << int{c.pan};
        EXPECT_EQ(r > 0, c.right) << int{c.pan};
        if (c.left && c.right) {
            EXPECT_NEAR(l, r, l * 0.1) << "pan 7 is the middle";
        }
    }
}

TEST(GusVoices, SilentStartsStaySilent) {
    struct Case {
        const char* what;
        std::uint8_t instrument;
        std::uint16_t offset;
    } cases[] = {
        {"offset at the end of a one-shot", 1, 3000},
        {"offset past the end", 1, 40000},
        {"offset into the last bytes", 1, 2990},  // starts past its early end: ramps down at once
        {"looping, offset past the loop", 2, 1000},
        {"instrument not there", 7, 0},
        {"a sample that ends at once", 3, 0},  // 100 bytes: its early end is its start
    };
    for (const Case& c : cases) {
        Played p;
        PlayOnCard({Sample(Constant(3000, 228)), Sample(Constant(256, 228), true, 0, 256), Sample(Constant(100, 228)),
                    Sample(Constant(20000, 250))},
                   p, [&](ModuleRecord&, auto wait) {
                       SetNote(0, c.instrument, 325, 64, 7, c.offset);
                       wait(200);
                   });
        if (c.instrument == 2) {
            EXPECT_GT(MaxAbs(p.out, At(p, 0.1), At(p, 0.2)), 4000) << c.what;
            continue;
        }
        // Everything else is silent well before the end, whatever lies
        // after it in card memory (the 20000-byte sample).
        EXPECT_EQ(MaxAbs(p.out, At(p, 0.05), p.out.Frames()), 0) << c.what;
        EXPECT_EQ(p.voice_stopped[0], 1) << c.what;
        EXPECT_EQ(p.voice_active[0], 0) << c.what;
    }
}

TEST(GusVoices, ACutRampsDownAndLeavesTheVoiceStopped) {
    Played p;
    PlayOnCard({Sample(Constant(256, 228), true, 0, 256)}, p, [](ModuleRecord&, auto wait) {
        SetNote(0, 1, 325, 64, 7);
        wait(50);
        {
            InterruptGuard cli;
            ChannelArray[0].instrument = 255;
            ChannelArray[0].updateFlags = static_cast<std::uint8_t>(ChannelArray[0].updateFlags | UpdRestart);
        }
        wait(50);
    });
    const int level = MaxAbs(p.out, At(p, 0.02), At(p, 0.05));
    EXPECT_LE(MaxStep(p.out, p.start, p.out.Frames()), RampStepBound(level));
    EXPECT_EQ(MaxAbs(p.out, At(p, 0.08), p.out.Frames()), 0);
    EXPECT_EQ(p.voice_active[0], 0);
    EXPECT_EQ(p.voice_stopped[0], 1);
}

TEST(GusVoices, StopSilencesEveryVoiceAtOnceAndNoTickFollows) {
    Played p;
    std::uint16_t ticks_after = 0;
    PlayOnCard({Sample(Constant(256, 228), true, 0, 256)}, p, [&](ModuleRecord&, auto wait) {
        SetNote(0, 1, 325, 64, 0);
        SetNote(1, 1, 325, 64, 15);
        wait(50);
        GusStop();
        SetNote(2, 1, 325, 64, 7);  // would start on the next tick, if there were one
        wait(100);
        ticks_after = static_cast<std::uint16_t>(ChannelArray[2].voiceActive);
    });
    EXPECT_EQ(ticks_after, 0);
    for (int v = 0; v < 3; ++v) EXPECT_EQ(p.voice_stopped[static_cast<std::size_t>(v)], 1) << v;
    EXPECT_EQ(MaxAbs(p.out, At(p, 0.052), p.out.Frames()), 0);
    EXPECT_EQ(MaxAbs(p.out, At(p, 0.052), p.out.Frames(), false), 0);
}

TEST(GusVoices, ChannelsBeyondFourteenRunTheCardSlower) {
    struct Case {
        std::uint8_t channels;
        int rate;
    } cases[] = {{4, 44100}, {16, 38587}, {32, 19293}};
    for (const Case& c : cases) {
        TestPc pc;
        pc.Run([&] {
            CardBasePort = 0x240;
            CardIrq = 5;
            ASSERT_TRUE(GusInit());
            DmaUploadEnabled = 0;
            TakeChannels();
            ModuleRecord m = LoadImage(ImageWith({Sample(Ramp(100))}, c.channels), c.channels);
            ASSERT_TRUE(GusStart(&m));
        });
        EXPECT_EQ(pc.machine->gus->OutputRate(), c.rate);
        EXPECT_EQ(GusOutputRate, c.rate);
    }
}

}  // namespace
