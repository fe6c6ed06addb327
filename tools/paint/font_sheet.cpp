// The font sheet from content/font.txt: 74 glyphs of 6 x 8, in glyph
// order, one byte a pixel (1 = ink).
#include <fstream>
#include <string_view>

#include "tools/paint/paint.h"

namespace paint {

bool MakeFontSheet(const std::filesystem::path& path, Bytes& sheet, std::string& error) {
    constexpr std::string_view kOrder = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789[]!,;\".:@-'/";
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path.string();
        return false;
    }
    sheet.assign(kOrder.size() * 48, 0);
    std::vector<bool> seen(kOrder.size(), false);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("glyph ", 0) != 0) continue;
        // A glyph header is exactly "glyph " plus one character from kOrder; other lines outside
        // glyph blocks are ignored.
        if (line.size() != 7 || kOrder.find(line[6]) == std::string_view::npos) {
            error = "line " + std::to_string(number) + ": a glyph for a character the font does not hold";
            return false;
        }
        // Glyph g fills bytes g*48 to g*48+47, row by row; 'b' is index 27, so its first cell is
        // byte 1296.
        const auto g = kOrder.find(line[6]);
        for (int r = 0; r < 8; ++r) {
            // Every row must be exactly six cells; '#' is ink and any other character leaves the
            // cell blank.
            if (!std::getline(in, line) || line.size() != 6) {
                error = "glyph '" + std::string(1, kOrder[g]) + "': 8 rows of 6 cells expected";
                return false;
            }
            ++number;
            for (int c = 0; c < 6; ++c) sheet[g * 48 + r * 6 + c] = line[c] == '#' ? 1 : 0;
        }
        // A repeated glyph overwrites the earlier one; after reading, every character in kOrder
        // must have been seen.
        seen[g] = true;
    }
    for (std::size_t g = 0; g < kOrder.size(); ++g)
        if (!seen[g]) {
            error = std::string("no glyph for '") + kOrder[g] + "'";
            return false;
        }
    return true;
}

}  // namespace paint
