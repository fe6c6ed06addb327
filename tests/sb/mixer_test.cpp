// The software mixer: tables, voices and the render loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/mixer.h"
#include "devices/sb_state.h"
#include "frame/host.h"
#include "tests/test_machine.h"
#include "tools/s3m/s3m_writer.h"

namespace {

using testing_support::TestPc;

// Output samples per render and the play buffer length; the accumulator holds one 16-bit value per
// sample, so it takes kLength * 2 bytes.
constexpr std::uint32_t kLength = 64;

// Tables and accumulator as SbInit leaves them, output table for `amplification`.
void SetUpMixer(std::uint8_t amplification) {
    // MixInitTables and MixBuildOutputTable read these globals, so they are set first; 43478 is
    // the rate the restart and tempo tests derive their steps and tick lengths from.
    SbMixingRate = 43478;
    SbPlayBufferLength = kLength;
    std::uint32_t total = 0;
    // ASSERT_TRUE in a void helper returns only from SetUpMixer; the test body still runs, so a
    // table failure also shows up as later mismatches.
    ASSERT_TRUE(MixInitTables(total));
    MixAccumulator = new (HostAllocHigh(kLength * 2)) std::int16_t[kLength];
    ModuleRecord module{};
    // The amplification goes in the low seven bits with the top bit set; the cases use 0 to 127,
    // which always fit.
    module.masterVolume = static_cast<std::uint8_t>(0x80 | amplification);
    MixBuildOutputTable(&module);
}

// Copies the bytes into the high pool so the mixer reads them from emulated memory; nothing here
// frees the block.
std::uint8_t* SampleOf(std::vector<std::uint8_t> bytes) {
    std::uint8_t* at = HostAllocHigh(static_cast<std::uint32_t>(bytes.size()));
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
}

// A one-shot voice at one source byte per output sample.
MixVoice OneShot(const std::uint8_t* start, std::uint32_t length, std::uint32_t volume) {
    MixVoice v{};
    v.position = start;
    // The byte at endLimit is never mixed: a voice over n bytes sounds n - 1 samples, as the
    // five-byte case below shows with four loud samples.
    v.endLimit = start + length - 1;
    v.stepInteger = 1;
    // 65536 is 2^32 divided by a 16.16 step of 1.0, the same relation the loop test uses for
    // inverseStep.
    v.inverseStep = 65536;
    // Selects the row of MixVolumeTable for `volume`, 256 entries per row, one per source byte.
    v.volumeRow = volume * 256;
    v.sounding = 1;
    return v;
}

std::vector<std::uint8_t> Render(std::uint32_t count) {
    // 0xEE is none of the expected output bytes, so any sample MixRender leaves unwritten fails
    // the comparison.
    std::vector<std::uint8_t> out(count, 0xEE);
    MixRender(count, out.data());
    return out;
}

TEST(Mixer, VolumeTableIsScaledAndFloored) {
    TestPc pc;
    pc.Run([] {
        SetUpMixer(48);
        // Rows start on 256-byte boundaries, and entry [v * 256 + b] is floor((b - 128) * v / 64):
        // volume 1 and byte 127 give -1/64, floored to -1 rather than truncated to 0, and volume
        // 32 and byte 255 give 63.5, floored to 63.
        EXPECT_EQ(HostPtrToLinear(MixVolumeTable) % 256, 0u);
        EXPECT_EQ(MixVolumeTable[64 * 256 + 255], 127);
        EXPECT_EQ(MixVolumeTable[64 * 256 + 0], -128);
        EXPECT_EQ(MixVolumeTable[1 * 256 + 0], -2);
        EXPECT_EQ(MixVolumeTable[1 * 256 + 127], -1);
        EXPECT_EQ(MixVolumeTable[0 * 256 + 255], 0);
        EXPECT_EQ(MixVolumeTable[32 * 256 + 255], 63);
    });
}

TEST(Mixer, SilenceGivesRestValueEverywhere) {
    TestPc pc;
    pc.Run([] {
        SetUpMixer(48);
        // All 32 voices take part but none is sounding, so each sample is the rest value 128.
        MixChannelCount = 32;
        EXPECT_EQ(Render(kLength), std::vector<std::uint8_t>(kLength, 128));
    });
}

TEST(Mixer, FullVolumeVoiceThroughTheOutputTable) {
    struct Case {
        std::uint8_t amplification, byte, expected;
    };
    // At volume 64 a source byte b reaches the output table as b - 128; byte 128 is zero and gives
    // 128 at every amplification, while 255 and 0 swing further from 128 as the amplification
    // grows, up to 254 and 0 at 127.
    for (const Case c : {Case{48, 255, 175}, Case{48, 0, 79}, Case{48, 128, 128}, Case{0, 255, 143}, Case{127, 255, 254},
                         Case{127, 0, 0}}) {
        // The trace number is amplification * 1000 + byte, so 48255 names amplification 48 with
        // byte 255.
        SCOPED_TRACE(static_cast<int>(c.amplification) * 1000 + c.byte);
        TestPc pc;
        pc.Run([&] {
            SetUpMixer(c.amplification);
            MixChannelCount = 1;
            // 200 bytes outlast the 64 samples, so the voice is still inside its data when the
            // render ends.
            MixVoices[0] = OneShot(SampleOf(std::vector<std::uint8_t>(200, c.byte)), 200, 64);
            EXPECT_EQ(Render(kLength), std::vector<std::uint8_t>(kLength, c.expected));
            // endLimit - 199 is the start, so this checks the voice moved exactly one byte per
            // output sample.
            EXPECT_EQ(MixVoices[0].position, MixVoices[0].endLimit - 199 + kLength);
        });
    }
}

TEST(Mixer, OneShotEndsWhereItsDataEnds) {
    TestPc pc;
    pc.Run([] {
        SetUpMixer(48);
        MixChannelCount = 2;
        // Silent volume: still moves on and ends.
        const std::uint8_t* quiet = SampleOf(std::vector<std::uint8_t>(8, 255));
        // Eight bytes over 16 samples: the voice reaches quiet + 7 after seven samples and turns
        // off there.
        MixVoices[0] = OneShot(quiet, 8, 0);
        // Already at its end limit: off at once, nothing mixed.
        const std::uint8_t* spent = SampleOf(std::vector<std::uint8_t>(8, 255));
        MixVoices[1] = OneShot(spent, 8, 64);
        MixVoices[1].position = MixVoices[1].endLimit;
        EXPECT_EQ(Render(16), std::vector<std::uint8_t>(16, 128));
        EXPECT_EQ(MixVoices[0].sounding, 0);
        // The position stops at the end limit and does not run past it.
        EXPECT_EQ(MixVoices[0].position, quiet + 7);
        EXPECT_EQ(MixVoices[1].sounding, 0);
        // A one-shot that ends inside the render sounds up to its end.
        MixVoices[0] = OneShot(SampleOf({255, 255, 255, 255, 255}), 5, 64);
        const auto out = Render(8);
        // Five bytes give four samples of 175, the value of byte 255 at amplification 48, then the
        // rest value.
        EXPECT_EQ(out, (std::vector<std::uint8_t>{175, 175, 175, 175, 128, 128, 128, 128}));
    });
}

// A module image in emulated memory with one 8-bit sample.
ModuleRecord LoadedModule(const s3m::Instrument& instrument) {
    s3m::Module m;
    m.orders = {0};
    m.instruments = {instrument};
    m.patterns.resize(1);
    const std::vector<std::uint8_t> bytes = s3m::Write(m);
    ModuleRecord module{};
    module.image = SampleOf(bytes);
    module.imageSize = static_cast<std::uint32_t>(bytes.size());
    module.format = 1;
    module.orderCount = 1;
    module.instrumentCount = 1;
    module.patternCount = 1;
    module.channelCount = 4;
    module.globalVolume = 32;
    module.tempo = 125;
    module.masterVolume = 48;
    return module;
}

// Follows the S3M layout: the order count is the word at 0x20, the first instrument parapointer is
// the word right after the 0x60-byte header and the orders, and both it and the sample pointer at
// 0x0E count 16-byte paragraphs.
const std::uint8_t* SampleDataOf(const ModuleRecord& module) {
    const std::uint8_t* image = module.image;
    const std::uint16_t orders = static_cast<std::uint16_t>(image[0x20] | (image[0x21] << 8));
    const std::uint8_t* header = image + (image[0x60 + orders] | (image[0x61 + orders] << 8)) * 16;
    return image + (header[0x0E] | (header[0x0F] << 8)) * 16;
}

TEST(Mixer, LoopPlaysExactlyItsOwnBytes) {
    // A five-byte loop at 2..6 whose neighbours differ from every loop
    // byte: whatever the step and the position's fraction, the bytes read
    // are those of a plain 16.16 position that goes back by the loop length
    // whenever it reaches the loop end; no byte before the loop begin or at
    // the loop end is ever played once the loop runs.
    const std::vector<std::uint8_t> bytes = {20, 30, 150, 160, 170, 180, 190, 240, 250};
    constexpr std::uint32_t kBegin = 2;
    // kEnd is exclusive: the loop is bytes 2 to 6, five long.
    constexpr std::uint32_t kEnd = 7;
    struct Case {
        std::uint32_t step;  // 16.16
        std::uint32_t fraction;
    };
    // Steps run from 0.1875 (0x3000) to 4.9375 (0x4F000) bytes per sample, the last almost a whole
    // loop, with fractions from 0 to just under one byte.
    for (const Case c : {Case{0x10000, 0}, Case{0x10000, 0xFFFF}, Case{0xB333, 0}, Case{0xB333, 0xF000}, Case{0x14CCD, 0x8000},
                         Case{0x28000, 0xC000}, Case{0x4F000, 0x1234}, Case{0x3000, 0xFFFF}}) {
        SCOPED_TRACE(c.step * 100000ull + c.fraction);
        TestPc pc;
        pc.Run([&] {
            SetUpMixer(127);
            s3m::Instrument sample;
            sample.data = bytes;
            sample.loop = true;
            sample.loop_start = kBegin;
            sample.loop_end = kEnd;
            ModuleRecord module = LoadedModule(sample);
            // Global volume 64 keeps outVolume 64 at full scale, so the volume row maps each byte
            // b to b - 128.
            module.globalVolume = 64;
            std::vector<ChannelRecord> channels(kChannelCount);
            // The channel vector dies with the lambda, so ChannelArray points at it only around
            // MixUpdateVoices and is cleared just after.
            ChannelArray = channels.data();
            channels[0].instrument = 1;
            channels[0].outVolume = 64;
            // No UpdPeriod: the step is written by hand below, over whatever the restart left.
            channels[0].updateFlags = UpdRestart | UpdVolume;
            MixUpdateVoices(&module);
            ChannelArray = nullptr;
            MixVoice& v = MixVoices[0];
            // The voice keeps fractions in the high 16 bits of a 32-bit word; for the step the
            // same shift also drops the integer part, which goes to stepInteger.
            v.positionFraction = c.fraction << 16;
            v.stepInteger = c.step >> 16;
            v.stepFraction = c.step << 16;
            // 2^32 / step, for example 65536 for 0x10000.
            v.inverseStep = static_cast<std::uint32_t>((1ull << 32) / c.step);
            std::vector<std::uint8_t> expected;
            std::uint64_t at = c.fraction;  // 16.16 from the sample start
            for (std::uint32_t k = 0; k < kLength; ++k) {
                // The output table is centred at index 1024, so one full-volume voice with byte b
                // lands at 1024 + b - 128.
                expected.push_back(MixOutputTable[1024 + bytes[at >> 16] - 128]);
                // After each step a position at or past the loop end drops by the loop length
                // until back inside: with step 4.9375, 6.5 reaches 11.4375 and drops to 6.4375.
                at += c.step;
                while ((at >> 16) >= kEnd) at -= (kEnd - kBegin) << 16;
            }
            MixChannelCount = 1;
            EXPECT_EQ(Render(kLength), expected);
            // A looping voice does not end on its own.
            EXPECT_EQ(v.sounding, 1);
        });
    }
}

TEST(Mixer, RestartFoldsAnOffsetPastTheLoopEndBackIntoTheLoop) {
    TestPc pc;
    pc.Run([] {
        SetUpMixer(48);
        s3m::Instrument sample;
        // Every byte is 128, the zero level, since only the voice state is checked.
        sample.data.assign(200, 128);
        sample.loop = true;
        sample.loop_start = 100;
        sample.loop_end = 200;
        ModuleRecord module = LoadedModule(sample);
        std::vector<ChannelRecord> channels(kChannelCount);
        ChannelArray = channels.data();
        channels[0].instrument = 1;
        // An offset of 1000 bytes into a 200-byte looping sample.
        channels[0].sampleOffset = 1000;
        channels[0].outVolume = 64;
        channels[0].outPeriod = 1712;
        channels[0].updateFlags = UpdRestart | UpdVolume | UpdPeriod | UpdPanning;
        // 255 is beyond the module's single instrument, so no instrument header is found.
        channels[1].instrument = 255;
        channels[1].outVolume = 64;
        channels[1].updateFlags = UpdRestart | UpdVolume;
        // Set beforehand so the check below shows the restart turning the voice off.
        MixVoices[1].sounding = 1;
        MixUpdateVoices(&module);
        const std::uint8_t* data = SampleDataOf(module);
        const MixVoice& v = MixVoices[0];
        EXPECT_EQ(v.position, data + 100);  // 1000 - 9 * 100
        EXPECT_EQ(v.endLimit, data + 200);
        EXPECT_EQ(v.loopLength, 100u);
        EXPECT_EQ(v.volumeRow, 32u * 256);  // 64 * global 32 / 64
        // 14317056 / 1712 = 8362 Hz at 43,478 Hz: no whole byte, a fraction of 8363 * 65537 / 43478.
        EXPECT_EQ(v.stepInteger, 0u);
        // 8362 * 65537 / 43478 = 12604, under 65536, so the whole step sits in the fraction and
        // the inverse is 2^32 / 12604 = 340762.
        EXPECT_EQ(v.stepFraction, (8362u * 65537u / 43478u) << 16);
        EXPECT_EQ(v.inverseStep, static_cast<std::uint32_t>((1ull << 32) / (8362u * 65537u / 43478u)));
        EXPECT_EQ(v.sounding, 1);
        // Each handled channel has its flags cleared.
        EXPECT_EQ(channels[0].updateFlags, 0);
        // No instrument: silent, and the volume is not taken.
        EXPECT_EQ(MixVoices[1].sounding, 0);
        EXPECT_EQ(MixVoices[1].volumeRow, 0u);
        ChannelArray = nullptr;
    });
}

TEST(Mixer, LoopWhoseEndIsNotAfterItsStartPlaysOnce) {
    TestPc pc;
    pc.Run([] {
        SetUpMixer(48);
        s3m::Instrument sample;
        sample.data.assign(50, 255);
        sample.loop = true;
        sample.loop_start = 40;
        // Loop end equal to loop start: SampleViewOf turns looping off, so the sample is a 50-byte
        // one-shot.
        sample.loop_end = 40;
        ModuleRecord module = LoadedModule(sample);
        std::vector<ChannelRecord> channels(kChannelCount);
        ChannelArray = channels.data();
        channels[0].instrument = 1;
        // Offset 60 lies past the 50 bytes: the render stays at the rest value and the voice ends.
        channels[0].sampleOffset = 60;
        channels[0].outVolume = 64;
        channels[0].outPeriod = 1712;
        channels[0].updateFlags = UpdRestart | UpdVolume | UpdPeriod;
        module.globalVolume = 64;
        MixUpdateVoices(&module);
        EXPECT_EQ(MixVoices[0].loopLength, 0u);
        MixChannelCount = 1;
        EXPECT_EQ(Render(kLength), std::vector<std::uint8_t>(kLength, 128));
        EXPECT_EQ(MixVoices[0].sounding, 0);
        ChannelArray = nullptr;
    });
}

TEST(Mixer, SlowestStepKeepsItsInverseAndAZeroFrequencyKeepsTheStep) {
    TestPc pc;
    pc.Run([] {
        SetUpMixer(48);
        s3m::Instrument sample;
        sample.data.assign(100, 200);
        ModuleRecord module = LoadedModule(sample);
        std::vector<ChannelRecord> channels(kChannelCount);
        ChannelArray = channels.data();
        // 14,317,056 / 14,317,056 = 1 Hz: a step of 1/65536 byte, whose
        // inverse 2^32 is kept at 0xFFFFFFFF instead of wrapping to 0.
        channels[0].instrument = 1;
        channels[0].outVolume = 64;
        channels[0].outPeriod = 14317056;
        channels[0].updateFlags = UpdRestart | UpdVolume | UpdPeriod;
        MixUpdateVoices(&module);
        EXPECT_EQ(MixVoices[0].stepFraction, 1u << 16);
        EXPECT_EQ(MixVoices[0].inverseStep, 0xFFFFFFFFu);
        MixChannelCount = 1;
        // 64 samples move the voice only 64/65536 of a byte, so it is still sounding.
        Render(kLength);
        EXPECT_EQ(MixVoices[0].sounding, 1);
        // Period 0 gives no frequency: the step stays, a tempo change still counts.
        module.tempo = 250;
        channels[0].outPeriod = 0;
        channels[0].updateFlags = UpdPeriod | UpdTempo;
        MixUpdateVoices(&module);
        EXPECT_EQ(MixVoices[0].stepFraction, 1u << 16);
        // UpdTempo recomputes the tick length from tempo 250: 43478 * 10 / 250 / 4 = 434 samples.
        EXPECT_EQ(MixTickLength, 43478u * 10 / 250 / 4);
        ChannelArray = nullptr;
    });
}

// Runs outside a TestPc with SbMixingRate set directly; the length is rate * 10 / tempo / 4 in
// integer steps, so 43478 at 125 gives 3478 then 869, tempo 0 gives the same 869 as 125, and tempo
// 1 gives 108695.
TEST(Mixer, TickLengthFromRateAndTempo) {
    struct Case {
        std::uint16_t rate;
        std::uint8_t tempo;
        std::uint32_t length;
    };
    for (const Case c : {Case{43478, 125, 869}, Case{21739, 255, 213}, Case{3906, 255, 38}, Case{43478, 0, 869},
                         Case{43478, 1, 108695}}) {
        SbMixingRate = c.rate;
        ModuleRecord module{};
        module.tempo = c.tempo;
        MixSetTickLength(&module);
        EXPECT_EQ(MixTickLength, c.length) << c.rate << " " << int{c.tempo};
    }
}

}  // namespace
