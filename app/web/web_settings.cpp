/*
 * Turns the page's query string into WebSettings: it splits the query on '&', splits each item at
 * its first '=', unescapes both halves and acts on the name. Any bad escape, unknown name or bad
 * value ends the parse at once with nullopt and a one-line error. A repeated until, gus, sb or
 * args overwrites the earlier one, while shot and keys add to what came before. After the loop,
 * shots are checked against test mode and put in order, and keys are ordered by time, so WebFront
 * can arm its timers from the front of each list.
 */
#include "app/web/web_settings.h"

#include <algorithm>

namespace web_front {

namespace {

// Returns -1 for anything that is not a hex digit, which is how Unescape rejects a bad escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes only: a '+' stays a plus, as in the key name "KP+".
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two characters after it: in "a%4" (size 3) the '%' is at 1 and 1 + 2 >= 3,
        // so the whole item fails.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // For example, "%41" gives 4 * 16 + 1 = 65, the character 'A'.
        out += static_cast<char>(high * 16 + low);
        // Steps over the two digits; the loop's own ++i then moves past the second one.
        i += 2;
    }
    return out;
}

// Only the exact texts "0" and "1" pass. An item with no '=' has an empty value, so it fails here.
bool ParseSwitch(const std::string& name, const std::string& value, bool& out, std::string& error) {
    if (value != "0" && value != "1") {
        error = name + " takes 0 or 1, not '" + value + "'";
        return false;
    }
    out = value == "1";
    return true;
}

}  // namespace

std::optional<WebSettings> ParseWebAddress(std::string_view query, std::string& error) {
    WebSettings s;
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // Empty items, as in "a=1&&b=2" or a trailing '&', are skipped.
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        const auto name = Unescape(item.substr(0, eq));
        const auto value = Unescape(eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1));
        if (!name || !value) {
            error = "bad %-escape in '" + std::string(item) + "'";
            return std::nullopt;
        }
        if (*name == "until") {
            s.run.until = runner::ParseSeconds(*value);
            if (!s.run.until) {
                error = "until takes seconds, not '" + *value + "'";
                return std::nullopt;
            }
        } else if (*name == "shot") {
            std::size_t at = 0;
            // The `<=` makes the text after the last comma get parsed too. For "1,2" (size 3): at
            // 0 the comma is at 1, giving "1"; at 2 there is no comma, so comma becomes 3, giving
            // "2"; at 4 the loop stops. A trailing comma hands an empty piece to ParseSeconds.
            while (at <= value->size()) {
                const std::size_t comma = std::min(value->find(',', at), value->size());
                const auto t = runner::ParseSeconds(value->substr(at, comma - at));
                if (!t) {
                    error = "shot takes seconds separated by commas, not '" + *value + "'";
                    return std::nullopt;
                }
                s.shots.push_back(*t);
                at = comma + 1;
            }
        } else if (*name == "keys") {
            auto keys = runner::ParseKeyScript(*value, error);
            if (!keys) return std::nullopt;
            // Several keys= items add up; the stable sort below puts them in order of time.
            s.run.keys.insert(s.run.keys.end(), keys->begin(), keys->end());
        } else if (*name == "gus" || *name == "sb") {
            // gus=1 turns the card back on after an earlier gus=0 in the same address.
            bool on = true;
            if (!ParseSwitch(*name, *value, on, error)) return std::nullopt;
            (*name == "gus" ? s.run.no_gus : s.run.no_sb) = !on;
        } else if (*name == "args") {
            s.run.program_tail = *value;
        } else {
            error = "the address asks for '" + *name + "', which the page does not know";
            return std::nullopt;
        }
    }
    // Checked after the loop, so it does not matter whether shot or until comes first in the
    // address.
    if (!s.shots.empty() && !s.TestMode()) {
        error = "shot is for test mode: it needs until";
        return std::nullopt;
    }
    std::sort(s.shots.begin(), s.shots.end());
    // A stable sort keeps keys that share a time in address order, so they are typed in that
    // order.
    std::stable_sort(s.run.keys.begin(), s.run.keys.end(),
                     [](const runner::KeyEvent& a, const runner::KeyEvent& b) { return a.at < b.at; });
    return s;
}

}  // namespace web_front
