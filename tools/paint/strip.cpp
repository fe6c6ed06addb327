// The status strip's picture: a gunmetal bar with a recessed window for
// the meters and the title, and engraved labels beside the numbers the
// program draws (song at x 41, position at 249, count at 293).
#include <string>

#include "tools/paint/paint.h"

namespace paint {
namespace {

using namespace colours;

constexpr int W = 320, H = 15;
constexpr std::string_view kGlyphOrder =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789[]!,;\".:@-'/";

void Label(Bytes& strip, const Bytes& font, std::string_view text, int x, int y, int colour) {
    for (char ch : text) {
        const auto g = kGlyphOrder.find(ch);
        if (g != std::string_view::npos)
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 6; ++c)
                    if (font[g * 48 + r * 6 + c] && y + r < H && x + c < W) strip[(y + r) * W + x + c] = static_cast<std::uint8_t>(colour);
        x += 6;
    }
}

void Well(Bytes& strip, int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            int c = kStrip + 1;
            if (y == y0 || x == x0) c = kStrip;
            if (y == y1 || x == x1) c = kStrip + 9;
            strip[y * W + x] = static_cast<std::uint8_t>(c);
        }
}

}  // namespace

Bytes MakeStrip(const Bytes& font) {
    Bytes strip(W * H, 0);
    // The bar: light top edge, a soft vertical gradient, dark foot.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int c = kStrip + 8 - (y * 5) / H + (((x ^ y) & 3) == 0 && y > 1 && y < H - 2 ? 1 : 0);
            if (y == 0) c = kStrip + 12;
            if (y == 1) c = kStrip + 10;
            if (y == H - 1) c = kStrip;
            strip[y * W + x] = static_cast<std::uint8_t>(c);
        }
    Well(strip, 36, 50, 2, 12);    // the song number
    Well(strip, 93, 213, 2, 12);   // meters and title
    Well(strip, 244, 270, 2, 12);  // order position
    Well(strip, 288, 312, 2, 12);  // order count
    Label(strip, font, "Song", 8, 4, kStrip + 15);
    Label(strip, font, "Pos", 223, 4, kStrip + 15);
    Label(strip, font, "of", 274, 4, kStrip + 15);
    Label(strip, font, "KQ", 58, 4, kStrip + 13);
    // Rivets at both ends.
    for (int x : {3, W - 4}) {
        strip[6 * W + x] = static_cast<std::uint8_t>(kStrip + 15);
        strip[7 * W + x] = static_cast<std::uint8_t>(kStrip + 11);
        strip[8 * W + x] = static_cast<std::uint8_t>(kStrip + 2);
    }
    return strip;
}

}  // namespace paint
