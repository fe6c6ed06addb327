// Samples into card memory: where each one goes, the byte after its end,
// the top-bit flip, both ways of copying, and what happens when the card
// is full or the DMA completion never comes.
#include <gtest/gtest.h>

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

struct Uploaded {
    std::vector<std::uint32_t> addresses;  // from the instrument headers
    std::uint32_t used = 0;
    std::uint8_t dma_enabled = 0;
    pc::VirtualTime took = 0;
    std::vector<std::uint8_t> image;
};

Uploaded Upload(const std::vector<s3m::Instrument>& instruments, std::uint8_t dma, std::uint32_t memory_kb = 1024,
                std::uint8_t dma_channel = 3, TestPc* keep = nullptr) {
    auto config = TestPc::Defaults();
    config.gus.memory_kb = memory_kb;
    TestPc local(config);
    TestPc& pc = keep ? *keep : local;
    Uploaded u;
    pc.Run([&] {
        CardBasePort = 0x240;
        CardIrq = 5;
        CardDmaChannel = dma_channel;
        ASSERT_TRUE(GusInit());
        DmaUploadEnabled = dma;
        ModuleRecord m = LoadImage(ImageWith(instruments));
        const pc::VirtualTime start = pc.machine->Now();
        EXPECT_TRUE(GusUploadSamples(&m));
        u.took = pc.machine->Now() - start;
        for (int i = 1; i <= m.instrumentCount; ++i) u.addresses.push_back(GusSampleAddress(HeaderOf(m, i)));
        u.used = CardMemoryUsed;
        u.dma_enabled = DmaUploadEnabled;
        u.image.assign(m.image, m.image + m.imageSize);
    });
    return u;
}

// The byte the image holds after a sample's data, or none when the data ends the image.
int ByteAfter(const std::vector<std::uint8_t>& image, const std::vector<s3m::Instrument>& instruments, int n) {
    ModuleRecord m{};
    m.image = const_cast<std::uint8_t*>(image.data());
    m.orderCount = static_cast<std::uint16_t>(image[0x20] | (image[0x21] << 8));
    const std::size_t at = static_cast<std::size_t>(DataOf(m, n) - image.data()) + instruments[static_cast<std::size_t>(n - 1)].data.size();
    return at < image.size() ? image[at] : -1;
}

TEST(GusUpload, SamplesTakeThirtyTwoByteBlocksWithRoomForTheByteAfter) {
    struct Case {
        const char* what;
        std::vector<s3m::Instrument> instruments;
        std::vector<std::uint32_t> addresses;
        std::uint32_t used;
    } cases[] = {
        {"1000 bytes", {Sample(Ramp(1000))}, {32}, 1056},
        {"990 bytes", {Sample(Ramp(990))}, {32}, 1024},
        {"991 bytes", {Sample(Ramp(991))}, {32}, 1056},
        {"two", {Sample(Ramp(1000)), Sample(Ramp(990))}, {32, 1056}, 2048},
        {"empty sample", {Sample({}), Sample(Ramp(10))}, {0, 32}, 64},
    };
    for (std::uint8_t dma : {std::uint8_t{0}, std::uint8_t{1}}) {
        for (const Case& c : cases) {
            TestPc pc;
            const Uploaded u = Upload(c.instruments, dma, 1024, 3, &pc);
            EXPECT_EQ(u.addresses, c.addresses) << c.what;
            EXPECT_EQ(u.used, c.used) << c.what;
            const auto& dram = pc.machine->gus->Dram();
            for (std::size_t i = 0; i < c.instruments.size(); ++i) {
                const auto& data = c.instruments[i].data;
                for (std::size_t b = 0; b < data.size(); ++b)
                    ASSERT_EQ(dram[c.addresses[i] + b], data[b] ^ 0x80) << c.what << " sample " << i << " byte " << b << " dma " << int{dma};
                if (data.empty()) continue;
                // The byte after: what follows the data in the image, flipped; silence past the image's end.
                const int after = ByteAfter(u.image, c.instruments, static_cast<int>(i + 1));
                EXPECT_EQ(dram[c.addresses[i] + data.size()], after < 0 ? 0 : (after ^ 0x80)) << c.what;
            }
        }
    }
}

TEST(GusUpload, ALoopEndHoldsTheLoopStartForTheInterpolation) {
    TestPc pc;
    const auto data = Ramp(1000);
    Upload({Sample(data, true, 100, 900)}, 0, 1024, 3, &pc);
    EXPECT_EQ(pc.machine->gus->Dram()[932], data[100] ^ 0x80);
    EXPECT_EQ(pc.machine->gus->Dram()[931], data[899] ^ 0x80);
}

TEST(GusUpload, TheLastSampleOfTheImageEndsOnSilence) {
    // An image cut right after the last sample's data: the byte after it is
    // not read from beyond the image, and silence stands there instead.
    auto bytes = ImageWith({Sample(Ramp(40)), Sample(Constant(1000, 0xFF))});
    TestPc pc;
    std::uint32_t at = 0;
    pc.Run([&] {
        CardBasePort = 0x240;
        CardIrq = 5;
        ASSERT_TRUE(GusInit());
        DmaUploadEnabled = 0;
        ModuleRecord probe = LoadImage(bytes);
        bytes.resize(static_cast<std::size_t>(DataOf(probe, 2) - probe.image) + 1000);
        ModuleRecord m = LoadImage(bytes);
        GusUploadSamples(&m);
        at = GusSampleAddress(HeaderOf(m, 2));
    });
    ASSERT_NE(at, 0u);
    EXPECT_EQ(pc.machine->gus->Dram()[at + 999], 0x7F);
    EXPECT_EQ(pc.machine->gus->Dram()[at + 1000], 0x00);
}

TEST(GusUpload, NothingIsWrittenPastTheCardsMemory) {
    TestPc pc(gus_test::Gf1Card::Config(256));
    // 256 KB: the first sample fits, the second does not, the third does.
    const Uploaded u = Upload({Sample(Constant(200000, 200)), Sample(Constant(100000, 60)), Sample(Ramp(5000))}, 0, 256, 3, &pc);
    EXPECT_EQ(u.addresses[0], 32u);
    EXPECT_EQ(u.addresses[1], 0u);
    EXPECT_EQ(u.addresses[2], 200064u);
    EXPECT_LE(u.used, 0x40000u);
    EXPECT_EQ(u.used, 205088u);
}

TEST(GusUpload, ALostDmaCompletionFallsBackToPortsAfterAboutFiftyMilliseconds) {
    TestPc pc;
    // The card takes its DMA on channel 3; the driver programs channel 1,
    // which nothing serves: the completion never comes.
    const auto data = Ramp(10000);
    const Uploaded u = Upload({Sample(data)}, 1, 1024, 1, &pc);
    EXPECT_EQ(u.dma_enabled, 0);
    EXPECT_GE(u.took, 45 * pc::kMillisecond);
    EXPECT_LT(u.took, 200 * pc::kMillisecond);
    for (std::size_t b = 0; b < data.size(); b += 97) ASSERT_EQ(pc.machine->gus->Dram()[32 + b], data[b] ^ 0x80) << b;
}

}  // namespace
