/*
 * Maps key names and characters to BIOS keyboard-buffer entries through one table of 88 key caps,
 * each with a plain, a shifted and a Ctrl word. FindKeyCap finds a cap by name, and BiosKeyFor
 * chooses one of its words from the modifiers. FromWord splits the chosen word into scan code and
 * character, and treats 0 as "nothing stored". BiosKeyForName sends single characters to
 * BiosKeyForCharacter, which searches the table by character, and longer names through FindKeyCap
 * with no modifiers held.
 */
#include "app/runner/key_names.h"

#include <array>
#include <cctype>
#include <string>

namespace runner {

namespace {

// BIOS words of a US enhanced keyboard (scan code in the high byte). The
// grey cursor block stores 0xE0 as its character, as the enhanced BIOS
// does; int 16h functions 00h/01h hand it to the program as 0. The keypad
// gives its digit with Num Lock and the cursor word without it. Enter on
// the keypad is stored as the main Enter, which is what functions 00h/01h
// return for it.
//
//   key        plain   shift   ctrl
constexpr std::array<KeyCap, 88> kKeyCaps = {{
    {"ESC", KeyKind::kPlain, 0x011B, 0x011B, 0x011B},
    {"1", KeyKind::kPlain, 0x0231, 0x0221, 0},
    {"2", KeyKind::kPlain, 0x0332, 0x0340, 0x0300},
    {"3", KeyKind::kPlain, 0x0433, 0x0423, 0},
    {"4", KeyKind::kPlain, 0x0534, 0x0524, 0},
    {"5", KeyKind::kPlain, 0x0635, 0x0625, 0},
    {"6", KeyKind::kPlain, 0x0736, 0x075E, 0x071E},
    {"7", KeyKind::kPlain, 0x0837, 0x0826, 0},
    {"8", KeyKind::kPlain, 0x0938, 0x092A, 0},
    {"9", KeyKind::kPlain, 0x0A39, 0x0A28, 0},
    {"0", KeyKind::kPlain, 0x0B30, 0x0B29, 0},
    {"-", KeyKind::kPlain, 0x0C2D, 0x0C5F, 0x0C1F},
    {"=", KeyKind::kPlain, 0x0D3D, 0x0D2B, 0},
    {"BACKSPACE", KeyKind::kPlain, 0x0E08, 0x0E08, 0x0E7F},
    {"TAB", KeyKind::kPlain, 0x0F09, 0x0F00, 0},
    {"q", KeyKind::kLetter, 0x1071, 0x1051, 0x1011},
    {"w", KeyKind::kLetter, 0x1177, 0x1157, 0x1117},
    {"e", KeyKind::kLetter, 0x1265, 0x1245, 0x1205},
    {"r", KeyKind::kLetter, 0x1372, 0x1352, 0x1312},
    {"t", KeyKind::kLetter, 0x1474, 0x1454, 0x1414},
    {"y", KeyKind::kLetter, 0x1579, 0x1559, 0x1519},
    {"u", KeyKind::kLetter, 0x1675, 0x1655, 0x1615},
    {"i", KeyKind::kLetter, 0x1769, 0x1749, 0x1709},
    {"o", KeyKind::kLetter, 0x186F, 0x184F, 0x180F},
    {"p", KeyKind::kLetter, 0x1970, 0x1950, 0x1910},
    {"[", KeyKind::kPlain, 0x1A5B, 0x1A7B, 0x1A1B},
    {"]", KeyKind::kPlain, 0x1B5D, 0x1B7D, 0x1B1D},
    {"ENTER", KeyKind::kPlain, 0x1C0D, 0x1C0D, 0x1C0A},
    {"a", KeyKind::kLetter, 0x1E61, 0x1E41, 0x1E01},
    {"s", KeyKind::kLetter, 0x1F73, 0x1F53, 0x1F13},
    {"d", KeyKind::kLetter, 0x2064, 0x2044, 0x2004},
    {"f", KeyKind::kLetter, 0x2166, 0x2146, 0x2106},
    {"g", KeyKind::kLetter, 0x2267, 0x2247, 0x2207},
    {"h", KeyKind::kLetter, 0x2368, 0x2348, 0x2308},
    {"j", KeyKind::kLetter, 0x246A, 0x244A, 0x240A},
    {"k", KeyKind::kLetter, 0x256B, 0x254B, 0x250B},
    {"l", KeyKind::kLetter, 0x266C, 0x264C, 0x260C},
    {";", KeyKind::kPlain, 0x273B, 0x273A, 0},
    {"'", KeyKind::kPlain, 0x2827, 0x2822, 0},
    {"`", KeyKind::kPlain, 0x2960, 0x297E, 0},
    {"\\", KeyKind::kPlain, 0x2B5C, 0x2B7C, 0x2B1C},
    {"z", KeyKind::kLetter, 0x2C7A, 0x2C5A, 0x2C1A},
    {"x", KeyKind::kLetter, 0x2D78, 0x2D58, 0x2D18},
    {"c", KeyKind::kLetter, 0x2E63, 0x2E43, 0x2E03},
    {"v", KeyKind::kLetter, 0x2F76, 0x2F56, 0x2F16},
    {"b", KeyKind::kLetter, 0x3062, 0x3042, 0x3002},
    {"n", KeyKind::kLetter, 0x316E, 0x314E, 0x310E},
    {"m", KeyKind::kLetter, 0x326D, 0x324D, 0x320D},
    {",", KeyKind::kPlain, 0x332C, 0x333C, 0},
    {".", KeyKind::kPlain, 0x342E, 0x343E, 0},
    {"/", KeyKind::kPlain, 0x352F, 0x353F, 0},
    {"KP*", KeyKind::kPlain, 0x372A, 0x372A, 0},
    {"SPACE", KeyKind::kPlain, 0x3920, 0x3920, 0x3920},
    {"F1", KeyKind::kPlain, 0x3B00, 0x5400, 0x5E00},
    {"F2", KeyKind::kPlain, 0x3C00, 0x5500, 0x5F00},
    {"F3", KeyKind::kPlain, 0x3D00, 0x5600, 0x6000},
    {"F4", KeyKind::kPlain, 0x3E00, 0x5700, 0x6100},
    {"F5", KeyKind::kPlain, 0x3F00, 0x5800, 0x6200},
    {"F6", KeyKind::kPlain, 0x4000, 0x5900, 0x6300},
    {"F7", KeyKind::kPlain, 0x4100, 0x5A00, 0x6400},
    {"F8", KeyKind::kPlain, 0x4200, 0x5B00, 0x6500},
    {"F9", KeyKind::kPlain, 0x4300, 0x5C00, 0x6600},
    {"F10", KeyKind::kPlain, 0x4400, 0x5D00, 0x6700},
    {"HOME", KeyKind::kPlain, 0x47E0, 0x47E0, 0x77E0},
    {"UP", KeyKind::kPlain, 0x48E0, 0x48E0, 0},
    {"PGUP", KeyKind::kPlain, 0x49E0, 0x49E0, 0x84E0},
    {"LEFT", KeyKind::kPlain, 0x4BE0, 0x4BE0, 0x73E0},
    {"RIGHT", KeyKind::kPlain, 0x4DE0, 0x4DE0, 0x74E0},
    {"END", KeyKind::kPlain, 0x4FE0, 0x4FE0, 0x75E0},
    {"DOWN", KeyKind::kPlain, 0x50E0, 0x50E0, 0},
    {"PGDN", KeyKind::kPlain, 0x51E0, 0x51E0, 0x76E0},
    {"INS", KeyKind::kPlain, 0x52E0, 0x52E0, 0},
    {"DEL", KeyKind::kPlain, 0x53E0, 0x53E0, 0},
    {"KP7", KeyKind::kKeypad, 0x4700, 0x4737, 0x7700},
    {"KP8", KeyKind::kKeypad, 0x4800, 0x4838, 0},
    {"KP9", KeyKind::kKeypad, 0x4900, 0x4939, 0x8400},
    {"KP-", KeyKind::kPlain, 0x4A2D, 0x4A2D, 0},
    {"KP4", KeyKind::kKeypad, 0x4B00, 0x4B34, 0x7300},
    {"KP6", KeyKind::kKeypad, 0x4D00, 0x4D36, 0x7400},
    {"KP+", KeyKind::kPlain, 0x4E2B, 0x4E2B, 0},
    {"KP1", KeyKind::kKeypad, 0x4F00, 0x4F31, 0x7500},
    {"KP2", KeyKind::kKeypad, 0x5000, 0x5032, 0},
    {"KP3", KeyKind::kKeypad, 0x5100, 0x5133, 0x7600},
    {"KP5", KeyKind::kKeypad, 0, 0x4C35, 0},
    {"KP0", KeyKind::kKeypad, 0x5200, 0x5230, 0},
    {"KP.", KeyKind::kKeypad, 0x5300, 0x532E, 0},
    {"KP/", KeyKind::kPlain, 0x352F, 0x352F, 0},
    {"KPENTER", KeyKind::kPlain, 0x1C0D, 0x1C0D, 0x1C0A},
}};

// Word 0 marks a combination the BIOS stores nothing for. Otherwise the high byte is the scan code
// and the low byte the character: 0x1E61 gives scan 0x1E, character 0x61.
std::optional<BiosKey> FromWord(std::uint16_t word) {
    if (word == 0) return std::nullopt;
    return BiosKey{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)};
}

}  // namespace

