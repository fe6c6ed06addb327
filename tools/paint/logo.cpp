// The logo: the letters of content/art/logo.txt set in chrome gold with a
// steel rim and a drop shadow, in colours 65..112 (index 0 lets the
// background through).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "tools/paint/paint.h"

namespace paint {
namespace {

using namespace colours;

constexpr int W = 320, H = 40;
constexpr int kCell = 5;
constexpr int kLetterGap = 8;

using Letter = std::vector<std::string>;

bool CellInk(char c, int px, int py) {
    // px, py: 0..kCell-1 inside the cell.
    switch (c) {
        case '#': return true;
        case '7': return px + py < kCell;
        case '9': return px >= py;
        case '1': return px <= py;
        case '3': return px + py >= kCell - 1;
        default: return false;
    }
}

}  // namespace

bool MakeLogo(const std::filesystem::path& path, Bytes& logo, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path.string();
        return false;
    }
    std::vector<Letter> letters(1);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == ';') continue;  // a comment
        if (line == "--") {
            letters.emplace_back();
            continue;
        }
        letters.back().push_back(line);
    }
    int width = 0;
    for (const Letter& l : letters) {
        int w = 0;
        for (const auto& row : l) w = std::max(w, static_cast<int>(row.size()));
        width += w * kCell;
    }
    width += kLetterGap * (static_cast<int>(letters.size()) - 1);
    if (width > W - 8) {
        error = "the logo's letters are wider than the screen";
        return false;
    }
    std::vector<std::uint8_t> mask(W * H, 0);
    int left = (W - width) / 2;
    for (const Letter& l : letters) {
        int w = 0;
        for (int r = 0; r < static_cast<int>(l.size()); ++r) {
            const std::string& row = l[r];
            w = std::max(w, static_cast<int>(row.size()));
            for (int c = 0; c < static_cast<int>(row.size()); ++c)
                for (int py = 0; py < kCell; ++py)
                    for (int px = 0; px < kCell; ++px) {
                        const int x = left + c * kCell + px, y = 1 + r * kCell + py;
                        if (x < W && y < H && CellInk(row[c], px, py)) mask[y * W + x] = 1;
                    }
        }
        left += w * kCell + kLetterGap;
    }
    auto ink = [&](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H && mask[y * W + x]; };
    logo.assign(W * H, 0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (ink(x, y)) {
                // Chrome: a bright sky above a sharp horizon a little below the
                // middle, dark ground that brightens towards the foot.
                const double t = (y - 1) / 34.0;
                double v = t < 0.52 ? 30 - 22 * (t / 0.52) : 4 + 20 * ((t - 0.52) / 0.48);
                if (!ink(x - 1, y - 1)) v += 7;  // lit bevel, upper left
                if (!ink(x + 1, y + 1)) v -= 6;  // shaded bevel, lower right
                const int i = std::clamp(static_cast<int>(std::lround(v + ((x + y) & 1) * 0.5)), 0, 31);
                logo[y * W + x] = static_cast<std::uint8_t>(kLogoGold + i);
            } else if (ink(x - 1, y) || ink(x + 1, y) || ink(x, y - 1) || ink(x, y + 1)) {
                logo[y * W + x] = static_cast<std::uint8_t>(kLogoSteel + 12);  // the rim
            } else if (ink(x - 3, y - 2) || ink(x - 2, y - 2) || ink(x - 3, y - 3)) {
                logo[y * W + x] = static_cast<std::uint8_t>(kLogoSteel + 2);  // the shadow
            }
        }
    }
    // Two glints on the upper edges of the first and the last letter.
    int first = 0, last = W - 1;
    while (first < W - 1 && !ink(first, 3)) ++first;
    while (last > 0 && !ink(last, 3)) --last;
    const int glints[][2] = {{first + 4, 3}, {last - 5, 3}};
    for (const auto& g : glints) {
        for (int d = -3; d <= 3; ++d) {
            const auto c = static_cast<std::uint8_t>(kLogoGold + 31 - 3 * std::abs(d));
            if (ink(g[0] + d, g[1])) logo[g[1] * W + g[0] + d] = c;
            if (ink(g[0], g[1] + d)) logo[(g[1] + d) * W + g[0]] = c;
        }
    }
    return true;
}

}  // namespace paint
