#pragma once
// BIOS keyboard-buffer entries of a US keyboard: the set-1 scan code and
// the character the BIOS stores with it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace runner {

struct BiosKey {
    std::uint8_t scan_code;
    std::uint8_t character;
    bool operator==(const BiosKey&) const = default;
};

// ESC, ENTER, SPACE, UP, DOWN, LEFT, RIGHT (any case), or one printable
// ASCII character.
std::optional<BiosKey> BiosKeyForName(std::string_view name);
std::optional<BiosKey> BiosKeyForCharacter(char c);

}  // namespace runner
