// The DMA layer's register sequences and its page-safe buffers.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "devices/dma.h"
#include "frame/host.h"
#include "music/music.h"
#include "pc/dma8237.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TestPc;
using Writes = std::vector<std::pair<std::uint16_t, std::uint8_t>>;

// Sits in front of the 8237 and notes every byte the program writes to it.
struct RecordingDma : pc::PortDevice {
    // Maps ports 0x00..0x0F, 0xC0..0xDF and 0x80..0x8F to itself; reads pass straight to the 8237,
    // and writes are logged before being forwarded.
    explicit RecordingDma(pc::Machine& m) : machine(m) {
        for (auto [first, count] : {std::pair{0x00, 16}, std::pair{0xC0, 32}, std::pair{0x80, 16}})
            mappings.push_back(m.ports.Map(static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(count), this));
    }
    std::uint8_t Read8(std::uint16_t port) override { return machine.dma->Read8(port); }
    void Write8(std::uint16_t port, std::uint8_t value) override {
        writes.emplace_back(port, value);
        machine.dma->Write8(port, value);
    }
    pc::Machine& machine;
    Writes writes;
    std::vector<pc::PortBus::Mapping> mappings;
};

TEST(DmaLayer, StartTransferWritesTheControllerSequence) {
    struct Case {
        std::uint8_t channel;
        std::uint16_t count;  // bytes - 1
        Writes expected;
        std::uint32_t bytes_moved;
    };
    // 0x2A000 splits into page 0x02 and offset 0xA000. Mode 0x49 is single read (0x48) plus
    // channel select 1. On word channel 5 the offset is written as 0x5000 (0xA000 >> 1) and the
    // count in words: 4095 gives 0x07FF, i.e. 2048 words = 4096 bytes, and 4096 gives 0x0800, i.e.
    // 2049 words = 4098 bytes.
    const Case cases[] = {
        {1, 4095,
         {{0x0A, 0x05}, {0x0C, 0x00}, {0x0B, 0x49}, {0x02, 0x00}, {0x02, 0xA0}, {0x03, 0xFF}, {0x03, 0x0F}, {0x83, 0x02}, {0x0A, 0x01}},
         4096},
        {5, 4095,
         {{0xD4, 0x05}, {0xD8, 0x00}, {0xD6, 0x49}, {0xC4, 0x00}, {0xC4, 0x50}, {0xC6, 0xFF}, {0xC6, 0x07}, {0x8B, 0x02}, {0xD4, 0x01}},
         4096},
        // An odd byte count on a word channel moves one byte more.
        {5, 4096,
         {{0xD4, 0x05}, {0xD8, 0x00}, {0xD6, 0x49}, {0xC4, 0x00}, {0xC4, 0x50}, {0xC6, 0x00}, {0xC6, 0x08}, {0x8B, 0x02}, {0xD4, 0x01}},
         4098},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.channel));
        TestPc pc;
        RecordingDma recorder(*pc.machine);
        pc.Run([&] {
            CardDmaChannel = c.channel;
            ASSERT_TRUE(DmaSelectChannel());
            const DmaSplit split = DmaSplitAddress(HostLinearToPtr(0x2A000));
            DmaStartTransfer(split.offset, c.count, DmaModeSingleRead, split.page);
        });
        EXPECT_EQ(recorder.writes, c.expected);
        // BytesLeft counts bytes, even on a word channel.
        EXPECT_EQ(pc.machine->dma->BytesLeft(c.channel), c.bytes_moved);
        EXPECT_FALSE(pc.machine->dma->Masked(c.channel));
    }
}

TEST(DmaLayer, ChannelAboveSevenIsRefused) {
    TestPc pc;
    pc.Run([] {
        CardDmaChannel = 3;
        ASSERT_TRUE(DmaSelectChannel());
        CardDmaChannel = 9;
        EXPECT_FALSE(DmaSelectChannel());
        // The refused channel 9 leaves channel 3 selected along with its page port 0x82 and
        // address port 0x06.
        EXPECT_EQ(DmaCurrentChannel, 3);
        EXPECT_EQ(DmaPagePort, 0x82);
        EXPECT_EQ(DmaAddressPort, 0x06);
    });
}

TEST(DmaLayer, AllocBufferNeverCrossesASixtyFourKilobytePage) {
    struct Case {
        std::uint32_t next_free;
        std::uint32_t size;
        std::uint32_t buffer_at;
        std::uint32_t total_growth;
    };
    // From 0x1F800, 4096 bytes would cross 0x20000, so the buffer moves there: 2048 bytes skipped
    // + 4096 = 6144. From 0x1F000 the buffer would end exactly at 0x20000 and is still moved,
    // giving 4096 + 4096 = 8192. From 0x2EFFF it fits where it is.
    const Case cases[] = {
        {0x1F800, 4096, 0x20000, 6144},
        {0x1F000, 4096, 0x20000, 8192},  // ends exactly on the boundary: moved too
        {0x20000, 4096, 0x20000, 4096},
        {0x2EFFF, 4096, 0x2EFFF, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next_free);
        TestPc pc;
        pc.machine->memory.low_pool.current = c.next_free;
        pc.Run([&] {
            std::uint32_t total = 100;
            std::uint8_t* buffer = DmaAllocBuffer(c.size, total);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(HostPtrToLinear(buffer), c.buffer_at);
            EXPECT_EQ(total, 100 + c.total_growth);
            // The next low block starts right after the buffer.
            EXPECT_EQ(HostPtrToLinear(HostAllocLow(0)), c.buffer_at + c.size);
        });
    }
}

TEST(DmaLayer, AllocBufferFailsWhenTheLowPoolIsShort) {
    TestPc pc;
    pc::Pool& low = pc.machine->memory.low_pool;
    // Leaves only 100 bytes in the low pool, short of the 4096 asked for.
    low.current = low.limit - 100;
    pc.Run([] {
        std::uint32_t total = 0;
        EXPECT_EQ(DmaAllocBuffer(4096, total), nullptr);
        // A failed allocation leaves the running total untouched.
        EXPECT_EQ(total, 0u);
    });
}

}  // namespace
