// The palette, planned around the colour numbers the program draws and
// fades: 0..63 text, shadows and meters (they fade with the introduction
// page), 65..127 the logo (seen while the picture is still black),
// 128..255 the background and the strip (they fade in after the
// introduction and dim at every song switch).
#include <algorithm>
#include <cmath>

#include "tools/paint/paint.h"

namespace paint {
namespace {

struct Rgb {
    double r, g, b;
};

struct Key {
    int index;
    Rgb colour;
};

void Set(Bytes& p, int i, Rgb c) {
    p[3 * i] = static_cast<std::uint8_t>(std::clamp(std::lround(c.r), 0L, 63L));
    p[3 * i + 1] = static_cast<std::uint8_t>(std::clamp(std::lround(c.g), 0L, 63L));
    p[3 * i + 2] = static_cast<std::uint8_t>(std::clamp(std::lround(c.b), 0L, 63L));
}

// Straight lines between key colours, from the first key's index to the last's.
void Ramp(Bytes& p, std::initializer_list<Key> keys) {
    const Key* k = keys.begin();
    for (; k + 1 != keys.end(); ++k) {
        const Key& a = k[0];
        const Key& b = k[1];
        for (int i = a.index; i <= b.index; ++i) {
            const double t = b.index == a.index ? 0 : double(i - a.index) / (b.index - a.index);
            Set(p, i, {a.colour.r + (b.colour.r - a.colour.r) * t, a.colour.g + (b.colour.g - a.colour.g) * t,
                       a.colour.b + (b.colour.b - a.colour.b) * t});
        }
    }
}

}  // namespace

Bytes MakePalette() {
    Bytes p(768, 0);
    using namespace colours;
    Set(p, 1, {56, 62, 63});  // strip text
    Set(p, 2, {60, 58, 50});  // page text
    Set(p, 3, {40, 40, 44});
    Set(p, 4, {40, 46, 56});  // menu lines
    Set(p, 5, {63, 54, 16});  // the selected entry
    Ramp(p, {{6, {8, 8, 10}}, {15, {50, 50, 54}}});
    // The introduction lines, one colour each, copper to pale gold; 16 is
    // also the header's shadow and 31 its letters.
    Ramp(p, {{16, {46, 22, 10}}, {24, {60, 40, 18}}, {31, {63, 60, 44}}});
    // The meters: (level + 64) / 2. The dark low end doubles as the
    // shadows (32 introduction, 34 menu, 40 pages); 58 is the typed title,
    // 63 its deep red shadow.
    Ramp(p, {{32, {3, 8, 10}}, {36, {4, 13, 12}}, {40, {6, 18, 14}}, {46, {10, 34, 16}}, {50, {22, 48, 14}},
             {54, {46, 56, 10}}, {58, {63, 56, 14}}, {61, {63, 38, 8}}, {62, {63, 28, 8}}});
    Set(p, 63, {34, 6, 6});
    Set(p, 64, {63, 16, 12});
    // The logo: chrome-gold letters, a steel outline and shadow.
    Ramp(p, {{kLogoGold, {8, 4, 2}}, {kLogoGold + 10, {34, 18, 6}}, {kLogoGold + 20, {58, 42, 14}},
             {kLogoGold + 31, {63, 63, 54}}});
    Ramp(p, {{kLogoSteel, {1, 1, 4}}, {kLogoSteel + 15, {30, 36, 48}}});
    Ramp(p, {{113, {20, 20, 24}}, {127, {63, 63, 63}}});
    // The night: sky from deep blue at the top to violet at the horizon
    // (the moon's glow raises it), mountains, water, the moon, stars and
    // the strip's gunmetal.
    Ramp(p, {{kSky, {0, 1, 4}}, {kSky + 16, {3, 3, 13}}, {kSky + 32, {9, 6, 21}}, {kSky + 47, {24, 14, 30}}});
    Ramp(p, {{kMountains, {7, 7, 18}}, {kMountains + 7, {15, 13, 28}}});
    Ramp(p, {{kMountains + 8, {1, 1, 5}}, {kMountains + 15, {6, 5, 14}}});
    Ramp(p, {{kWater, {0, 1, 5}}, {kWater + 11, {6, 8, 19}}, {kWater + 17, {18, 20, 32}}, {kWater + 23, {46, 48, 52}}});
    Ramp(p, {{kMoon, {30, 26, 36}}, {kMoon + 8, {48, 46, 46}}, {kMoon + 15, {63, 62, 54}}});
    Ramp(p, {{kStars, {10, 10, 18}}, {kStars + 7, {63, 63, 63}}});
    Ramp(p, {{kStrip, {1, 1, 3}}, {kStrip + 11, {24, 27, 34}}});
    Set(p, kStrip + 12, {40, 44, 50});
    Set(p, kStrip + 13, {56, 40, 10});
    Set(p, kStrip + 14, {30, 20, 6});
    Set(p, kStrip + 15, {50, 54, 60});
    return p;
}

}  // namespace paint
