// The SB driver: finding the card, choosing the rate, and keeping the card
// playing from initialisation to shutdown.
#include <gtest/gtest.h>

#include <string>

#include "devices/mixer.h"
#include "devices/sb_driver.h"
#include "devices/sb_dsp_commands.h"
#include "devices/sb_state.h"
#include "frame/host.h"
#include "pc/sb_dsp.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TestPc;

// The environment holds PATH and one variable named `name` with value `blaster`, so tests can
// misname the variable; type 6 and a present card are the defaults.
TestPc MachineWith(const std::string& name, const std::string& blaster, std::uint8_t type = 6, bool sb_present = true) {
    pc::MachineConfig c = TestPc::Defaults();
    c.environment = {{"PATH", "C:\\"}, {name, blaster}};
    c.sb.type = type;
    c.sb.present = sb_present;
    return TestPc(std::move(c));
}

TEST(SbDriver, DetectReadsTheBlasterFields) {
    struct Case {
        std::string name, value;
        bool found;
        std::uint16_t port;
        std::uint8_t irq, dma;
    };
    // A lowercase name is not found, and fields may come in any order among others; each field is
    // stored as accepted, so a bad or missing field leaves earlier ones set and later ones 0, as
    // "A220 I99 D1" keeps port 0x220 with no IRQ or DMA.
    const Case cases[] = {
        {"BLASTER", "A220 I5 D1 T3", true, 0x220, 5, 1},
        {"BLASTER", "A240 I10 D3", true, 0x240, 10, 3},
        {"BLASTER", "T6 H5 A220 P330 I7 D1", true, 0x220, 7, 1},
        {"BLASTER", "A220 I5", false, 0x220, 5, 0},  // port and IRQ stay stored
        {"blaster", "A220 I5 D1", false, 0, 0, 0},
        {"BLASTER", "A2", false, 0, 0, 0},           // short port
        {"BLASTER", "A220 I99 D1", false, 0x220, 0, 0},
        {"BLASTER", "A220 I1 D1", false, 0x220, 0, 0},
        {"BLASTER", "A220 I5 D9", false, 0x220, 5, 0},
        {"BLASTER", "A220 I5 D12", false, 0x220, 5, 0},
        {"BLASTER", "A220 I5 D", false, 0x220, 5, 0},
        {"BLASTER", "A2X0 I5 D1", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "=" + c.value);
        TestPc pc = MachineWith(c.name, c.value);
        pc.Run([&] {
            EXPECT_EQ(SbDetect(), c.found);
            EXPECT_EQ(CardBasePort, c.port);
            EXPECT_EQ(CardIrq, c.irq);
            EXPECT_EQ(CardDmaChannel, c.dma);
        });
    }
}

// Each rate is 1,000,000 / (256 - time constant), truncated: 233 gives 43478, 210 gives 21739, 0
// gives 3906; DSP 0x0201 reaches 233, 0x0200 stops at 210, and requests outside the range clamp to
// its ends.
TEST(SbDriver, SetRateFollowsTheDspVersion) {
    struct Case {
        std::uint16_t requested;
        std::uint8_t new_t;
        std::uint16_t new_rate;
        std::uint8_t old_t;
        std::uint16_t old_rate;
    };
    const Case cases[] = {
        {44100, 233, 43478, 210, 21739}, {32000, 224, 31250, 210, 21739}, {22050, 210, 21739, 210, 21739},
        {16000, 194, 16129, 194, 16129}, {11025, 166, 11111, 166, 11111}, {8000, 131, 8000, 131, 8000},
        {3906, 0, 3906, 0, 3906},        {3891, 0, 3906, 0, 3906},        {1, 0, 3906, 0, 3906},
        {65535, 233, 43478, 210, 21739},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        SbDspVersion = 0x0201;
        EXPECT_EQ(SbSetRate(c.requested), c.new_rate);
        EXPECT_EQ(SbTimeConstant, c.new_t);
        SbDspVersion = 0x0200;
        EXPECT_EQ(SbSetRate(c.requested), c.old_rate);
        EXPECT_EQ(SbTimeConstant, c.old_t);
    }
    // Rate 0 fails with 0 and leaves the time constant as it was.
    SbTimeConstant = 77;
    EXPECT_EQ(SbSetRate(0), 0);
    EXPECT_EQ(SbTimeConstant, 77);  // nothing stored
}

