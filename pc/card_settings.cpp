/*
 * Reads the ULTRASND and BLASTER strings into card placements, starting from the given defaults.
 * Both readers take their numbers through ReadNumber. A field that is absent, holds no digit or is
 * out of range for its register keeps its default, so a malformed string never fails.
 */
#include "pc/card_settings.h"

#include <cctype>

namespace pc {

namespace {

// Reads at most six digits from position i and leaves i just past them; six digits fit an unsigned
// even in base 16 (0xFFFFFF). Returns nullopt, with i unmoved, when the first character is not a
// digit.
std::optional<unsigned> ReadNumber(std::string_view s, std::size_t& i, int base) {
    unsigned value = 0;
    std::size_t start = i;
    while (i < s.size() && i - start < 6) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) break;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        ++i;
    }
    if (i == start) return std::nullopt;
    return value;
}

}  // namespace

GusSettings GusSettingsFrom(std::string_view v, GusSettings g) {
    std::size_t i = 0;
    unsigned fields[5] = {g.base_port, g.play_dma, g.record_dma, g.gf1_irq, g.midi_irq};
    // Fields are comma-separated, and the first is hexadecimal. After the last comma, i passes the
    // end by one, which stops the loop. For "240,3", field 0 is 0x240, field 1 is 3, and fields
    // 2..4 keep their defaults.
    for (int f = 0; f < 5 && i <= v.size(); ++f) {
        auto n = ReadNumber(v, i, f == 0 ? 16 : 10);
        if (n) fields[f] = *n;
        while (i < v.size() && v[i] != ',') ++i;
        ++i;
    }
    // An out-of-range value is dropped rather than truncated into the narrower field.
    if (fields[0] <= 0xFFF0) g.base_port = static_cast<std::uint16_t>(fields[0]);
    if (fields[1] <= 7) g.play_dma = static_cast<std::uint8_t>(fields[1]);
    if (fields[2] <= 7) g.record_dma = static_cast<std::uint8_t>(fields[2]);
    if (fields[3] <= 15) g.gf1_irq = static_cast<std::uint8_t>(fields[3]);
    if (fields[4] <= 15) g.midi_irq = static_cast<std::uint8_t>(fields[4]);
    return g;
}

SbSettings SbSettingsFrom(std::string_view v, SbSettings s) {
    // Each token is a key letter, case-insensitive, followed by a number. Only A is hexadecimal,
    // so "A220 I7" gives base 0x220 and IRQ 7. Unknown keys are skipped with their token.
    for (std::size_t i = 0; i < v.size();) {
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(v[i++])));
        auto n = ReadNumber(v, i, key == 'A' ? 16 : 10);
        if (n) {
            if (key == 'A' && *n <= 0xFFF0) s.base_port = static_cast<std::uint16_t>(*n);
            if (key == 'I' && *n <= 15) s.irq = static_cast<std::uint8_t>(*n);
            if (key == 'D' && *n <= 7) s.dma = static_cast<std::uint8_t>(*n);
            if (key == 'T' && *n <= 9) s.type = static_cast<std::uint8_t>(*n);
        }
        while (i < v.size() && v[i] != ' ') ++i;
        while (i < v.size() && v[i] == ' ') ++i;
    }
    return s;
}

}  // namespace pc
