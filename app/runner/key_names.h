#pragma once
// The keys of a US PC keyboard and the BIOS keyboard-buffer entries they
// make: the set-1 scan code and the character the BIOS stores with it. One
// table serves the scripted keys (--keys, --demo) and the window's keyboard.
#include <cstdint>
#include <optional>
#include <string_view>

namespace runner {

struct BiosKey {
    std::uint8_t scan_code;
    std::uint8_t character;
    bool operator==(const BiosKey&) const = default;
};

// How the shift keys act on a key.
enum class KeyKind : std::uint8_t {
    kPlain,   // Shift selects the second entry
    kLetter,  // Shift or Caps Lock (not both) selects the second entry
    kKeypad,  // Num Lock or Shift (not both) selects the second entry (the digit)
};

// One key cap: its BIOS words (scan code << 8 | character) alone, with
// Shift and with Ctrl; 0 where the BIOS stores nothing for that combination.
struct KeyCap {
    std::string_view name;  // named keys in upper case; main-block keys by their plain character
    KeyKind kind;
    std::uint16_t plain;
    std::uint16_t shifted;
    std::uint16_t ctrl;
};

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool caps_lock = false;
    bool num_lock = false;
};

// A key cap by name: "ESC", "F1", "PGDN", "KP8" (any case) or the plain
// character of a main-block key ("a", "1", ";"). Null when there is none.
const KeyCap* FindKeyCap(std::string_view name);
// The entry the BIOS stores for the key with these modifiers (Ctrl before
// Shift, as the BIOS tests them); nullopt when it stores nothing.
std::optional<BiosKey> BiosKeyFor(const KeyCap& cap, KeyModifiers modifiers);

// ESC, ENTER, SPACE, UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL,
// TAB, BACKSPACE, F1..F10 (any case), or one printable ASCII character
// (a shifted character comes with Shift: "A" is Shift+a).
std::optional<BiosKey> BiosKeyForName(std::string_view name);
std::optional<BiosKey> BiosKeyForCharacter(char c);

}  // namespace runner
