/*
 * Plain register snapshot with 16- and 8-bit views onto the 32-bit fields, setters for the carry
 * and zero flags, and the real-mode segment:offset to linear conversion.
 */
#pragma once
// Registers handed to and returned from a real-mode interrupt service.
#include <cstdint>

namespace pc {

// Bit positions as in the x86 FLAGS register.
inline constexpr std::uint16_t kFlagCarry = 1u << 0;
inline constexpr std::uint16_t kFlagZero = 1u << 6;

struct Registers {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0;
    std::uint16_t flags = 0, ds = 0, es = 0;

    std::uint8_t ah() const { return static_cast<std::uint8_t>(eax >> 8); }
    std::uint8_t al() const { return static_cast<std::uint8_t>(eax); }
    std::uint16_t ax() const { return static_cast<std::uint16_t>(eax); }
    std::uint16_t bx() const { return static_cast<std::uint16_t>(ebx); }
    std::uint16_t cx() const { return static_cast<std::uint16_t>(ecx); }
    std::uint16_t dx() const { return static_cast<std::uint16_t>(edx); }
    std::uint8_t dh() const { return static_cast<std::uint8_t>(edx >> 8); }
    std::uint8_t dl() const { return static_cast<std::uint8_t>(edx); }
    // The setters replace only the low 16 bits and keep the upper half of the 32-bit register.
    void set_ax(std::uint16_t v) { eax = (eax & 0xFFFF0000u) | v; }
    void set_dx(std::uint16_t v) { edx = (edx & 0xFFFF0000u) | v; }
    void set_carry(bool on) { flags = static_cast<std::uint16_t>(on ? (flags | kFlagCarry) : (flags & ~kFlagCarry)); }
    void set_zero(bool on) { flags = static_cast<std::uint16_t>(on ? (flags | kFlagZero) : (flags & ~kFlagZero)); }
};

// Segment times 16 plus offset, with no wrap at 1 MB: 0xB800:0x0010 gives 0xB8010, and
// 0xFFFF:0xFFFF gives 0x10FFEF.
inline std::uint32_t RealModeLinear(std::uint16_t segment, std::uint16_t offset) {
    return (static_cast<std::uint32_t>(segment) << 4) + offset;
}

}  // namespace pc
