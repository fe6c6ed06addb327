#pragma once
// The DMA layer both sound drivers share: the ports of the card's 8237
// channel, a buffer's page and offset, one single-cycle transfer, and
// buffers that never cross a 64 KB physical page.
#include <cstdint>

// Ports of one channel: page register, then address register; the count
// register follows the address register (+1 on channels 0-3, +2 on 4-7).
struct DmaPorts {
    std::uint16_t pagePort;
    std::uint16_t addressPort;
};
extern const DmaPorts DmaPortTable[8];

// The channel DmaStartTransfer programs, and its ports.
extern std::uint8_t DmaCurrentChannel;  // 1 until a channel is selected
extern std::uint16_t DmaAddressPort;
extern std::uint16_t DmaPagePort;

// The mode bits the drivers pass: single transfer, address increment, no
// auto-initialisation, read from memory (memory to the card).
inline constexpr std::uint8_t DmaModeSingleRead = 0x48;

struct DmaSplit {
    std::uint8_t page;
    std::uint16_t offset;  // a word address on channels 4-7
};

// Selects CardDmaChannel. A channel above 7 is refused and changes nothing.
bool DmaSelectChannel();
// Page and offset of a buffer in low memory, for CardDmaChannel.
DmaSplit DmaSplitAddress(const void* address);
// Programs the selected channel and unmasks it. `count` is bytes - 1, also on
// word channels (an odd count moves one byte more); `mode` carries no channel bits.
void DmaStartTransfer(std::uint16_t offset, std::uint16_t count, std::uint8_t mode, std::uint8_t page);
// Takes `length` bytes from the low pool wholly inside one 64 KB physical
// page, skipping to the next page when needed (an end exactly on a page
// boundary counts as crossing). `running_total` grows by every byte taken,
// the skipped gap included. Null when the pool cannot hold the buffer.
std::uint8_t* DmaAllocBuffer(std::uint32_t length, std::uint32_t& running_total);
