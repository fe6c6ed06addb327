#include "app/runner/key_names.h"

#include <array>
#include <cctype>
#include <string>

namespace runner {

namespace {

// Scan codes of the main block of a US keyboard, by row; each key's
// unshifted and shifted character.
struct KeyCap {
    std::uint8_t scan;
    char plain;
    char shifted;
};
constexpr std::array<KeyCap, 47> kKeyCaps = {{
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'}, {0x07, '6', '^'},
    {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'}, {0x0C, '-', '_'}, {0x0D, '=', '+'},
    {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'},
    {0x16, 'u', 'U'}, {0x17, 'i', 'I'}, {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'},
    {0x1E, 'a', 'A'}, {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},
    {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},
}};

struct NamedKey {
    std::string_view name;
    BiosKey key;
};
constexpr std::array<NamedKey, 7> kNamedKeys = {{
    {"ESC", {0x01, 0x1B}},
    {"ENTER", {0x1C, 0x0D}},
    {"SPACE", {0x39, 0x20}},
    {"UP", {0x48, 0x00}},
    {"DOWN", {0x50, 0x00}},
    {"LEFT", {0x4B, 0x00}},
    {"RIGHT", {0x4D, 0x00}},
}};

}  // namespace

std::optional<BiosKey> BiosKeyForCharacter(char c) {
    if (c == ' ') return BiosKey{0x39, 0x20};
    for (const KeyCap& k : kKeyCaps) {
        if (k.plain == c || k.shifted == c) return BiosKey{k.scan, static_cast<std::uint8_t>(c)};
    }
    return std::nullopt;
}

std::optional<BiosKey> BiosKeyForName(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const NamedKey& k : kNamedKeys) {
        if (k.name == upper) return k.key;
    }
    if (name.size() == 1) return BiosKeyForCharacter(name[0]);
    return std::nullopt;
}

}  // namespace runner
