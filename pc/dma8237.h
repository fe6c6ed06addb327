#pragma once
// The two 8237A DMA controllers of a PC/AT (channels 0..3 byte-wide,
// 4..7 word-wide) with their page registers.
//
//   controller 1   controller 2   register (write / read)
//   0x00 + 2n      0xC0 + 4n      channel n base+current address / current address
//   0x01 + 2n      0xC2 + 4n      channel n base+current count   / current count
//   0x08           0xD0           command                        / status
//   0x09           0xD2           request
//   0x0A           0xD4           single mask: bits 1-0 channel, bit 2 = 1 masks
//   0x0B           0xD6           mode: bits 1-0 channel, 3-2 transfer (01 write to
//                                 memory, 10 read from memory), 4 auto-init,
//                                 5 address decrement, 7-6 demand/single/block/cascade
//   0x0C           0xD8           clear the byte-pointer flip-flop
//   0x0D           0xDA           master clear (all masked)  / temporary register
//   0x0E           0xDC           clear all masks
//   0x0F           0xDE           write all masks            / all masks
// Controller 2 decodes only even ports; an odd port reaches the register
// below it. The 16-bit address and count registers take two bytes, low
// byte first, through the flip-flop. Status bits 3-0: terminal count
// reached on channel 0..3 of that controller, cleared when the status is read.
//
// Page registers (0x80..0x8F hold a byte each; these are wired to a channel):
//   ch0 0x87  ch1 0x83  ch2 0x81  ch3 0x82  ch4 0x8F  ch5 0x8B  ch6 0x89  ch7 0x8A
//
// Address generation: byte channels address page << 16 | address, and the
// 16-bit address counter wraps inside its 64 KB page. Word channels address
// (page & 0xFE) << 16 | address << 1: address bit 15 becomes A16 and page
// bit 0 is unused, so a word transfer wraps inside its 128 KB page. Counts
// are units - 1 (bytes on 0..3, words on 4..7); the unit after count 0 is
// the terminal count, where a single-cycle channel masks itself and an
// auto-init channel reloads its base address and count.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/port_bus.h"

namespace pc {

class Machine;

class Dma8237 : public PortDevice {
public:
    explicit Dma8237(Machine& machine);
    ~Dma8237() override;
    // Brings the devices that request DMA up to now, so that a transfer
    // reprogrammed under them has moved exactly what it moved by now.
    void CatchUp(VirtualTime now) override;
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

    // Inspection for tests and debugging.
    std::uint8_t Mode(int channel) const;
    std::uint8_t Page(int channel) const;
    std::uint16_t CurrentAddress(int channel) const;
    std::uint16_t CurrentCount(int channel) const;

private:
    struct Channel {
        std::uint16_t base_address = 0;
        std::uint16_t base_count = 0;
        std::uint16_t address = 0;
        std::uint16_t count = 0;
        std::uint8_t mode = 0;
        bool masked = true;
        bool terminal_count = false;  // since last programmed; cleared by auto-init reload
    };
    struct Controller {
        bool flip_flop = false;  // false: the next byte is the low byte
        std::uint8_t command = 0;
        std::uint8_t status = 0;
        std::uint8_t temporary = 0;
    };
    enum class Direction { kReadFromMemory, kWriteToMemory };

    std::size_t Transfer(int channel, Direction direction, std::uint8_t* out, const std::uint8_t* in, std::size_t max_bytes);
    // Moves the channel's address and count on by one unit; true at terminal count.
    bool Step(int channel);
    std::uint32_t PhysicalAddress(int channel) const;
    void WriteRegister(int controller, int reg, std::uint8_t value);
    std::uint8_t ReadRegister(int controller, int reg);
    static int PageIndexOf(int channel);
    static bool ValidChannel(int channel) { return channel >= 0 && channel < 8; }

    Machine& machine_;
    std::array<Channel, 8> channels_{};
    std::array<Controller, 2> controllers_{};
    std::array<std::uint8_t, 16> pages_{};  // ports 0x80..0x8F
    std::vector<PortBus::Mapping> mappings_;
};

}  // namespace pc
