/*
 * Turns a text-screen source into TextScreen cells, and those cells into the byte stream the
 * program's decoder expands. ParseTextScreen sorts source lines into the {text}, {fg} and {bg}
 * parts and checks {rows N}. It then decodes each text line from UTF-8 to code page 437 and lays
 * the colour digits over the same cells; cells it never touches keep TextCell's defaults.
 * CrunchTextScreen walks those rows and tracks the current colours, so colour codes appear only on
 * a change, and it turns repeats into runs.
 */
#include "tools/content/crunch.h"

#include <sstream>

#include "app/runner/cp437.h"

namespace content {
namespace {

// Bytes 0x00..0x0F set the foreground and 0x10..0x17 the background, so these control codes come
// right after the colour codes.
constexpr std::uint8_t kNewLine = 0x18, kSpaceRun = 0x19, kCharacterRun = 0x1A;
// A run stores its length minus one in one byte, so 256 is the most one code covers.
constexpr std::size_t kLongestRun = 256;

// The lead byte's top bits give the number of following bytes, and its payload is masked with 0x3F
// >> extra; each following byte then adds six bits. For example, 0xC3 0xA9 gives 3 << 6 | 0x29 =
// 0xE9. An unknown lead byte, or a sequence cut off at the end, sets ok to false and returns what
// was decoded so far.
std::vector<char32_t> DecodeUtf8(const std::string& s, bool& ok) {
    std::vector<char32_t> out;
    ok = true;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // For one-byte characters the added 1 keeps this test from firing; otherwise the
        // sequence's last byte, at i + extra, must lie inside s.
        if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
            ok = false;
            return out;
        }
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Foreground is ignored here, so a black-background space of any foreground counts as blank and
// can be trimmed from a row's end.
bool Blank(const TextCell& c) { return c.character == ' ' && c.background == 0; }

}  // namespace

bool ParseTextScreen(const std::string& source, TextScreen& screen, std::string& error) {
    std::istringstream in(source);
    std::string line;
    std::string part;
    std::vector<std::string> text, fg, bg;
    int rows = -1;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("##", 0) == 0) continue;
        if (line == "{text}" || line == "{fg}" || line == "{bg}") {
            part = line;
            continue;
        }
        if (line.rfind("{rows ", 0) == 0) {
            rows = std::stoi(line.substr(6));
            continue;
        }
        // The nth line after a part marker belongs to the nth row of that part. Empty lines before
        // the first marker are allowed.
        if (part == "{text}") text.push_back(line);
        else if (part == "{fg}") fg.push_back(line);
        else if (part == "{bg}") bg.push_back(line);
        else if (!line.empty()) {
            error = "line " + std::to_string(number) + ": text outside a part";
            return false;
        }
    }
    if (rows < 1 || rows > 25) {
        error = "{rows N} with N in 1..25 is needed";
        return false;
    }
    if (text.size() > static_cast<std::size_t>(rows)) {
        error = "more text lines than rows";
        return false;
    }
    // Rows past the last text line keep default cells, and colour lines beyond the text rows are
    // never read.
    screen.rows.assign(static_cast<std::size_t>(rows), {});
    for (std::size_t r = 0; r < text.size(); ++r) {
        bool ok = false;
        const auto cps = DecodeUtf8(text[r], ok);
        if (!ok || cps.size() > 80) {
            error = "text row " + std::to_string(r) + ": bad UTF-8 or longer than 80 cells";
            return false;
        }
        for (std::size_t x = 0; x < cps.size(); ++x) {
            const std::uint8_t c = Cp437FromCodePoint(cps[x]);
            if (c == 0) {
                error = "text row " + std::to_string(r) + ", column " + std::to_string(x) + ": no code-page-437 character";
                return false;
            }
            screen.rows[r][x].character = c;
        }
        const std::string f = r < fg.size() ? fg[r] : std::string();
        const std::string b = r < bg.size() ? bg[r] : std::string();
        // A space in a colour line, or a column past its end, keeps the default colour; a colour
        // may also land on a cell with no text character.
        for (std::size_t x = 0; x < 80; ++x) {
            if (x < f.size() && f[x] != ' ') {
                const int v = HexDigit(f[x]);
                if (v < 0) {
                    error = "fg row " + std::to_string(r) + ": '" + f[x] + "' is no colour";
                    return false;
                }
                screen.rows[r][x].foreground = static_cast<std::uint8_t>(v);
            }
            if (x < b.size() && b[x] != ' ') {
                const int v = HexDigit(b[x]);
                if (v < 0 || v > 7) {
                    error = "bg row " + std::to_string(r) + ": '" + b[x] + "' is no background colour";
                    return false;
                }
                screen.rows[r][x].background = static_cast<std::uint8_t>(v);
            }
        }
    }
    return true;
}

std::vector<std::uint8_t> CrunchTextScreen(const TextScreen& screen) {
    std::vector<std::uint8_t> out;
    int fg = 0;  // the decoder starts every screen with attribute 0
    int bg = 0;
    for (std::size_t r = 0; r < screen.rows.size(); ++r) {
        // Rows are separated, not terminated, so N rows give N - 1 new-line codes, even for rows
        // left empty by trimming.
        if (r > 0) out.push_back(kNewLine);
        const auto& row = screen.rows[r];
        std::size_t end = 80;
        while (end > 0 && Blank(row[end - 1])) --end;
        for (std::size_t x = 0; x < end;) {
            const TextCell& c = row[x];
            // Spaces match on character and background only, so spaces with different foregrounds
            // merge into one run.
            const bool space = c.character == ' ';
            auto same = [&](const TextCell& o) {
                return o.character == c.character && o.background == c.background && (space || o.foreground == c.foreground);
            };
            std::size_t run = 1;
            while (x + run < end && run < kLongestRun && same(row[x + run])) ++run;
            if (c.background != bg) {
                out.push_back(static_cast<std::uint8_t>(0x10 + c.background));
                bg = c.background;
            }
            // Spaces never emit a foreground code, so fg keeps the colour of the last visible
            // character.
            if (!space && c.foreground != fg) {
                out.push_back(c.foreground);
                fg = c.foreground;
            }
            // A space run costs two bytes and a character run three, so shorter runs go out as
            // plain bytes.
            if (space && run >= 2) {
                out.push_back(kSpaceRun);
                out.push_back(static_cast<std::uint8_t>(run - 1));
            } else if (!space && run >= 4) {
                out.push_back(kCharacterRun);
                out.push_back(static_cast<std::uint8_t>(run - 1));
                out.push_back(c.character);
            } else {
                out.insert(out.end(), run, c.character);
            }
            x += run;
        }
    }
    return out;
}

}  // namespace content
