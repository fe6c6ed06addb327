#pragma once
// The two 8237A DMA controllers of a PC/AT (channels 0..3 byte-wide,
// 4..7 word-wide) with their page registers.
#include <cstddef>
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

class Machine;

class Dma8237 : public PortDevice {
public:
    explicit Dma8237(Machine& machine);
    ~Dma8237() override;
    std::uint8_t Read8(std::uint16_t port) override;
    void Write8(std::uint16_t port, std::uint8_t value) override;

    // --- the device side (a card's DREQ/DACK) ---
    // Moves up to `max_bytes` from memory to the device on an unmasked
    // channel programmed for a read-from-memory transfer (16-bit channels
    // move whole words: max_bytes is rounded down to even). Returns the
    // bytes moved; at terminal count the channel masks itself (single
    // cycle) or reloads (auto-init), and its status bit is set.
    std::size_t ReadFromMemory(int channel, std::uint8_t* out, std::size_t max_bytes);
    // The same for a write-to-memory transfer (recording).
    std::size_t WriteToMemory(int channel, const std::uint8_t* in, std::size_t max_bytes);
    bool Masked(int channel) const;
    bool TerminalCountReached(int channel) const;  // since the channel was last programmed
    // Bytes left before terminal count.
    std::uint32_t BytesLeft(int channel) const;

private:
    Machine& machine_;
};

}  // namespace pc
