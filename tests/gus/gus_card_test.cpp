// The UltraSound card layer: ULTRASND, probe, reset, DRAM size, the timer
// periods of a tempo, and the value forms the voices are written in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/gus_card.h"
#include "devices/gus_driver.h"
#include "devices/gus_upload.h"
#include "devices/gus_voices.h"
#include "frame/host.h"
#include "pc/gf1.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TestPc;

// The fields are the hex base port, the DMA channel, a recording field that is skipped whatever it
// holds, the GF1 IRQ and an optional MIDI IRQ. An out-of-range channel or IRQ (10, 19, 1), a
// non-hex port, an empty field or a string cut before the GF1 IRQ all fail.
TEST(GusUltrasnd, ValuesAreReadAtTheirPlacesAndCheckedForRange) {
    struct Case {
        const char* value;
        bool found;
        std::uint16_t port;
        std::uint8_t dma;
        std::uint8_t irq;
    } cases[] = {
        {"220,1,1,11,7", true, 0x220, 1, 11},
        {"240,5,5,5,5", true, 0x240, 5, 5},
        {"260,7,7,15,15", true, 0x260, 7, 15},
        {"220,1,1,11", true, 0x220, 1, 11},  // no MIDI IRQ: the GF1 IRQ ends the string
        {"220,1,1,2,7", true, 0x220, 1, 2},
        {"220,1,12,5,5", true, 0x220, 1, 5},  // the recording field is skipped whatever it holds
        {"220,10,1,5,5", false, 0, 0, 0},     // two digits: DMA 10, no such channel
        {"220,1,1,19,5", false, 0, 0, 0},     // IRQ 19
        {"220,1,1,1,5", false, 0, 0, 0},      // IRQ 1 is the keyboard's
        {"220,1", false, 0, 0, 0},            // cut short: nothing is read past the end
        {"220,1,1", false, 0, 0, 0},
        {"220,1,1,", false, 0, 0, 0},
        {"220,,1,5,5", false, 0, 0, 0},
        {"2A0,1,1,5,5", false, 0, 0, 0},
        {"22", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::uint16_t port = 0;
        std::uint8_t dma = 0;
        std::uint8_t irq = 0;
        ASSERT_EQ(GusParseUltrasnd(c.value, port, dma, irq), c.found) << c.value;
        // Outputs are only checked on success; nothing is expected of them after a failure.
        if (!c.found) continue;
        EXPECT_EQ(port, c.port) << c.value;
        EXPECT_EQ(dma, c.dma) << c.value;
        EXPECT_EQ(irq, c.irq) << c.value;
    }
}

// The variable may sit anywhere in the environment but matches only by its exact upper-case name.
// A correctly named variable with a bad DMA field still counts as not found.
TEST(GusUltrasnd, TheVariableIsFoundOnlyByItsExactNameAtTheStartOfAString) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> environment;
        bool found;
        std::uint16_t port;
    } cases[] = {
        {{{"ULTRASND", "220,1,1,11,7"}}, true, 0x220},
        {{{"PATH", "C:\\"}, {"ULTRASND", "240,5,5,5,5"}}, true, 0x240},
        {{{"ultrasnd", "220,1,1,11,7"}}, false, 0},
        {{{"XULTRASND", "220,1,1,11,7"}}, false, 0},
        {{{"ULTRASND", "220,9,1,11,7"}}, false, 0},
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        auto config = TestPc::Defaults();
        config.environment = c.environment;
        TestPc pc(config);
        bool found = false;
        pc.Run([&] {
            // Zeroed first so the check below can tell that a rejected value stores nothing in
            // these globals.
            CardBasePort = 0;
            CardDmaChannel = 0;
            CardIrq = 0;
            found = GusDetect();
        });
        EXPECT_EQ(found, c.found);
        if (found) {
            EXPECT_EQ(CardBasePort, c.port);
        } else {
            EXPECT_EQ(CardDmaChannel, 0);  // nothing is stored from a bad value
        }
    }
}

