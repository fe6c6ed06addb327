/*
 * Finds the PC key cap under a physical key position, given either as a HID keyboard-page usage
 * number or as the browser's code name for that position. A table of 88 positions pairs each usage
 * and code with a cap name, and the cap itself comes from FindKeyCap, so the words a key produces
 * are defined once, in the key-name table. Both lookups scan the table in order and return the cap
 * of the first matching entry, or null when no entry matches.
 */
#include "app/runner/key_positions.h"

#include <array>

namespace runner {

namespace {

// One physical position: its HID usage, the browser's code string for it, and the name FindKeyCap
// looks up.
struct Position {
    std::uint16_t usage;
    std::string_view code;
    std::string_view cap;
};

// Cap names must be spelled as FindKeyCap finds them: one-character names are compared exactly, so
// a letter must stay lower case here ("A" would find no cap). Longer names are upper-cased there,
// so their case here does not matter. Usage 0x58 (NumpadEnter) leads to KPENTER, whose words are
// those of the main Enter.
constexpr std::array<Position, 88> kPositions = {{
    {0x29, "Escape", "ESC"},        {0x1E, "Digit1", "1"},       {0x1F, "Digit2", "2"},
    {0x20, "Digit3", "3"},          {0x21, "Digit4", "4"},       {0x22, "Digit5", "5"},
    {0x23, "Digit6", "6"},          {0x24, "Digit7", "7"},       {0x25, "Digit8", "8"},
    {0x26, "Digit9", "9"},          {0x27, "Digit0", "0"},       {0x2D, "Minus", "-"},
    {0x2E, "Equal", "="},           {0x2A, "Backspace", "BACKSPACE"}, {0x2B, "Tab", "TAB"},
    {0x14, "KeyQ", "q"},            {0x1A, "KeyW", "w"},         {0x08, "KeyE", "e"},
    {0x15, "KeyR", "r"},            {0x17, "KeyT", "t"},         {0x1C, "KeyY", "y"},
    {0x18, "KeyU", "u"},            {0x0C, "KeyI", "i"},         {0x12, "KeyO", "o"},
    {0x13, "KeyP", "p"},            {0x2F, "BracketLeft", "["},  {0x30, "BracketRight", "]"},
    {0x28, "Enter", "ENTER"},       {0x04, "KeyA", "a"},         {0x16, "KeyS", "s"},
    {0x07, "KeyD", "d"},            {0x09, "KeyF", "f"},         {0x0A, "KeyG", "g"},
    {0x0B, "KeyH", "h"},            {0x0D, "KeyJ", "j"},         {0x0E, "KeyK", "k"},
    {0x0F, "KeyL", "l"},            {0x33, "Semicolon", ";"},    {0x34, "Quote", "'"},
    {0x35, "Backquote", "`"},       {0x31, "Backslash", "\\"},   {0x1D, "KeyZ", "z"},
    {0x1B, "KeyX", "x"},            {0x06, "KeyC", "c"},         {0x19, "KeyV", "v"},
    {0x05, "KeyB", "b"},            {0x11, "KeyN", "n"},         {0x10, "KeyM", "m"},
    {0x36, "Comma", ","},           {0x37, "Period", "."},       {0x38, "Slash", "/"},
    {0x55, "NumpadMultiply", "KP*"}, {0x2C, "Space", "SPACE"},   {0x3A, "F1", "F1"},
    {0x3B, "F2", "F2"},             {0x3C, "F3", "F3"},          {0x3D, "F4", "F4"},
    {0x3E, "F5", "F5"},             {0x3F, "F6", "F6"},          {0x40, "F7", "F7"},
    {0x41, "F8", "F8"},             {0x42, "F9", "F9"},          {0x43, "F10", "F10"},
    {0x4A, "Home", "HOME"},         {0x52, "ArrowUp", "UP"},     {0x4B, "PageUp", "PGUP"},
    {0x50, "ArrowLeft", "LEFT"},    {0x4F, "ArrowRight", "RIGHT"}, {0x4D, "End", "END"},
    {0x51, "ArrowDown", "DOWN"},    {0x4E, "PageDown", "PGDN"},  {0x49, "Insert", "INS"},
    {0x4C, "Delete", "DEL"},        {0x5F, "Numpad7", "KP7"},    {0x60, "Numpad8", "KP8"},
    {0x61, "Numpad9", "KP9"},       {0x56, "NumpadSubtract", "KP-"}, {0x5C, "Numpad4", "KP4"},
    {0x5D, "Numpad5", "KP5"},       {0x5E, "Numpad6", "KP6"},    {0x57, "NumpadAdd", "KP+"},
    {0x59, "Numpad1", "KP1"},       {0x5A, "Numpad2", "KP2"},    {0x5B, "Numpad3", "KP3"},
    {0x62, "Numpad0", "KP0"},       {0x63, "NumpadDecimal", "KP."}, {0x54, "NumpadDivide", "KP/"},
    {0x58, "NumpadEnter", "KPENTER"},
}};

}  // namespace

// Linear search by usage number. A usage absent from the table gives null. Usage 0x04 gives the
// "a" cap, whose plain word is 0x1E61.
const KeyCap* KeyCapAtUsage(std::uint16_t usage) {
    for (const Position& p : kPositions) {
        if (p.usage == usage) return FindKeyCap(p.cap);
    }
    return nullptr;
}

// The code string is compared exactly and case-sensitively: "KeyA" finds the "a" cap, and "keya"
// gives null.
const KeyCap* KeyCapAtCode(std::string_view code) {
    for (const Position& p : kPositions) {
        if (p.code == code) return FindKeyCap(p.cap);
    }
    return nullptr;
}

}  // namespace runner
