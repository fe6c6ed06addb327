/*
 * Parses key scripts written as "T:KEY,..." into timed BIOS key entries. ParseSeconds turns
 * decimal seconds into virtual time using only integer arithmetic, and ParseKeyScript splits the
 * items, reading each time with ParseSeconds and each key with BiosKeyForName. The first bad item
 * stops parsing and leaves a message in `error`.
 */
#include "app/runner/key_script.h"

#include <cctype>

namespace runner {

std::optional<pc::VirtualTime> ParseSeconds(const std::string& text) {
    // Digits, optionally a point and up to nine more digits: no exponent,
    // no sign, nothing that could overflow.
    pc::VirtualTime whole = 0;
    std::size_t i = 0;
    if (text.empty()) return std::nullopt;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        whole = whole * 10 + (text[i] - '0');
        // The bound is checked after each digit, so the value is rejected before the
        // multiplication can grow large.
        if (whole > 10'000'000) return std::nullopt;  // more than 115 days
    }
    pc::VirtualTime fraction = 0;
    pc::VirtualTime scale = pc::kSecond;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            // Each digit is worth a tenth of the last: "2.5" gives 2 * kSecond + 5 * (kSecond /
            // 10). Once scale reaches 1, further digits are still accepted but add nothing.
            if (scale > 1) {
                scale /= 10;
                fraction += (text[i] - '0') * scale;
            }
        }
    }
    // Trailing text is rejected, and so is a lone "."; "5." and ".5" are accepted.
    if (i != text.size() || (i == 1 && text[0] == '.')) return std::nullopt;
    return whole * pc::kSecond + fraction;
}

std::optional<std::vector<KeyEvent>> ParseKeyScript(const std::string& script, std::string& error) {
    std::vector<KeyEvent> events;
    std::size_t i = 0;
    while (i < script.size()) {
        const std::size_t colon = script.find(':', i);
        if (colon == std::string::npos) {
            error = "key script item without ':' at '" + script.substr(i) + "'";
            return std::nullopt;
        }
        const auto at = ParseSeconds(script.substr(i, colon - i));
        if (!at) {
            error = "bad time '" + script.substr(i, colon - i) + "' in key script";
            return std::nullopt;
        }
        // The key runs to the next comma; a lone "," is the comma key itself.
        std::size_t end = script.find(',', colon + 1);
        // In "1:,,2:a" the comma right after the colon is the key itself, so the search resumes
        // one further along and the name is ",".
        if (end == colon + 1) end = script.find(',', colon + 2);
        if (end == std::string::npos) end = script.size();
        const std::string name = script.substr(colon + 1, end - colon - 1);
        const auto key = BiosKeyForName(name);
        if (!key) {
            error = "unknown key '" + name + "' in key script";
            return std::nullopt;
        }
        events.push_back({*at, *key});
        // A trailing comma ends the loop, since i then equals the script's size.
        i = end + 1;
    }
    return events;
}

}  // namespace runner
