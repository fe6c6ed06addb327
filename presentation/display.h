#pragma once
// Retrace waits, palette uploads at a darkness level, the DAC read-back and
// the key wait that every screen of the disk uses.
#include <cstdint>

extern std::uint8_t PaletteStart;
extern std::uint32_t PaletteCount;

inline constexpr std::uint32_t kFrameBufferAddress = 0xA0000;
inline constexpr std::uint32_t kTextScreenAddress = 0xB8000;

void WaitRetrace();
void SetPaletteLevel(std::uint8_t level, const std::uint8_t* colours);
void SetUpperPaletteLevel(std::uint8_t level, const std::uint8_t* colours);
void ReadDacPalette(std::uint8_t* destination);
void WaitKey();
