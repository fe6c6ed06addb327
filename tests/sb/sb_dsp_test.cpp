// The DSP as the driver meets it: reset, version, commands, block timing and output.
#include <gtest/gtest.h>

#include <vector>

#include "pc/dma8237.h"
#include "pc/sb_dsp.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TestPc;

// DSP ports are offsets from kBase: +6 reset, +0xA read data, +0xC command write and write status,
// +0xE read status.
constexpr std::uint16_t kBase = 0x220;
constexpr int kIrq = 7;

// Keeps the last rate and appends each frame as one sample, ignoring the channel count.
struct CollectingSink : pc::AudioSink {
    std::vector<std::int16_t> samples;
    int rate = 0;
    void Write(int rate_hz, int, const std::int16_t* s, std::size_t frames) override {
        rate = rate_hz;
        samples.insert(samples.end(), s, s + frames);
    }
};

TestPc MachineWithType(std::uint8_t type) {
    pc::MachineConfig c = TestPc::Defaults();
    c.sb.type = type;
    return TestPc(std::move(c));
}

// Pulsing the reset port 1 then 0 and waiting kResetDelay must leave 0xAA to read.
void ResetDsp(pc::Machine& m) {
    m.Out8(kBase + 6, 1);
    m.Out8(kBase + 6, 0);
    m.AdvanceBy(pc::SbDsp::kResetDelay);
    ASSERT_EQ(m.In8(kBase + 0xA), 0xAA);
}

// Writes each byte to the command port without polling the write status.
void Dsp(pc::Machine& m, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) m.Out8(kBase + 0xC, b);
}

// Channel 1, single cycle, memory to device, `length` bytes at 0x30000.
void ProgramDma(pc::Machine& m, std::uint16_t length) {
    m.Out8(0x0A, 5);
    m.Out8(0x0C, 0);
    m.Out8(0x0B, 0x49);
    m.Out8(0x02, 0);
    m.Out8(0x02, 0);
    m.Out8(0x03, static_cast<std::uint8_t>(length - 1));
    m.Out8(0x03, static_cast<std::uint8_t>((length - 1) >> 8));
    m.Out8(0x83, 0x03);
    m.Out8(0x0A, 1);
}

// Bit kIrq of the PIC request register.
bool IrqRequested(pc::Machine& m) { return (m.pic.Requests() >> kIrq) & 1; }

TEST(SbDsp, ResetAnswersAaAfterTwentyMicrosecondsWithTheSpeakerOff) {
    TestPc pc;
    pc::Machine& m = *pc.machine;
    Dsp(m, {0xD1});
    // 0xD1 turns the speaker on so the reset can be seen turning it off.
    EXPECT_TRUE(m.sb->SpeakerOn());
    m.Out8(kBase + 6, 1);
    m.Out8(kBase + 6, 0);
    const pc::VirtualTime released = m.Now();
    EXPECT_EQ(m.In8(kBase + 0xE) & 0x80, 0);  // nothing yet
    m.AdvanceTo(released + pc::SbDsp::kResetDelay - 2 * pc::kMicrosecond);  // the read itself takes 1 us
    EXPECT_EQ(m.In8(kBase + 0xE) & 0x80, 0);
    m.AdvanceTo(released + pc::SbDsp::kResetDelay + 1);
    EXPECT_EQ(m.In8(kBase + 0xE) & 0x80, 0x80);
    EXPECT_EQ(m.In8(kBase + 0xA), 0xAA);
    // Reading 0xAA clears the data-available bit.
    EXPECT_EQ(m.In8(kBase + 0xE) & 0x80, 0);
    EXPECT_FALSE(m.sb->SpeakerOn());
    EXPECT_EQ(m.In8(kBase + 0xC) & 0x80, 0);  // ready for commands
}

