#pragma once
// The keyboard BIOS (interrupt 16h) as the menu and the text pages ask it.
#include <cstdint>

inline constexpr std::uint8_t kScanEsc = 0x01;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanRight = 0x4D;

struct BiosKeyStroke {
    std::uint8_t scanCode;
    std::uint8_t character;
};

bool KeyWaiting();
BiosKeyStroke ReadKey();
