/*
 * Emulates the PC/AT DMA controllers as a port device. The program programs channels through
 * Write8 and inspects them through Read8. Sound cards then pull or push data through
 * ReadFromMemory and WriteToMemory, which share Transfer. Transfer checks the channel's mode and
 * advances its address and count through Step, which handles terminal count, auto-init reload and
 * self-masking. The byte-pointer flip-flop of each controller is shared by the address and count
 * registers for both reads and writes, so the low and high bytes must alternate.
 */
#include "pc/dma8237.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {

constexpr std::uint16_t kController1 = 0x00;
constexpr std::uint16_t kController2 = 0xC0;
constexpr std::uint16_t kPages = 0x80;

// Register numbers within a controller.
enum Register : int {
    kStatusCommand = 8,
    kRequest = 9,
    kSingleMask = 10,
    kMode = 11,
    kClearFlipFlop = 12,
    kMasterClear = 13,
    kClearAllMasks = 14,
    kAllMasks = 15,
};

// The offset of each channel's page register within 0x80..0x8F, indexed by channel; this matches
// the page-register table in the header.
constexpr int kPageIndex[8] = {0x7, 0x3, 0x1, 0x2, 0xF, 0xB, 0x9, 0xA};

constexpr bool WordChannel(int channel) { return channel >= 4; }

}  // namespace

Dma8237::Dma8237(Machine& machine) : machine_(machine) {
    // Controller 2 spans 32 ports because it decodes only even ports.
    mappings_.push_back(machine_.ports.Map(kController1, 16, this));
    mappings_.push_back(machine_.ports.Map(kController2, 32, this));
    mappings_.push_back(machine_.ports.Map(kPages, 16, this));
}

Dma8237::~Dma8237() = default;

// The time argument is unused; flushing the machine's audio lets any card consuming DMA run up to
// now before a register changes under it.
void Dma8237::CatchUp(VirtualTime) { machine_.FlushAudio(); }

int Dma8237::PageIndexOf(int channel) { return kPageIndex[channel & 7]; }

std::uint8_t Dma8237::Read8(std::uint16_t port) {
    if (port >= kPages && port < kPages + 16) return pages_[port - kPages];
    if (port < kController1 + 16) return ReadRegister(0, port - kController1);
    // Halving drops the odd bit, so 0xC5 reaches the same register as 0xC4: register 2, the
    // address of channel 4 + 1 = 5.
    return ReadRegister(1, (port - kController2) >> 1);
}

void Dma8237::Write8(std::uint16_t port, std::uint8_t value) {
    if (port >= kPages && port < kPages + 16) {
        pages_[port - kPages] = value;
        return;
    }
    if (port < kController1 + 16) return WriteRegister(0, port - kController1, value);
    WriteRegister(1, (port - kController2) >> 1, value);
}

// Registers 0..7 interleave address and count by channel: reg / 2 is the channel and an odd reg is
// the count. Reads return the current values, not the base values, one byte per call as the
// flip-flop flips.
std::uint8_t Dma8237::ReadRegister(int controller, int reg) {
    Controller& c = controllers_[controller];
    if (reg < 8) {
        const Channel& ch = channels_[controller * 4 + reg / 2];
        const std::uint16_t word = (reg & 1) ? ch.count : ch.address;
        const bool high = c.flip_flop;
        c.flip_flop = !c.flip_flop;
        return static_cast<std::uint8_t>(high ? word >> 8 : word & 0xFF);
    }
    switch (reg) {
    case kStatusCommand: {
        const std::uint8_t status = c.status;
        c.status = 0;  // terminal-count bits clear on read
        return status;
    }
    case kMasterClear: return c.temporary;
    case kAllMasks: {
        // Bits 7..4 always read as 1; bits 3..0 are the channel masks.
        std::uint8_t masks = 0xF0;
        for (int i = 0; i < 4; ++i)
            if (channels_[controller * 4 + i].masked) masks = static_cast<std::uint8_t>(masks | (1u << i));
        return masks;
    }
    default: return PortBus::kOpenBus;
    }
}

