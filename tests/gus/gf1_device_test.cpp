// The GF1 as a driver sees it through its ports: voices walking DRAM,
// loops and ends, volume ramps and their interrupts, the interrupt source
// register, the timers, DRAM access and DMA upload, and what reaches the
// audio output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/gus/gf1_card.h"

namespace {

using gus_test::Capture;
using gus_test::Gf1Card;

constexpr int kIrq = 5;  // the default ULTRASND's GF1 IRQ
constexpr std::uint16_t kBase = Gf1Card::kBase;

// Runs exactly `n` more output frames at 14 voices (frame k falls at k / 44100 s).
void RunExactly(Gf1Card& card, std::int64_t n) {
    pc::Machine& m = card.Machine();
    const std::int64_t done = pc::ClocksAt(m.Now(), 44100) + 1;
    m.AdvanceTo(pc::Gf1::EdgeTime(done - 1 + n, 44100));
    m.FlushAudio();
}

bool IrqRequested(Gf1Card& card) { return (card.Machine().pic.Requests() & (1u << kIrq)) != 0; }

// A voice at `position` (bytes), loop start and end, control and volume
// control as given; the ramp stays stopped unless the volume control says otherwise.
void SetUpVoice(Gf1Card& card, int v, std::uint32_t start, std::uint32_t end, std::uint32_t position, std::uint16_t frequency,
                std::uint8_t volume_control) {
    card.Voice(v);
    card.Write8(0x00, 3);
    card.Write16(0x01, frequency);
    card.Address(0x02, start);
    card.Address(0x04, end);
    card.Address(0x0A, position);
    card.Write8(0x0D, volume_control);
}

TEST(Gf1Voice, WalksDramByItsFrequencyControl) {
    struct Case {
        std::uint16_t frequency;
        std::uint32_t step;  // in 1/512 byte
    } cases[] = {{0x0400, 512}, {0x0200, 256}, {0x00C2, 97}, {0x1000, 2048}, {0x0001, 0}};
    for (const Case& c : cases) {
        Gf1Card card;
        card.Start();
        SetUpVoice(card, 2, 0x1000, 0x80000, 0x1000, c.frequency, 3);
        card.Write8(0x00, 0);  // run, no loop
        RunExactly(card, 700);
        EXPECT_EQ(card.Card().Voice(2).position, (0x1000u << 9) + 700 * c.step) << c.frequency;
    }
}

TEST(Gf1Voice, LoopsCarryTheOvershootAndStopsParkAtTheEnd) {
    struct Case {
        const char* what;
        std::uint8_t control;
        std::uint8_t volume_control;
        std::uint32_t position_after;  // bytes, after 6 frames of 4 bytes from 190
        bool stopped;
        bool irq;
    } cases[] = {
        {"loop", 0x08, 0x03, 114, false, false},          // 190 + 24 = 214 -> 114
        {"loop with IRQ", 0x28, 0x03, 114, false, true},  //
        {"stop at end", 0x20, 0x03, 200, true, true},     // parked at the end
        {"roll-over", 0x20, 0x07, 214, false, true},      // plays on
        {"stop, no IRQ", 0x00, 0x03, 200, true, false},
    };
    for (const Case& c : cases) {
        Gf1Card card;
        card.Start();
        SetUpVoice(card, 1, 100, 200, 190, 0x1000, c.volume_control);
        card.Write8(0x00, c.control);
        RunExactly(card, 6);
        const pc::Gf1Voice& v = card.Card().Voice(1);
        EXPECT_EQ(v.position, c.position_after << 9) << c.what;
        EXPECT_EQ((v.control & 1) != 0, c.stopped) << c.what;
        EXPECT_EQ(v.wavePending, c.irq) << c.what;
        EXPECT_EQ(IrqRequested(card), c.irq) << c.what;
    }
}

TEST(Gf1Voice, TheEndTestReadsTheRollOverBitOnEveryFrame) {
    // The boundary test is made on every update of a running voice, with the
    // bits as they are then: a voice that rolled over past its end plays on
    // only while the bit stays set; a ramp written without it stops the
    // voice on the next frame, parked at its end.
    for (const bool keep : {true, false}) {
        Gf1Card card;
        card.Start();
        SetUpVoice(card, 1, 100, 200, 190, 0x1000, 0x07);
        card.Write8(0x00, 0x20);
        RunExactly(card, 4);  // 190 + 16 = 206: past the end, playing on
        ASSERT_EQ(card.Card().Voice(1).position, 206u << 9);
        card.Write8(0x00, 0);  // as a driver does at the end: no loop, no IRQ
        card.Write8(0x0D, keep ? 0x07 : 0x03);
        RunExactly(card, 2);
        const pc::Gf1Voice& v = card.Card().Voice(1);
        EXPECT_EQ(v.position, (keep ? 214u : 200u) << 9) << keep;
        EXPECT_EQ(v.control & 1, keep ? 0 : 1) << keep;
    }
}

TEST(Gf1Voice, SixteenBitVoicesAddressWordsInsideTheirBank) {
    Gf1Card card;
    card.Start();
    // Word address 0x48000 is byte 0x50000: bank 1, offset doubled.
    card.Poke(0x50000, 0x00);
    card.Poke(0x50001, 0x40);  // +16384
    card.Poke(0x50002, 0x00);
    card.Poke(0x50003, 0x40);
    SetUpVoice(card, 0, 0x48000, 0x48100, 0x48000, 0x0000, 3);
    card.Write16(0x09, 0xF00 << 4);
    card.Write8(0x0C, 0);
    Capture out;
    card.Machine().SetAudioSink(&out);
    card.Write8(0x00, 0x04);
    RunExactly(card, 8);
    ASSERT_GT(out.Frames(), 4u);
    // 16384 at volume 0xF00 (a gain of one half), full left.
    EXPECT_EQ(out.Left(out.Frames() - 1), 8192);
    EXPECT_EQ(out.Right(out.Frames() - 1), 0);
}

TEST(Gf1Ramp, EndsOnItsFrameAndRaisesItsInterrupt) {
    Gf1Card card;
    card.Start();
    card.Voice(4);
    card.Write8(0x06, 0x3F);  // 63 units every frame
    card.Write8(0x07, 0x10);
    card.Write8(0x08, 0x80);
    card.Write16(0x09, 0x100 << 4);
    card.Write8(0x0D, 0x20);  // up, with IRQ: 0x700 / 63 -> 29 steps
    RunExactly(card, 28);
    EXPECT_FALSE(card.Card().Voice(4).rampPending);
    EXPECT_FALSE(IrqRequested(card));
    EXPECT_EQ(card.Card().Voice(4).volume, 0x100 + 28 * 63);
    RunExactly(card, 1);
    EXPECT_TRUE(card.Card().Voice(4).rampPending);
    EXPECT_TRUE(IrqRequested(card));
    EXPECT_EQ(card.Card().Voice(4).volume, 0x800);
    EXPECT_EQ(card.Read8(0x8D) & 0x81, 0x81);  // stopped, IRQ pending

    // Down to the ramp start at the slowest range (R = 3: one step per 512 frames).
    card.Write8(0x06, 0xC1);
    card.Write8(0x0D, 0x40);
    RunExactly(card, 512 * 3);
    EXPECT_EQ(card.Card().Voice(4).volume, 0x800 - 3);
}

TEST(Gf1Ramp, ARampAlreadyAtItsEndEndsAtOnce) {
    struct Case {
        const char* what;
        std::uint16_t volume;
        std::uint8_t control;  // with b5
        bool at_once;
    } cases[] = {
        {"down, silent voice", 0x000, 0x60, true},  // below the ramp start 0x040
        {"down, at the start", 0x040, 0x60, true},
        {"up, at the end", 0x800, 0x20, true},
        {"up, past the end", 0xF00, 0x20, true},
        {"up, below the end", 0x7FF, 0x20, false},
        {"down, above the start", 0x041, 0x60, false},
    };
    for (const Case& c : cases) {
        Gf1Card card;
        card.Start();
        card.Voice(0);
        card.Write8(0x06, 0x01);
        card.Write8(0x07, 0x04);
        card.Write8(0x08, 0x80);
        card.Write16(0x09, static_cast<std::uint16_t>(c.volume << 4));
        card.Write8(0x0D, c.control);
        EXPECT_EQ(card.Card().Voice(0).rampPending, c.at_once) << c.what;
        EXPECT_EQ(IrqRequested(card), c.at_once) << c.what;
        EXPECT_EQ(card.Card().Voice(0).volume, c.volume) << c.what;  // the volume stays where it was
    }
}

TEST(Gf1Irq, SourceRegisterReportsVoicesInTurnAndAcknowledges) {
    Gf1Card card;
    card.Start();
    for (int v : {5, 3}) {  // ramps that end at once
        card.Voice(v);
        card.Write8(0x08, 0x10);
        card.Write16(0x09, 0x800 << 4);
        card.Write8(0x0D, 0x20);
    }
    // Voice 3 also passes its end address.
    SetUpVoice(card, 3, 0, 10, 10, 0x0400, 0x03);
    card.Voice(3);
    card.Write8(0x00, 0x20);
    RunExactly(card, 2);
    EXPECT_EQ(card.Status() & 0x60, 0x60);
    EXPECT_EQ(card.Read8(0x8F), 0x23);  // voice 3: wave (b7 = 0) and ramp (b6 = 0)
    card.Voice(3);
    card.Write8(0x00, 0x00);  // no further wave IRQ from it
    EXPECT_EQ(card.Read8(0x8F), 0xA5);  // voice 5: ramp only
    EXPECT_EQ(card.Read8(0x8F), 0xE0);  // nothing left
    EXPECT_EQ(card.Status() & 0x60, 0);
}

TEST(Gf1Timer, PeriodsFollowTheCountWrittenBeforeEachRearm) {
    Gf1Card card;
    card.Start();
    pc::Machine& m = card.Machine();
    card.Write8(0x46, 6);  // 250 units: 20 ms
    card.Write8(0x45, 4);
    m.Out8(kBase + 0x008, 4);
    m.Out8(kBase + 0x009, 1);
    const pc::VirtualTime start = m.Now();
    m.AdvanceTo(start + 20 * pc::kMillisecond - 1);
    EXPECT_FALSE(IrqRequested(card));  // no port access here: exact
    m.AdvanceTo(start + 20 * pc::kMillisecond);
    EXPECT_TRUE(IrqRequested(card));
    EXPECT_EQ(card.Status() & 0x04, 0x04);
    EXPECT_EQ(m.In8(kBase + 0x008) & 0xC0, 0xC0);

    // Acknowledge as the driver does; the next period (122 units) counts
    // from the end of the last one, not from the acknowledge.
    m.AdvanceBy(300 * pc::kMicrosecond);
    card.Write8(0x45, 0x80);
    EXPECT_EQ(card.Status() & 0x04, 0);
    card.Write8(0x46, 134);
    card.Write8(0x45, 4);
    m.pic.Acknowledge(kIrq);
    const pc::VirtualTime next = start + 20 * pc::kMillisecond + 122 * 80 * pc::kMicrosecond;
    m.AdvanceTo(next - 2 * pc::kMicrosecond);  // the status read takes its own cycle
    EXPECT_EQ(card.Status() & 0x04, 0);
    m.AdvanceTo(next);
    EXPECT_EQ(card.Status() & 0x04, 0x04);

    // Timer 2 counts in 320 us units.
    card.Write8(0x47, 0xFE);
    card.Write8(0x45, 0x08);
    m.Out8(kBase + 0x009, 2);
    const pc::VirtualTime start2 = m.Now();
    m.AdvanceTo(start2 + 640 * pc::kMicrosecond - 2 * pc::kMicrosecond);
    EXPECT_EQ(card.Status() & 0x08, 0);
    m.AdvanceTo(start2 + 640 * pc::kMicrosecond);
    EXPECT_EQ(card.Status() & 0x08, 0x08);
}

TEST(Gf1Reset, HoldingTheResetStopsVoicesTimersAndInterrupts) {
    Gf1Card card;
    card.Start();
    card.Write8(0x46, 0);
    card.Write8(0x45, 4);
    card.Machine().Out8(kBase + 0x008, 4);
    card.Machine().Out8(kBase + 0x009, 1);
    SetUpVoice(card, 0, 0, 100, 0, 0x400, 3);
    card.Write8(0x00, 0x08);
    card.Write8(0x4C, 0);
    card.Machine().AdvanceBy(50 * pc::kMillisecond);
    EXPECT_EQ(card.Status(), 0);
    EXPECT_EQ(card.Card().Voice(0).control & 1, 1);
    EXPECT_FALSE(IrqRequested(card));
}

TEST(Gf1Dram, SizeFollowsTheFittedMemory) {
    for (std::uint32_t kb : {256u, 512u, 768u, 1024u}) {
        Gf1Card card(kb);
        for (std::uint32_t bank = 0; bank < 4; ++bank) {
            card.Poke(bank * 0x40000, 0xCC);
            EXPECT_EQ(card.Peek(bank * 0x40000) == 0xCC, bank * 256 < kb) << kb << " KB, bank " << bank;
        }
    }
}

TEST(Gf1Output, RateFollowsTheVoicesAndTheDacHoldsFramesAt44100) {
    struct Case {
        int voices;
        int rate;
    } cases[] = {{14, 44100}, {15, 41160}, {16, 38587}, {20, 30870}, {28, 22050}, {32, 19293}};
    for (const Case& c : cases) {
        Gf1Card card;
        Capture out;
        card.Machine().SetAudioSink(&out);
        card.Start(c.voices);
        EXPECT_EQ(card.Card().OutputRate(), c.rate);
        EXPECT_EQ(card.Read8(0x8E), 0xC0 | (c.voices - 1));
        const std::size_t before = out.Frames();
        card.Machine().AdvanceBy(pc::kSecond);
        card.Machine().FlushAudio();
        EXPECT_EQ(out.rate, 44100);
        EXPECT_NEAR(static_cast<double>(out.Frames() - before), 44100.0, 1.0) << c.voices;
    }
}

TEST(Gf1Output, PanPutsTheVoiceLeftCentreOrRight) {
    struct Case {
        std::uint8_t pan;
        bool left;
        bool right;
    } cases[] = {{0, true, false}, {7, true, true}, {15, false, true}};
    for (const Case& c : cases) {
        Gf1Card card;
        Capture out;
        card.Machine().SetAudioSink(&out);
        card.Start();
        for (std::uint32_t a = 0x100; a < 0x180; ++a) card.Poke(a, 0x40);
        SetUpVoice(card, 0, 0x100, 0x140, 0x100, 0x400, 3);
        card.Write16(0x09, 0xF00 << 4);
        card.Write8(0x0C, c.pan);
        card.Write8(0x00, 0x08);
        RunExactly(card, 100);
        const int l = out.Left(out.Frames() - 1);
        const int r = out.Right(out.Frames() - 1);
        EXPECT_EQ(l > 0, c.left) << int{c.pan};
        EXPECT_EQ(r > 0, c.right) << int{c.pan};
        if (c.left && c.right) {
            EXPECT_NEAR(l, r, l * 0.1);  // the middle of 16 positions
        }
    }
}

// A render in one run (a stretch of quiet frames mixed in one pass) gives
// the frames that rendering them one at a time gives, for steps around the
// sixteen-byte reach of four frames (4.3 samples a frame) and for a voice
// at the very end of the card's memory.
TEST(Gf1Output, OneLongRunEqualsFrameByFrame) {
    struct Case {
        std::uint16_t frequency;  // step = frequency / 2 in 1/512 byte
        std::uint32_t start;
    } cases[] = {{0x00C2, 0x1000}, {0x0400, 0x1000}, {0x0800, 0x1000}, {0x1150, 0x1000}, {0x1160, 0x1000},
                 {0x2000, 0x1000}, {0x0400, 0xFFE00}, {0x1150, 0xFFE00}, {0x0200, 0xFFF00}};
    for (const Case& c : cases) {
        Capture outs[2];
        for (int by_frame = 0; by_frame < 2; ++by_frame) {
            Gf1Card card;
            card.Machine().SetAudioSink(&outs[by_frame]);
            card.Start();
            for (std::uint32_t a = c.start; a < std::min(c.start + 0x200, 0x100000u); ++a) card.Poke(a, static_cast<std::uint8_t>(a * 37 + (a >> 3)));
            SetUpVoice(card, 0, c.start, std::min(c.start + 0x1FF, 0xFFFFFu), c.start, c.frequency, 3);
            card.Write16(0x09, 0xE80 << 4);
            card.Write8(0x0C, 4);
            card.Write8(0x00, 0x08);  // run, looping
            if (by_frame) {
                for (int f = 0; f < 600; ++f) RunExactly(card, 1);
            } else {
                RunExactly(card, 600);
            }
        }
        EXPECT_EQ(outs[0].data, outs[1].data) << std::hex << c.frequency << " at " << c.start;
        EXPECT_GT(outs[0].Frames(), 590u);
    }
}

TEST(Gf1Dma, UploadFlipsTheTopBitAndRaisesTerminalCount) {
    Gf1Card card;
    card.Start();
    pc::Machine& m = card.Machine();
    // Channel 3 (the default ULTRASND's): 256 bytes from physical 0x30000.
    for (std::uint32_t i = 0; i < 256; ++i) m.memory.Write8(0x30000 + i, static_cast<std::uint8_t>(i));
    m.Out8(0x0A, 4 + 3);
    m.Out8(0x0C, 0);
    m.Out8(0x0B, 0x48 + 3);
    m.Out8(0x06, 0x00);
    m.Out8(0x06, 0x00);
    m.Out8(0x07, 0xFF);
    m.Out8(0x07, 0x00);
    m.Out8(0x82, 0x03);
    m.Out8(0x0A, 3);
    if (m.dma->Masked(3)) GTEST_SKIP() << "the 8237 is not on this build yet";
    card.Write16(0x42, 0x1000 >> 4);
    card.Write8(0x41, 0xA1);
    m.AdvanceBy(10 * pc::kMillisecond);
    EXPECT_EQ(card.Status() & 0x80, 0x80);
    EXPECT_TRUE(IrqRequested(card));
    EXPECT_EQ(card.Read8(0x41) & 0x40, 0x40);
    EXPECT_EQ(card.Read8(0x41) & 0x40, 0);  // acknowledged by the read
    for (std::uint32_t i = 0; i < 256; i += 51) EXPECT_EQ(card.Peek(0x1000 + i), (i ^ 0x80) & 0xFF) << i;
}

}  // namespace
