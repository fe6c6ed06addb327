// The desktop's keys as BIOS keyboard-buffer entries, and the same table
// under the names of scripted keys.
#include <gtest/gtest.h>

#include "app/runner/key_names.h"
#include "app/sdl/sdl_keys.h"

namespace {

// One simulated key press: the SDL scancode, the modifier state held with it, and the buffer word
// expected from it, packed as the BIOS stores it (scan code high byte, character low byte), or -1
// when BiosKeyForPress must return nothing.
struct PressCase {
    SDL_Scancode code;
    Uint16 mod;
    int word;  // scan << 8 | character; -1: nothing stored
};

// The table pins the modifier rules. Shift and Caps Lock cancel on letters (A with both gives
// 0x1E61), Ctrl+A gives character 0x01, and keypad 8 yields '8' (0x38) only with Num Lock, which
// Shift undoes. Arrow keys keep 0xE0 even with Shift held.
TEST(SdlKeys, PhysicalKeysBecomeBiosEntries) {
    const PressCase cases[] = {
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x011B},
        {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C0D},
        {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x1C0D},
        {SDL_SCANCODE_SPACE, KMOD_NONE, 0x3920},
        {SDL_SCANCODE_UP, KMOD_NONE, 0x48E0},  // grey keys: 0xE0, which int 16h 00h/01h turn into 0
        {SDL_SCANCODE_DOWN, KMOD_SHIFT, 0x50E0},
        {SDL_SCANCODE_LEFT, KMOD_NONE, 0x4BE0},
        {SDL_SCANCODE_RIGHT, KMOD_NONE, 0x4DE0},
        {SDL_SCANCODE_A, KMOD_NONE, 0x1E61},
        {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},
        {SDL_SCANCODE_A, KMOD_CAPS, 0x1E41},
        {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 0x1E61},
        {SDL_SCANCODE_A, KMOD_LCTRL, 0x1E01},
        {SDL_SCANCODE_Z, KMOD_NONE, 0x2C7A},
        {SDL_SCANCODE_1, KMOD_NONE, 0x0231},
        {SDL_SCANCODE_1, KMOD_CAPS, 0x0231},  // Caps Lock leaves digits alone
        {SDL_SCANCODE_1, KMOD_SHIFT, 0x0221},
        {SDL_SCANCODE_2, KMOD_SHIFT, 0x0340},
        {SDL_SCANCODE_0, KMOD_NONE, 0x0B30},
        {SDL_SCANCODE_SEMICOLON, KMOD_NONE, 0x273B},
        {SDL_SCANCODE_APOSTROPHE, KMOD_SHIFT, 0x2822},
        {SDL_SCANCODE_SLASH, KMOD_SHIFT, 0x353F},
        {SDL_SCANCODE_GRAVE, KMOD_SHIFT, 0x297E},
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x0E08},
        {SDL_SCANCODE_TAB, KMOD_SHIFT, 0x0F00},
        {SDL_SCANCODE_F1, KMOD_NONE, 0x3B00},
        {SDL_SCANCODE_F1, KMOD_SHIFT, 0x5400},
        {SDL_SCANCODE_F10, KMOD_CTRL, 0x6700},
        {SDL_SCANCODE_KP_8, KMOD_NONE, 0x4800},
        {SDL_SCANCODE_KP_8, KMOD_NUM, 0x4838},
        {SDL_SCANCODE_KP_8, KMOD_NUM | KMOD_SHIFT, 0x4800},
        {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 0x532E},
        {SDL_SCANCODE_A, KMOD_LALT, -1},  // Alt belongs to the window's keys
        {SDL_SCANCODE_1, KMOD_CTRL, -1},  // no Ctrl code
        {SDL_SCANCODE_LSHIFT, KMOD_NONE, -1},
        {SDL_SCANCODE_F11, KMOD_NONE, -1},
        {SDL_SCANCODE_PAUSE, KMOD_NONE, -1},
    };
    // Each failure is traced with the key's SDL name and the modifier mask, so a bad row in the
    // table is identifiable.
    for (const PressCase& c : cases) {
        SCOPED_TRACE(std::string(SDL_GetScancodeName(c.code)) + " mod " + std::to_string(c.mod));
        const auto key = sdl_front::BiosKeyForPress(c.code, c.mod);
        if (c.word < 0) {
            EXPECT_FALSE(key.has_value());
            continue;
        }
        ASSERT_TRUE(key.has_value());
        // The expected word is split the same way the entry holds it; for 0x1E41 that is scan code
        // 0x1E and character 0x41.
        EXPECT_EQ(key->scan_code, c.word >> 8);
        EXPECT_EQ(key->character, c.word & 0xFF);
    }
}

// Walks the SDL scancodes in enum order from A through keypad period, which spans letters, digits,
// punctuation, function, editing and keypad keys.
TEST(SdlKeys, EveryKeyOfTheUsKeyboardHasACap) {
    for (int code = SDL_SCANCODE_A; code <= SDL_SCANCODE_KP_PERIOD; ++code) {
        const auto scancode = static_cast<SDL_Scancode>(code);
        // These eight keys must have no cap. F11 and Pause also give no BIOS entry in the press
        // test above.
        const bool pc_key = !(code == SDL_SCANCODE_F11 || code == SDL_SCANCODE_F12 || code == SDL_SCANCODE_PRINTSCREEN ||
                              code == SDL_SCANCODE_SCROLLLOCK || code == SDL_SCANCODE_PAUSE ||
                              code == SDL_SCANCODE_NUMLOCKCLEAR || code == SDL_SCANCODE_CAPSLOCK ||
                              code == SDL_SCANCODE_NONUSHASH);
        // A missing cap for any other code in the range fails with that key's name.
        EXPECT_EQ(sdl_front::KeyCapFor(scancode) != nullptr, pc_key) << SDL_GetScancodeName(scancode);
    }
}

// Names are matched without regard to case (ESC and esc, left). A single printable character maps
// to the key that types it, with Shift where needed: "!" is Shift+1, 0x0221. Unknown names, the
// empty string and a tab character give nothing. TAB by name stores character 0x09, unlike
// Shift+Tab's 0x0F00.
TEST(SdlKeys, ScriptedKeyNamesUseTheSameTable) {
    const struct {
        const char* name;
        int word;
    } cases[] = {
        {"ESC", 0x011B}, {"esc", 0x011B}, {"Enter", 0x1C0D}, {"SPACE", 0x3920}, {"UP", 0x48E0},
        {"left", 0x4BE0}, {"PGDN", 0x51E0}, {"F10", 0x4400}, {"TAB", 0x0F09},  {"a", 0x1E61},
        {"A", 0x1E41},   {"!", 0x0221},   {",", 0x332C},    {" ", 0x3920},     {"KP8", 0x4800},
        {"nope", -1},    {"", -1},        {"\t", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = runner::BiosKeyForName(c.name);
        if (c.word < 0) {
            EXPECT_FALSE(key.has_value());
            continue;
        }
        ASSERT_TRUE(key.has_value());
        // The word is rebuilt from the two fields so one assertion compares against the table's
        // packed value.
        EXPECT_EQ((key->scan_code << 8) | key->character, c.word);
    }
}

}  // namespace