// An address or count write sets the base and current value together. With the flip-flop clear,
// writing 0x34 and then 0x12 gives 0x1234. Reprogramming a channel forgets an earlier terminal
// count.
void Dma8237::WriteRegister(int controller, int reg, std::uint8_t value) {
    Controller& c = controllers_[controller];
    if (reg < 8) {
        Channel& ch = channels_[controller * 4 + reg / 2];
        std::uint16_t& base = (reg & 1) ? ch.base_count : ch.base_address;
        std::uint16_t& current = (reg & 1) ? ch.count : ch.address;
        if (c.flip_flop) base = static_cast<std::uint16_t>((base & 0x00FF) | (value << 8));
        else base = static_cast<std::uint16_t>((base & 0xFF00) | value);
        current = base;
        c.flip_flop = !c.flip_flop;
        ch.terminal_count = false;
        return;
    }
    switch (reg) {
    case kStatusCommand: c.command = value; break;
    case kRequest: break;  // software requests serve memory-to-memory transfers, not wired here
    case kSingleMask: channels_[controller * 4 + (value & 3)].masked = (value & 4) != 0; break;
    case kMode: {
        Channel& ch = channels_[controller * 4 + (value & 3)];
        ch.mode = value;
        ch.terminal_count = false;
        break;
    }
    case kClearFlipFlop: c.flip_flop = false; break;
    // Master clear resets the flip-flop, command, status and temporary registers and masks all
    // four channels. Addresses, counts and modes survive.
    case kMasterClear:
        c = Controller{};
        for (int i = 0; i < 4; ++i) channels_[controller * 4 + i].masked = true;
        break;
    case kClearAllMasks:
        for (int i = 0; i < 4; ++i) channels_[controller * 4 + i].masked = false;
        break;
    case kAllMasks:
        for (int i = 0; i < 4; ++i) channels_[controller * 4 + i].masked = (value >> i) & 1;
        break;
    default: break;
    }
}

std::uint32_t Dma8237::PhysicalAddress(int channel) const {
    const Channel& ch = channels_[channel];
    const std::uint32_t page = pages_[PageIndexOf(channel)];
    // Example: for channel 5 with page 0x13 and address 0x8000, the result is (0x12 << 16) |
    // 0x10000 = 0x130000.
    if (WordChannel(channel)) return ((page & 0xFEu) << 16) | (static_cast<std::uint32_t>(ch.address) << 1);
    return (page << 16) | ch.address;
}

bool Dma8237::Step(int channel) {
    Channel& ch = channels_[channel];
    const bool decrement = (ch.mode & 0x20) != 0;
    // The address counter is 16 bits wide: it wraps without carrying into the page.
    ch.address = static_cast<std::uint16_t>(decrement ? ch.address - 1 : ch.address + 1);
    // The terminal count is the unit taken while the count is 0; the count then wraps to 0xFFFF.
    const bool terminal = ch.count == 0;
    ch.count = static_cast<std::uint16_t>(ch.count - 1);
    if (!terminal) return false;
    ch.terminal_count = true;
    controllers_[channel / 4].status = static_cast<std::uint8_t>(controllers_[channel / 4].status | (1u << (channel & 3)));
    if (ch.mode & 0x10) {  // auto-init
        ch.address = ch.base_address;
        ch.count = ch.base_count;
    } else {
        ch.masked = true;
    }
    return true;
}

