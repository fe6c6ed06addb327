/*
 * Holds the DMA state that both sound drivers share, and programs the 8237 controllers through
 * port writes. DmaSelectChannel copies CardDmaChannel and its two ports into globals that
 * DmaStartTransfer reads, so it has to succeed before a transfer starts; until then both ports are
 * 0. DmaSplitAddress works from CardDmaChannel directly, and DmaAllocBuffer from the low pool.
 */
#include "devices/dma.h"

#include "frame/host.h"
#include "frame/program_state.h"
#include "music/music.h"

const DmaPorts DmaPortTable[8] = {
    {0x87, 0x00}, {0x83, 0x02}, {0x81, 0x04}, {0x82, 0x06},
    {0x8F, 0xC0}, {0x8B, 0xC4}, {0x89, 0xC8}, {0x8A, 0xCC},
};

std::uint8_t DmaCurrentChannel = 1;
std::uint16_t DmaAddressPort = 0;
std::uint16_t DmaPagePort = 0;

namespace {

// Controller registers: single mask, mode, clear byte-pointer flip-flop.
constexpr std::uint16_t kMask8 = 0x0A, kMode8 = 0x0B, kFlipFlop8 = 0x0C;
constexpr std::uint16_t kMask16 = 0xD4, kMode16 = 0xD6, kFlipFlop16 = 0xD8;
constexpr std::uint32_t kPageSize = 0x10000;

// Puts back the values the globals are defined with: channel 1 and no ports.
void ResetDmaState() {
    DmaCurrentChannel = 1;
    DmaAddressPort = 0;
    DmaPagePort = 0;
}
TAVREN_STATE_RESET(ResetDmaState);

// Sends the low byte first, then the high: the byte-pointer flip-flop alternates between them,
// which is why DmaStartTransfer clears it before the first OutWord.
void OutWord(std::uint16_t port, std::uint16_t value) {
    Out8(port, static_cast<std::uint8_t>(value & 0xFF));
    Out8(port, static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

bool DmaSelectChannel() {
    if (CardDmaChannel > 7) return false;
    DmaCurrentChannel = CardDmaChannel;
    DmaPagePort = DmaPortTable[DmaCurrentChannel].pagePort;
    DmaAddressPort = DmaPortTable[DmaCurrentChannel].addressPort;
    return true;
}

// Only bits 16-19 reach the page; higher bits are dropped. On channels 4-7 the offset counts
// words. Example: linear 0x2345A gives page 2 and offset 0x345A on channel 1, and offset 0x1A2D on
// channel 5.
DmaSplit DmaSplitAddress(const void* address) {
    const std::uint32_t physical = HostPtrToLinear(address);
    DmaSplit split;
    split.page = static_cast<std::uint8_t>((physical >> 16) & 0x0F);
    split.offset = static_cast<std::uint16_t>(CardDmaChannel >= 4 ? (physical >> 1) & 0xFFFF : physical & 0xFFFF);
    return split;
}

void DmaStartTransfer(std::uint16_t offset, std::uint16_t count, std::uint8_t mode, std::uint8_t page) {
    const std::uint8_t channel = DmaCurrentChannel;
    const auto select = static_cast<std::uint8_t>(channel & 3);
    // Bit 2 in the single-mask write masks the channel while it is programmed; writing the bare
    // channel number last unmasks it.
    if (channel < 4) {
        Out8(kMask8, static_cast<std::uint8_t>(4 + channel));
        Out8(kFlipFlop8, 0);
        Out8(kMode8, static_cast<std::uint8_t>(mode + channel));
        OutWord(DmaAddressPort, offset);
        OutWord(static_cast<std::uint16_t>(DmaAddressPort + 1), count);
        Out8(DmaPagePort, page);
        Out8(kMask8, channel);
        return;
    }
    // Word channels count words minus one: 4096 bytes passed as 0x0FFF become 0x07FF, that is,
    // 0x800 words.
    const auto words = static_cast<std::uint16_t>(count >> 1);
    Out8(kMask16, static_cast<std::uint8_t>(4 | select));
    Out8(kFlipFlop16, 0);
    Out8(kMode16, static_cast<std::uint8_t>(mode + select));
    OutWord(DmaAddressPort, offset);
    OutWord(static_cast<std::uint16_t>(DmaAddressPort + 2), words);
    Out8(DmaPagePort, page);
    Out8(kMask16, select);
}

std::uint8_t* DmaAllocBuffer(std::uint32_t length, std::uint32_t& running_total) {
    const std::uint32_t start = HostPtrToLinear(HostAllocLow(0));
    const std::uint32_t end = start + length;
    // Example: a pool at 0x1F000 and a length of 0x2000 end at 0x21000, on a different page, so
    // the 0x1000 bytes up to 0x20000 are taken first as padding.
    if ((start >> 16) != (end >> 16)) {
        const std::uint32_t gap = (end & ~(kPageSize - 1)) - start;
        if (!HostAllocLow(gap)) return nullptr;
        running_total += gap;
    }
    std::uint8_t* buffer = HostAllocLow(length);
    // If this second request fails, the gap taken before stays counted in running_total.
    if (buffer) running_total += length;
    return buffer;
}