// For each fitted size, GusInit must report the whole memory, CardMemoryUsed at 32, 16 active
// voices and the card's IRQ 5 unmasked. It must also leave DRAM byte 0 at 0 and byte 1 at 0x55.
TEST(GusCard, InitProbesResetsAndSizesTheCard) {
    for (std::uint32_t kb : {256u, 512u, 768u, 1024u}) {
        auto config = TestPc::Defaults();
        config.gus.memory_kb = kb;
        TestPc pc(config);
        bool ok = false;
        pc.Run([&] {
            CardBasePort = 0x240;
            CardIrq = 5;
            CardDmaChannel = 3;
            ok = GusInit();
        });
        ASSERT_TRUE(ok);
        EXPECT_EQ(CardMemorySize, kb * 1024u);
        EXPECT_EQ(CardMemoryUsed, 32u);
        EXPECT_EQ(CardType, CardGus);
        EXPECT_EQ(pc.machine->gus->ActiveVoices(), 16);
        EXPECT_EQ(pc.machine->pic.Mask() & (1u << 5), 0u);  // the card's IRQ is unmasked
        EXPECT_EQ(pc.machine->gus->Dram()[0], 0);             // where resting voices point
        EXPECT_EQ(pc.machine->gus->Dram()[1], 0x55);          // the probe's second byte stays
    }
}