std::size_t Dma8237::Transfer(int channel, Direction direction, std::uint8_t* out, const std::uint8_t* in, std::size_t max_bytes) {
    if (!ValidChannel(channel)) return 0;
    const Channel& ch = channels_[channel];
    if (ch.masked) return 0;
    // A transfer that does not match the channel's setup moves nothing. The mode bits 3..2 must be
    // 10 for reading from memory and 01 for writing to it.
    if ((ch.mode & 0xC0) == 0xC0) return 0;  // cascade: the channel serves another controller
    const std::uint8_t transfer = (ch.mode >> 2) & 3;
    if (transfer != (direction == Direction::kReadFromMemory ? 2 : 1)) return 0;
    Memory& memory = machine_.memory;
    const std::size_t unit = WordChannel(channel) ? 2 : 1;
    std::size_t moved = 0;
    if (unit == 1) {
        // Byte channels in runs: every unit but a run's last only moves the
        // address and the count; the last may wrap the address inside its
        // page or reach the terminal count, and takes the one-step way.
        while (moved < max_bytes) {
            Channel& c = channels_[channel];
            const bool decrement = (c.mode & 0x20) != 0;
            // Units left before the 16-bit address wraps. Incrementing from 0xFFF0 leaves 16;
            // decrementing from 5 leaves 6. Each run is at least one unit, so run - 1 never
            // underflows.
            const std::size_t to_wrap = decrement ? c.address + 1u : 0x10000u - c.address;
            const std::size_t run = std::min({max_bytes - moved, static_cast<std::size_t>(c.count) + 1, to_wrap});
            const std::uint32_t at = PhysicalAddress(channel);
            for (std::size_t i = 0; i < run; ++i) {
                // Because run never passes the wrap, these addresses stay inside the channel's
                // page and can be computed from a single PhysicalAddress.
                const std::uint32_t a = decrement ? at - static_cast<std::uint32_t>(i) : at + static_cast<std::uint32_t>(i);
                if (direction == Direction::kReadFromMemory) out[moved + i] = memory.Read8(a);
                else memory.Write8(a, in[moved + i]);
            }
            const auto steps = static_cast<std::uint16_t>(run - 1);
            c.address = static_cast<std::uint16_t>(decrement ? c.address - steps : c.address + steps);
            c.count = static_cast<std::uint16_t>(c.count - steps);
            moved += run;
            // Example: with count 9 at address 0x100, run is 10. Nine direct steps reach address
            // 0x109 and count 0, then Step moves to 0x10A and hits terminal count. A single-cycle
            // channel then stops with 10 bytes moved; an auto-init channel continues from its
            // reloaded base.
            if (Step(channel) && (c.mode & 0x10) == 0) break;
        }
        return moved;
    }
    // Word channels take one word per Step and recompute the address each time, because address <<
    // 1 wraps inside the 128 KB page. An odd last byte is left unmoved.
    while (moved + unit <= max_bytes) {
        const std::uint32_t at = PhysicalAddress(channel);
        for (std::size_t b = 0; b < unit; ++b) {
            if (direction == Direction::kReadFromMemory) out[moved + b] = memory.Read8(at + static_cast<std::uint32_t>(b));
            else memory.Write8(at + static_cast<std::uint32_t>(b), in[moved + b]);
        }
        moved += unit;
        if (Step(channel) && (channels_[channel].mode & 0x10) == 0) break;
    }
    return moved;
}

std::size_t Dma8237::ReadFromMemory(int channel, std::uint8_t* out, std::size_t max_bytes) {
    return Transfer(channel, Direction::kReadFromMemory, out, nullptr, max_bytes);
}

std::size_t Dma8237::WriteToMemory(int channel, const std::uint8_t* in, std::size_t max_bytes) {
    return Transfer(channel, Direction::kWriteToMemory, nullptr, in, max_bytes);
}

bool Dma8237::Masked(int channel) const { return !ValidChannel(channel) || channels_[channel].masked; }

bool Dma8237::TerminalCountReached(int channel) const { return ValidChannel(channel) && channels_[channel].terminal_count; }

std::uint32_t Dma8237::BytesLeft(int channel) const {
    if (!ValidChannel(channel)) return 0;
    const Channel& ch = channels_[channel];
    // A single-cycle channel past terminal count has nothing left; otherwise count + 1 units
    // remain. For example, count 0x0FFF on channel 5 leaves 8192 bytes.
    if (ch.terminal_count && (ch.mode & 0x10) == 0) return 0;
    const std::uint32_t units = static_cast<std::uint32_t>(ch.count) + 1;
    return WordChannel(channel) ? units * 2 : units;
}

std::uint8_t Dma8237::Mode(int channel) const { return ValidChannel(channel) ? channels_[channel].mode : 0; }
std::uint8_t Dma8237::Page(int channel) const { return ValidChannel(channel) ? pages_[PageIndexOf(channel)] : 0; }
std::uint16_t Dma8237::CurrentAddress(int channel) const { return ValidChannel(channel) ? channels_[channel].address : 0; }
std::uint16_t Dma8237::CurrentCount(int channel) const { return ValidChannel(channel) ? channels_[channel].count : 0; }

}  // namespace pc