TEST(SbDsp, VersionFollowsTheCardTypeAndOldDspsRefuseHighSpeed) {
    struct Case {
        std::uint8_t type;
        std::uint16_t version;
        bool high_speed;
    };
    for (const Case c : {Case{1, 0x0105, false}, Case{2, 0x0200, false}, Case{3, 0x0201, true}, Case{4, 0x0302, true},
                         Case{5, 0x0302, true}, Case{6, 0x0405, true}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        TestPc pc = MachineWithType(c.type);
        pc::Machine& m = *pc.machine;
        ResetDsp(m);
        Dsp(m, {0xE1});
        EXPECT_EQ(m.In8(kBase + 0xA), c.version >> 8);
        EXPECT_EQ(m.In8(kBase + 0xA), c.version & 0xFF);
        ProgramDma(m, 16);
        // 0x40 233 sets the time constant, 0x48 15 0 a 16-byte block, and 0x91 starts high-speed
        // output, which the two oldest types ignore.
        Dsp(m, {0x40, 233, 0x48, 15, 0, 0x91});
        EXPECT_EQ(m.sb->Playing(), c.high_speed);
        // In high-speed mode the DSP takes no byte until the block is over.
        EXPECT_EQ((m.In8(kBase + 0xC) & 0x80) != 0, c.high_speed);
    }
}

TEST(SbDsp, BlockEndsOnePeriodAfterItsLastByteWithAnIrqAcknowledgedByTheReadStatus) {
    TestPc pc;
    pc::Machine& m = *pc.machine;
    ResetDsp(m);
    ProgramDma(m, 10);
    // Time constant 156 gives 256 - 156 = 100 us a sample; 0x14 with count 9, high byte 0 below,
    // plays 10 bytes.
    Dsp(m, {0x40, 156, 0x14, 9});  // 100 us per sample
    m.Out8(kBase + 0xC, 0);
    const pc::VirtualTime start = m.Now();
    EXPECT_TRUE(m.sb->Playing());
    m.AdvanceTo(start + 1000 * pc::kMicrosecond - 1);
    EXPECT_FALSE(IrqRequested(m));
    m.FlushAudio();
    EXPECT_EQ(m.dma->BytesLeft(1), 0u);  // the last byte went at 900 us
    m.AdvanceTo(start + 1000 * pc::kMicrosecond);
    EXPECT_TRUE(IrqRequested(m));
    EXPECT_FALSE(m.sb->Playing());
    EXPECT_EQ(m.sb->BlocksDone(), 1u);
    // Reading the read-status port acknowledges the DSP interrupt.
    m.In8(kBase + 0xE);
    EXPECT_TRUE(IrqRequested(m));  // the edge stays latched in the PIC until the CPU takes it
    EXPECT_FALSE(m.sb->Playing());
}

TEST(SbDsp, DacHoldsTheLastByteBetweenBlocksAndHighSpeedUsesTheStoredSize) {
    TestPc pc;
    pc::Machine& m = *pc.machine;
    CollectingSink sink;
    m.SetAudioSink(&sink);
    // Bytes 130 to 137 at 0x30000, where ProgramDma points the channel.
    for (std::uint32_t i = 0; i < 8; ++i) m.memory.Write8(0x30000 + i, static_cast<std::uint8_t>(130 + i));
    ResetDsp(m);
    Dsp(m, {0xD1});
    ProgramDma(m, 4);
    // 0x40 comes between 0x48 and 0x91: the block is still the 0x48 size.
    Dsp(m, {0x48, 3, 0, 0x40, 156, 0x91});
    const pc::VirtualTime start = m.Now();
    m.AdvanceTo(start + 700 * pc::kMicrosecond);
    m.FlushAudio();
    EXPECT_EQ(sink.rate, 10000);
    ASSERT_EQ(sink.samples.size(), 7u);
    // Each byte b becomes (b - 128) * 256: the block bytes 130 to 133 give 2 to 5 times 256, then
    // the DAC holds 133 for the remaining three 100 us periods.
    const std::vector<std::int16_t> expected = {2 * 256, 3 * 256, 4 * 256, 5 * 256, 5 * 256, 5 * 256, 5 * 256};
    EXPECT_EQ(sink.samples, expected);
    EXPECT_EQ(m.sb->BlocksDone(), 1u);
    // High speed ends with its block.
    EXPECT_FALSE(m.sb->HighSpeed());
    // A reset ends the output.
    ResetDsp(m);
    const std::size_t after_reset = sink.samples.size();
    m.AdvanceBy(pc::kMillisecond);
    m.FlushAudio();
    EXPECT_EQ(sink.samples.size(), after_reset);
}

TEST(SbDsp, MaskedChannelHoldsTheBlockBack) {
    TestPc pc;
    pc::Machine& m = *pc.machine;
    ResetDsp(m);
    ProgramDma(m, 4);
    // Masked again after programming, so the DSP starts but no byte arrives.
    m.Out8(0x0A, 5);  // masked again
    Dsp(m, {0x40, 156, 0x14, 3, 0});
    m.AdvanceBy(2 * pc::kMillisecond);
    EXPECT_TRUE(m.sb->Playing());
    EXPECT_FALSE(IrqRequested(m));
    m.Out8(0x0A, 1);
    // Unmasked, the 4 bytes at 100 us each finish within the millisecond and raise the IRQ.
    m.AdvanceBy(pc::kMillisecond);
    EXPECT_FALSE(m.sb->Playing());
    EXPECT_TRUE(IrqRequested(m));
}

}  // namespace
