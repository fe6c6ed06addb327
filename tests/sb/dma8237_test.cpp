// The 8237 pair as a sound card sees it through DREQ/DACK.
#include <gtest/gtest.h>

#include <vector>

#include "pc/dma8237.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TestPc;

struct Program {
    int channel;
    std::uint8_t mode;  // upper six bits
    std::uint16_t address;
    std::uint16_t count;
    std::uint8_t page;
};

// The program's own sequence: mask, flip-flop, mode, address, count, page, unmask.
void Start(pc::Machine& m, const Program& p) {
    static constexpr std::uint16_t kPage[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    const bool word = p.channel >= 4;
    const auto sel = static_cast<std::uint8_t>(p.channel & 3);
    const std::uint16_t mask = word ? 0xD4 : 0x0A, mode = word ? 0xD6 : 0x0B, ff = word ? 0xD8 : 0x0C;
    const auto addr = static_cast<std::uint16_t>(word ? 0xC0 + 4 * sel : 2 * sel);
    const auto count = static_cast<std::uint16_t>(addr + (word ? 2 : 1));
    m.Out8(mask, static_cast<std::uint8_t>(4 | sel));
    m.Out8(ff, 0);
    m.Out8(mode, static_cast<std::uint8_t>(p.mode | sel));
    m.Out8(addr, static_cast<std::uint8_t>(p.address));
    m.Out8(addr, static_cast<std::uint8_t>(p.address >> 8));
    m.Out8(count, static_cast<std::uint8_t>(p.count));
    m.Out8(count, static_cast<std::uint8_t>(p.count >> 8));
    m.Out8(kPage[p.channel], p.page);
    m.Out8(mask, sel);
}

std::vector<std::uint8_t> Pull(pc::Machine& m, int channel, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    out.resize(m.dma->ReadFromMemory(channel, out.data(), n));
    return out;
}

void Fill(pc::Machine& m, std::uint32_t at, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) m.memory.Write8(at++, b);
}

TEST(Dma8237, SingleCycleStopsAtTerminalCountMasksAndReportsIt) {
    TestPc pc;
    pc::Machine& m = *pc.machine;
    Fill(m, 0x2A000, {1, 2, 3, 4, 5});
    Start(m, {1, 0x48, 0xA000, 3, 0x02});
    EXPECT_FALSE(m.dma->Masked(1));
    EXPECT_EQ(m.dma->BytesLeft(1), 4u);
    EXPECT_EQ(Pull(m, 1, 3), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(m.dma->TerminalCountReached(1));
    EXPECT_EQ(Pull(m, 1, 10), (std::vector<std::uint8_t>{4}));
    EXPECT_TRUE(m.dma->TerminalCountReached(1));
    EXPECT_TRUE(m.dma->Masked(1));
    EXPECT_EQ(m.dma->BytesLeft(1), 0u);
    EXPECT_EQ(m.dma->CurrentCount(1), 0xFFFF);
    EXPECT_TRUE(Pull(m, 1, 1).empty());
    EXPECT_EQ(m.In8(0x08) & 0x0F, 0x02);  // channel 1 reached terminal count
    EXPECT_EQ(m.In8(0x08) & 0x0F, 0x00);  // and reading cleared it
    // Reprogramming forgets the old terminal count.
    Start(m, {1, 0x48, 0xA000, 0, 0x02});
    EXPECT_FALSE(m.dma->TerminalCountReached(1));
}

TEST(Dma8237, AutoInitReloadsAndStaysUnmasked) {
    TestPc pc;
    pc::Machine& m = *pc.machine;
    Fill(m, 0x30000, {7, 8});
    Start(m, {3, 0x58, 0x0000, 1, 0x03});
    EXPECT_EQ(Pull(m, 3, 5), (std::vector<std::uint8_t>{7, 8, 7, 8, 7}));
    EXPECT_FALSE(m.dma->Masked(3));
    EXPECT_EQ(m.In8(0x08) & 0x08, 0x08);
}

TEST(Dma8237, AddressesWrapInsideTheirPage) {
    TestPc pc;
    pc::Machine& m = *pc.machine;
    // Byte channel: 64 KB page, the page register untouched.
    Fill(m, 0x2FFFF, {0xAA});
    Fill(m, 0x20000, {0xBB});
    Fill(m, 0x30000, {0xCC});
    Start(m, {1, 0x48, 0xFFFF, 1, 0x02});
    EXPECT_EQ(Pull(m, 1, 2), (std::vector<std::uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(m.dma->Page(1), 0x02);
    // Word channel: address << 1 inside a 128 KB page, page bit 0 unused.
    Fill(m, 0x3FFFE, {0x11, 0x22});
    Fill(m, 0x20000, {0x33, 0x44});
    Start(m, {5, 0x48, 0xFFFF, 1, 0x03});
    EXPECT_EQ(m.dma->BytesLeft(5), 4u);
    EXPECT_EQ(Pull(m, 5, 3), (std::vector<std::uint8_t>{0x11, 0x22}));  // whole words only
    EXPECT_EQ(Pull(m, 5, 8), (std::vector<std::uint8_t>{0x33, 0x44}));
    EXPECT_TRUE(m.dma->TerminalCountReached(5));
    EXPECT_EQ(m.In8(0xD0) & 0x0F, 0x02);
}

TEST(Dma8237, TransfersOnlyInTheProgrammedDirectionAndWhenUnmasked) {
    TestPc pc;
    pc::Machine& m = *pc.machine;
    Start(m, {1, 0x44, 0x0000, 3, 0x02});  // write to memory (recording)
    EXPECT_TRUE(Pull(m, 1, 4).empty());
    const std::uint8_t in[2] = {9, 10};
    EXPECT_EQ(m.dma->WriteToMemory(1, in, 2), 2u);
    EXPECT_EQ(m.memory.Read8(0x20001), 10);
    // Current address reads back through the flip-flop, low byte first.
    m.Out8(0x0C, 0);
    EXPECT_EQ(m.In8(0x02), 0x02);
    EXPECT_EQ(m.In8(0x02), 0x00);

    Start(m, {1, 0x48, 0x0000, 3, 0x02});
    m.Out8(0x0D, 0);  // master clear masks every channel
    EXPECT_TRUE(m.dma->Masked(1));
    EXPECT_TRUE(Pull(m, 1, 1).empty());
    m.Out8(0x0E, 0);  // clear all masks
    EXPECT_FALSE(m.dma->Masked(1));
    m.Out8(0x0F, 0x0D);  // write all masks: 0, 2, 3 masked
    EXPECT_FALSE(m.dma->Masked(1));
    EXPECT_TRUE(m.dma->Masked(0));
    EXPECT_EQ(m.In8(0x0F) & 0x0F, 0x0D);
    EXPECT_EQ(m.dma->ReadFromMemory(8, nullptr, 4), 0u);  // no such channel
}

}  // namespace