const KeyCap* FindKeyCap(std::string_view name) {
    // An empty name finds nothing and is never matched against the table.
    if (name.empty()) return nullptr;
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Main-block keys go by their exact plain character, named keys in any case.
    const std::string_view wanted = name.size() == 1 ? name : std::string_view(upper);
    for (const KeyCap& k : kKeyCaps) {
        // Linear scan; the first cap whose name matches is returned.
        if (k.name == wanted) return &k;
    }
    return nullptr;
}

std::optional<BiosKey> BiosKeyFor(const KeyCap& cap, KeyModifiers m) {
    // Ctrl wins over Shift and both locks. A cap whose Ctrl word is 0, such as "1", gives nullopt.
    if (m.ctrl) return FromWord(cap.ctrl);
    bool second = m.shift;
    // Shift and Caps Lock cancel out for letters: with Caps Lock on, Shift+q gives the plain word
    // 0x1071, a lower-case q.
    if (cap.kind == KeyKind::kLetter) second = m.shift != m.caps_lock;
    // On the keypad, Num Lock or Shift alone selects the digit, and both together select the
    // cursor word again. KP5 has plain word 0, so without exactly one of them it gives nullopt.
    if (cap.kind == KeyKind::kKeypad) second = m.shift != m.num_lock;
    return FromWord(second ? cap.shifted : cap.plain);
}