// With no card answering, init fails, the card type stays CardNone as set, and IRQ 5 stays masked
// at the interrupt controller.
TEST(GusCard, InitFailsWhenNoCardAnswers) {
    auto config = TestPc::Defaults();
    config.gus.present = false;
    TestPc pc(config);
    bool ok = true;
    pc.Run([&] {
        CardBasePort = 0x240;
        CardIrq = 5;
        CardType = CardNone;
        ok = GusInit();
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(CardType, CardNone);
    EXPECT_NE(pc.machine->pic.Mask() & (1u << 5), 0u);
}

// Any request below 14 voices, including 0, runs 14 voices at 44100 Hz. Requests from 16 to 32 run
// as asked, at the rate the GF1 gives for that count, and 33 fails.
TEST(GusCard, ResetRunsAtLeastFourteenVoicesAtTheirRate) {
    struct Case {
        std::uint16_t asked;
        bool ok;
        int voices;
        std::uint16_t rate;
    } cases[] = {{0, true, 14, 44100}, {4, true, 14, 44100}, {16, true, 16, 38587},
                 {20, true, 20, 30870}, {32, true, 32, 19293}, {33, false, 0, 0}};
    for (const Case& c : cases) {
        TestPc pc;
        bool ok = false;
        pc.Run([&] {
            CardBasePort = 0x240;
            ok = GusReset(c.asked);
        });
        EXPECT_EQ(ok, c.ok) << c.asked;
        if (!c.ok) continue;
        EXPECT_EQ(GusActiveVoices, c.voices);
        EXPECT_EQ(GusOutputRate, c.rate);
        EXPECT_EQ(pc.machine->gus->OutputRate(), c.rate);
    }
}

// The expected tick lengths, in 80 us timer units, match 31250 / tempo rounded down; for example,
// 125 gives 250 units, which is 20 ms. A tick is split into timer periods of at most 256 units,
// each longer than 16. When a full period would leave 16 or fewer, it is cut to 240, so 271
// becomes 240 + 31 while 274 stays 256 + 18.
TEST(GusTimer, TempoGivesTheTimerCountsOfOneTick) {
    struct Case {
        std::uint8_t tempo;
        std::uint16_t units;
        std::vector<int> counts;
    } cases[] = {
        {125, 250, {6}},
        {255, 122, {134}},
        {60, 520, {0, 16, 232}},
        {32, 976, {0, 0, 0, 48}},
        {122, 256, {0}},        // exactly one full period
        {114, 274, {0, 238}},   // 18 left after 256: long enough
        {115, 271, {16, 225}},  // 15 left after 256: a 240-unit period, then 31
        {1, 31250, {}},         // 123 periods; checked by their sum
    };
    for (const Case& c : cases) {
        TestPc pc;
        std::vector<int> counts;
        std::uint16_t units = 0;
        pc.Run([&] {
            CardBasePort = 0x240;
            GusReset(14);
            ASSERT_TRUE(GusTempoToUnits(c.tempo, units));
            GusTickUnitsLeft = units;
            // Each GusLoadTimer call loads one period and lowers GusTickUnitsLeft. The count read
            // back from register 0x46 gives that period as 256 minus the count. The 200 cap only
            // stops a loop that would otherwise never end.
            do {
                GusLoadTimer();
                counts.push_back(GusRead8(0x46));
            } while (GusTickUnitsLeft != 0 && counts.size() < 200);
        });
        EXPECT_EQ(units, c.units) << int{c.tempo};
        if (!c.counts.empty()) {
            EXPECT_EQ(counts, c.counts) << int{c.tempo};
        }
        int sum = 0;
        for (int count : counts) {
            sum += 256 - count;
            EXPECT_GT(256 - count, 16) << int{c.tempo};
        }
        EXPECT_EQ(sum, c.units) << int{c.tempo};
    }
    std::uint16_t units = 7;
    // Tempo 0 is refused.
    EXPECT_FALSE(GusTempoToUnits(0, units));
}

// The expected values match hz * 1024 / rate taken to an even number. For example, 8363 Hz at
// 44100 gives 194.2, so 194, and at 19293 gives 443.9, so 444. Anything past 0xFFFE, such as
// 2830000 Hz giving 0x100B0, stays at 0xFFFE instead of wrapping.
TEST(GusValues, FrequencyIsTheStepPerOutputFrameToTheNearestEvenValue) {
    struct Case {
        std::uint16_t rate;
        std::uint32_t hz;
        std::uint16_t value;
    } cases[] = {
        {44100, 8363, 194},    {44100, 44100, 0x0400}, {19293, 8363, 444},  {19293, 19293, 0x0400},
        {44100, 0, 0},         {44100, 1, 0},          {44100, 2830000, 0xFFFE},  // 0x100B0 would wrap to 0xB0
        {44100, 20000000, 0xFFFE},  // far past the register: saturates, no wrap
        {38587, 14317056, 0xFFFE},
    };
    for (const Case& c : cases) {
        // The rate is a global input to GusFrequencyValue, so it is set for every case.
        GusOutputRate = c.rate;
        EXPECT_EQ(GusFrequencyValue(c.hz), c.value) << c.rate << " " << c.hz;
    }
}

// Halving either the note volume or the global volume gives the same 0xDC0, and a zero volume
// gives 0. 255 with 255 gives no more than the full 0xF00 that 64 with 64 gives.
TEST(GusValues, VolumeScalesByTheGlobalVolumeIntoTheLogTable) {
    struct Case {
        std::uint8_t volume;
        std::uint8_t global;
        std::uint16_t value;
    } cases[] = {{64, 64, 0xF00}, {32, 64, 0xDC0}, {64, 32, 0xDC0}, {0, 64, 0},
                 {1, 64, 0x787}, {63, 64, 0xEF8}, {16, 16, 0xA01}, {255, 255, 0xF00}};
    for (const Case& c : cases) EXPECT_EQ(GusVolumeValue(c.volume, c.global), c.value) << int{c.volume} << " " << int{c.global};
}

// For 16-bit voices, the top two address bits (the 256K bank) stay and the rest is halved. So
// 0x50000 is bank 0x40000 plus 0x10000 / 2, giving 0x48000, and 0xFFFFF becomes 0xC0000 plus
// 0x1FFFF.
TEST(GusValues, AddressFormsOfTheVoiceRegisters) {
    struct Case {
        std::uint32_t address;
        std::uint32_t address16;
    } cases[] = {{0x12345, 0x91A2}, {0x50000, 0x48000}, {0x40000, 0x40000}, {0x7FFFE, 0x5FFFF}, {0xFFFFF, 0xDFFFF}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(GusAddress16(c.address), c.address16) << std::hex << c.address;

    TestPc pc;
    std::uint16_t high = 0;
    std::uint16_t low = 0;
    pc.Run([&] {
        CardBasePort = 0x240;
        GusReset(14);
        GusSelectVoice(3);
        GusWriteAddress(0x0A, 0x12345);
        high = GusRead16(0x8A);
        low = GusRead16(0x8B);
    });
    // The register pair read back must hold 0x12345 in its split form, and the device's position
    // without its 9 fraction bits must equal it.
    EXPECT_EQ(high, 0x0246);
    EXPECT_EQ(low, 0x8A00);
    EXPECT_EQ(pc.machine->gus->Voice(3).position >> 9, 0x12345u);
}

// A chunk is at most 4096 bytes and stops at the next 128K boundary. From 0x1F800 only 2048 bytes
// reach 0x20000, and from 0x3F020 the chunk takes the 4064 bytes up to 0x40000. A chunk that ends
// exactly on a boundary keeps its full length.
TEST(GusUploadChunks, StayInsideTheBufferAndA128KBlock) {
    struct Case {
        std::uint32_t at;
        std::uint32_t left;
        std::uint32_t chunk;
    } cases[] = {
        {0x1F800, 6000, 2048},  // up to 0x20000
        {0x20000, 3952, 3952},
        {32, 10000, 4096},
        {0x1F000, 4096, 4096},  // ends exactly on the boundary: the same length
        {0x1FFE0, 100, 32},
        {0x3F020, 8000, 4064},  // 0x40000 - 0x3F020, low 5 bits cleared
        {0x5FFC0, 64, 64},
    };
    for (const Case& c : cases) EXPECT_EQ(GusDmaChunk(c.at, c.left), c.chunk) << std::hex << c.at;
}

}  // namespace