TEST(SbDriver, InitChoosesPlayableRateAndLength) {
    struct Case {
        std::uint8_t type;
        std::uint16_t rate, length;
        std::uint16_t mixing_rate, buffer_length;
        bool high_speed;
    };
    // Types 1 and 2 stop at 21739 Hz and high speed is used only at 43478 Hz; a length of 1000
    // becomes 992 and 7 becomes 16, while rate and length 0 give 43478 Hz and 1024 bytes.
    const Case cases[] = {
        {6, 44100, 1024, 43478, 1024, true},
        {1, 44100, 1024, 21739, 1024, false},
        {3, 22050, 1000, 21739, 992, false},
        {6, 0, 0, 43478, 1024, true},  // the usual rate and length
        {2, 0, 7, 21739, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        TestPc pc = MachineWith("BLASTER", "A220 I7 D1", c.type);
        pc.Run([&] {
            ASSERT_TRUE(SbDetect());
            ASSERT_TRUE(SbInit(c.rate, c.length));
            EXPECT_EQ(SbMixingRate, c.mixing_rate);
            EXPECT_EQ(SbPlayBufferLength, c.buffer_length);
            EXPECT_EQ(CardType, CardSb);
            EXPECT_TRUE(LibraryFlags & LibInitialised);
            // CardMemorySize is what both pools have left once init has taken its share.
            EXPECT_EQ(CardMemorySize, HostLowAvail() + HostHighAvail());
        });
        // Checked after Run returns: nothing shut the card down, so it is still playing.
        EXPECT_TRUE(pc.machine->sb->Playing());
        EXPECT_EQ(pc.machine->sb->HighSpeed(), c.high_speed);
    }
}

TEST(SbDriver, CardKeepsPlayingSilenceUntilShutdownWhichGivesEverythingBack) {
    TestPc pc = MachineWith("BLASTER", "A220 I7 D1");
    pc::Machine& m = *pc.machine;
    pc.Run([&] {
        EnableInterrupts();  // as the program runs
        const std::uint32_t low = HostLowAvail(), high = HostHighAvail();
        // The IRQ 7 mask bit before init, which shutdown must bring back.
        const std::uint8_t mask = HostGetIrqMask(7);
        ASSERT_TRUE(SbDetect());
        ASSERT_TRUE(SbInit(22050, 1024));
        // Init takes exactly SbLowPoolTotal from the low pool and SbHighPoolTotal from the high
        // one.
        EXPECT_EQ(low - HostLowAvail(), SbLowPoolTotal);
        EXPECT_EQ(high - HostHighAvail(), SbHighPoolTotal);
        EXPECT_EQ(SbHighPoolTotal % 2, 0u);
        EXPECT_EQ(HostPtrToLinear(MixVolumeTable) % 256, 0u);
        // Init unmasks IRQ 7 so block-end interrupts reach the driver.
        EXPECT_EQ(HostGetIrqMask(7), 0);
        // 1024 bytes at 21,739 Hz: a block every 47.1 ms.
        m.AdvanceBy(pc::kSecond);
        EXPECT_GE(m.sb->BlocksDone(), 20u);
        // SbStop leaves the card running, so another second still brings at least 20 blocks.
        EXPECT_TRUE(SbStop());
        const std::uint32_t blocks = m.sb->BlocksDone();
        m.AdvanceBy(pc::kSecond);
        EXPECT_GE(m.sb->BlocksDone(), blocks + 20);
        EXPECT_TRUE(SbShutdown());
        EXPECT_EQ(HostLowAvail(), low);
        EXPECT_EQ(HostHighAvail(), high);
        EXPECT_EQ(HostGetIrqMask(7), mask);
    });
    // After shutdown the card is idle and a further second adds no block.
    EXPECT_FALSE(m.sb->Playing());
    const std::uint32_t blocks = m.sb->BlocksDone();
    m.AdvanceBy(pc::kSecond);
    EXPECT_EQ(m.sb->BlocksDone(), blocks);
}

TEST(SbDriver, InitFailsWithoutAnAnsweringDspAndTakesNothing) {
    // The card is configured absent, so the DSP never answers a reset; detection still succeeds,
    // yet init must fail without taking memory.
    TestPc pc = MachineWith("BLASTER", "A220 I7 D1", 6, false);
    pc.Run([] {
        const std::uint32_t low = HostLowAvail(), high = HostHighAvail();
        ASSERT_TRUE(SbDetect());
        EXPECT_FALSE(SbInit(44100, 1024));
        EXPECT_EQ(HostLowAvail(), low);
        EXPECT_EQ(HostHighAvail(), high);
        EXPECT_EQ(CardType, CardNone);
    });
}

TEST(SbDriver, InitFailsCleanlyWhenThePoolsAreShort) {
    TestPc pc = MachineWith("BLASTER", "A220 I7 D1");
    pc::Pool& high_pool = pc.machine->memory.high_pool;
    // Leaves 10000 bytes in the high pool, too few for this init; both pools must end as they
    // began, so anything taken before the shortfall is given back.
    high_pool.current = high_pool.limit - 10000;
    pc.Run([] {
        const std::uint32_t low = HostLowAvail(), high = HostHighAvail();
        ASSERT_TRUE(SbDetect());
        EXPECT_FALSE(SbInit(44100, 1024));
        EXPECT_EQ(HostLowAvail(), low);
        EXPECT_EQ(HostHighAvail(), high);
    });
}

}  // namespace
