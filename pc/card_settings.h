#pragma once
// Where the emulated sound cards sit, read from the same ULTRASND and
// BLASTER values the program will find in its environment, so that the
// program finds the cards exactly where the values say.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

struct GusSettings {
    bool present = true;
    std::uint16_t base_port = 0x240;
    std::uint8_t play_dma = 3;
    std::uint8_t record_dma = 3;
    std::uint8_t gf1_irq = 5;
    std::uint8_t midi_irq = 5;
    std::uint32_t memory_kb = 1024;  // 256, 512, 768 or 1024
};

struct SbSettings {
    bool present = true;
    std::uint16_t base_port = 0x220;
    std::uint8_t irq = 7;
    std::uint8_t dma = 1;
    std::uint8_t type = 6;  // the T field; the DSP version follows it
};

inline constexpr std::string_view kDefaultUltrasnd = "240,3,3,5,5";
inline constexpr std::string_view kDefaultBlaster = "A220 I7 D1 T6";

// Lenient readers for placing the emulated card: fields that cannot be
// read keep their defaults. (The program reads the values its own way.)
GusSettings GusSettingsFrom(std::string_view ultrasnd, GusSettings defaults = {});
SbSettings SbSettingsFrom(std::string_view blaster, SbSettings defaults = {});

}  // namespace pc
