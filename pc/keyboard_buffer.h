#pragma once
// The BIOS keyboard buffer in the BIOS data area, filled as the BIOS
// keyboard interrupt would fill it.
//   0x41A head offset, 0x41C tail offset (from 0x400), buffer 0x41E..0x43D,
//   0x480 buffer start (0x1E), 0x482 buffer end (0x3E).
// Empty when head == tail, full when tail + 2 (wrapped) == head: 15 keys.
// Each entry: low byte the character (0 or 0xE0 for extended keys), high
// byte the scan code.
#include <cstdint>
#include <optional>

namespace pc {

class Memory;

class KeyboardBuffer {
public:
    static constexpr std::uint32_t kHead = 0x41A;
    static constexpr std::uint32_t kTail = 0x41C;
    static constexpr std::uint16_t kStart = 0x1E;
    static constexpr std::uint16_t kEnd = 0x3E;

    explicit KeyboardBuffer(Memory& memory) : memory_(memory) {}
    void Reset();
    // False when the buffer is full (the BIOS beeps and drops the key).
    bool Push(std::uint8_t scan_code, std::uint8_t character);
    std::optional<std::uint16_t> Peek() const;
    std::optional<std::uint16_t> Pop();
    bool Empty() const;

private:
    std::uint16_t Next(std::uint16_t offset) const;
    Memory& memory_;
};

}  // namespace pc