// Only caps with one-character names, plus SPACE, are searched, so named keys such as ENTER or TAB
// never match a control character. Each cap is tried plain first, then shifted, in table order,
// and the first hit wins. 'A' is no cap's plain character but is the shifted character of "a", so
// it comes back as scan 0x1E, character 'A'. Characters that the main block and the keypad share
// come from the main-block cap, which appears earlier in the table.
std::optional<BiosKey> BiosKeyForCharacter(char c) {
    for (const KeyCap& k : kKeyCaps) {
        if (k.name.size() != 1 && k.name != "SPACE") continue;
        if ((k.plain & 0xFF) == static_cast<std::uint8_t>(c)) return FromWord(k.plain);
        if ((k.shifted & 0xFF) == static_cast<std::uint8_t>(c)) return FromWord(k.shifted);
    }
    return std::nullopt;
}

std::optional<BiosKey> BiosKeyForName(std::string_view name) {
    // A single character goes by the character, so "A" yields the Shift+a entry.
    if (name.size() == 1) return BiosKeyForCharacter(name[0]);
    const KeyCap* cap = FindKeyCap(name);
    if (!cap) return std::nullopt;
    // Named keys get no modifiers: "KP8" gives its cursor word 0x4800, and "KP5" gives nullopt.
    return BiosKeyFor(*cap, {});
}

}  // namespace runner
