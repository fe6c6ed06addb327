// The DOS command line: every option, the usage text and the two fatal
// messages as the program prints them.
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/file_access.h"
#include "frame/host.h"
#include "frame/messages.h"
#include "frame/program_settings.h"
#include "frame/start_up.h"
#include "music/music.h"
#include "tests/expected_texts.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TestPc;

const std::string& kUsage = expected::kUsage;

struct Parsed {
    bool usage = false;
    ProgramSettingsRecord settings;
    std::uint8_t dma = 0;
    std::string printed;
};

// Runs ParseCommandLine on a test PC with the given tail and records the settings, the DMA flag
// and whatever was printed.
Parsed Parse(const std::string& tail) {
    auto config = TestPc::Defaults();
    config.command_tail = tail;
    TestPc pc(config);
    Parsed p;
    const auto result = pc.Run([&] {
        // Set to 1 first, so each case can show whether an option cleared it.
        DmaUploadEnabled = 1;
        TransferBuffer = HostAllocLow(kTransferBufferSize);
        ParseCommandLine();
        p.settings = ProgramSettings;
        p.dma = DmaUploadEnabled;
    });
    // A tail that brings up the usage text ends the program instead of returning, and that is how
    // usage is detected.
    p.usage = result.end == runner::RunEnd::kProgramExit;
    p.printed = pc.printed;
    return p;
}

struct Case {
    const char* tail;
    bool usage;
    std::uint8_t card;
    std::uint16_t rate;
    std::uint16_t buffer;
    std::uint8_t amplification;
    std::uint8_t dma;
};

// Defaults are card 255, rate 44100, buffer 1024, amplification 0 and DMA on. For -a, a value
// below 16 or none becomes 16, and a value above 127 becomes 127. For -b, the low 16 bits are
// rounded down to a multiple of 16 and 0 becomes 1024, so 1000 gives 992. For -m, the low 16 bits
// are kept. -c1 and -c2 also turn DMA off. An unknown letter on its own is ignored, but followed
// by anything it brings usage.
TEST(CommandLine, OptionsTable) {
    const Case cases[] = {
        {"", false, 255, 44100, 1024, 0, 1},
        {"/D", false, 255, 44100, 1024, 0, 0},
        {"-d", false, 255, 44100, 1024, 0, 0},
        {"-D", false, 255, 44100, 1024, 0, 0},
        {"-a5", false, 255, 44100, 1024, 16, 1},
        {"-a200", false, 255, 44100, 1024, 127, 1},
        {"-a", false, 255, 44100, 1024, 16, 1},
        {"-a127", false, 255, 44100, 1024, 127, 1},
        {"-b1000", false, 255, 44100, 992, 0, 1},
        {"-b15", false, 255, 44100, 1024, 0, 1},
        {"-b", false, 255, 44100, 1024, 0, 1},
        {"-b65536", false, 255, 44100, 1024, 0, 1},  // low 16 bits first, then 0 -> 1024
        {"-b65552", false, 255, 44100, 16, 0, 1},
        {"-m22050", false, 255, 22050, 1024, 0, 1},
        {"-m", false, 255, 0, 1024, 0, 1},
        {"-m65537", false, 255, 1, 1024, 0, 1},
        {"-c1", false, 1, 44100, 1024, 0, 0},
        {"-c2", false, 2, 44100, 1024, 0, 0},
        {"-c2 -m8000 -b512 -a48", false, 2, 8000, 512, 48, 0},
        {"-d-c2", false, 2, 44100, 1024, 0, 0},
        {"-m11025 -m22050", false, 255, 22050, 1024, 0, 1},  // the last one wins
        {"-x", false, 255, 44100, 1024, 0, 1},
        {"-", false, 255, 44100, 1024, 0, 1},
        {"-d -", false, 255, 44100, 1024, 0, 0},
        {"-c0", true, 0, 0, 0, 0, 0},
        {"-c3", true, 0, 0, 0, 0, 0},
        {"-c", true, 0, 0, 0, 0, 0},
        {"-x5", true, 0, 0, 0, 0, 0},
        {"-dc2", true, 0, 0, 0, 0, 0},
        {"-d5", true, 0, 0, 0, 0, 0},
        {"-d\t-c2", true, 0, 0, 0, 0, 0},
        {"d", true, 0, 0, 0, 0, 0},
        {"-?", true, 0, 0, 0, 0, 0},
        {"-h", true, 0, 0, 0, 0, 0},
        {"/H", true, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("tail '") + c.tail + "'");
        const Parsed p = Parse(c.tail);
        EXPECT_EQ(p.usage, c.usage);
        // Usage cases check only the printed text.
        if (c.usage) {
            EXPECT_EQ(p.printed, kUsage);
            continue;
        }
        EXPECT_EQ(p.printed, "");
        EXPECT_EQ(p.settings.cardChoice, c.card);
        EXPECT_EQ(p.settings.mixRate, c.rate);
        EXPECT_EQ(p.settings.bufferSize, c.buffer);
        EXPECT_EQ(p.settings.amplification, c.amplification);
        EXPECT_EQ(p.dma, c.dma);
    }
}

// Digits are consumed up to the first non-digit and summed in 32 bits: 4294967296 is 2 to the 32nd
// and wraps to 0 with all 10 digits consumed. A text that starts with no digit gives 0 and leaves
// the cursor in place.
TEST(CommandLine, ParseNumberStopsOnTheFirstNonDigitAndWraps) {
    const struct {
        const char* text;
        std::uint32_t value;
        std::size_t consumed;
    } cases[] = {
        {"123x", 123, 3}, {"x", 0, 0}, {"4294967296\r", 0, 10}, {"4294967297 ", 1, 10}, {"007-", 7, 3},
    };
    for (const auto& c : cases) {
        const auto* start = reinterpret_cast<const std::uint8_t*>(c.text);
        const std::uint8_t* cursor = start;
        EXPECT_EQ(ParseNumber(cursor), c.value) << c.text;
        EXPECT_EQ(static_cast<std::size_t>(cursor - start), c.consumed) << c.text;
    }
}

TEST(CommandLine, TailOf127BytesWithoutCrEndsAtItsEnd) {
    TestPc pc;
    // Fill the whole tail area with "-d" pairs and no CR.
    const auto result = pc.Run([&] {
        // The command tail starts at offset 0x81 of the PSP.
        std::uint8_t* tail = HostLinearToPtr(HostPspAddress() + 0x81);
        for (int i = 0; i < 127; ++i) tail[i] = (i % 2) ? 'd' : '-';
        tail[127] = '5';  // beyond the tail: never read
        ParseCommandLine();
    });
    // A tail filling all 127 bytes with no CR must still end in a plain return from the parser.
    EXPECT_EQ(result.end, runner::RunEnd::kReturned);
}

}  // namespace
