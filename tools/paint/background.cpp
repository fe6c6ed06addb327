// The background: a moonlit night over two ranges of hills and still
// water, in colours 128..255 only. Everything is dithered with a 4 x 4
// ordered pattern, so the ramps read as smooth light; the area under the
// text stays dark and calm. The moon hangs under the arm of the logo's
// first letter, above the text: pale text over a pale moon cannot be read,
// and the menu and the pages reach from row 43 to row 178 and nearly from
// edge to edge.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/paint/paint.h"

namespace paint {
namespace {

using namespace colours;

constexpr int W = 320, H = 200;
constexpr int kHorizon = 150;
constexpr double kMoonX = 17, kMoonY = 25, kMoonR = 12;
// Below the logo (rows 40 on) text may lie anywhere: stars there take only
// the two faintest shades, and the moon's path on the water stays dim, so
// that even the menu's blue-grey lines stand out from them by 3:1.
constexpr int kBelowLogo = 40;
constexpr int kFaintStarShades = 2;

constexpr double kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A value v in [0, n) becomes one of the n shades, dithered.
int Dither(double v, int n, int x, int y) {
    const int i = static_cast<int>(std::floor(v + kBayer[y & 3][x & 3] / 16.0));
    return std::clamp(i, 0, n - 1);
}

// A small deterministic random generator (the picture is the same on every build).
struct Random {
    std::uint32_t s;
    std::uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
};

double Ridge(double x, double base, double scale, double phase) {
    return base - scale * (0.55 * std::sin(x * 0.021 + phase) + 0.30 * std::sin(x * 0.053 + 2 * phase) +
                           0.15 * std::sin(x * 0.131 + 3 * phase) + 0.07 * std::sin(x * 0.37 + phase));
}

}  // namespace

Bytes MakeBackground() {
    Bytes pic(W * H, 0);
    Random rnd{0x5A17C0DEu};
    // Sky, brighter towards the horizon and around the moon, with two faint
    // bands of cloud.
    for (int y = 0; y < kHorizon; ++y) {
        for (int x = 0; x < W; ++x) {
            const double d = std::hypot(x - kMoonX, (y - kMoonY) * 1.1);
            double v = 47.0 * std::pow(y / double(kHorizon), 1.6);
            v += 22.0 * std::exp(-std::max(0.0, d - kMoonR) / 34.0);
            const double cloud = std::sin(x * 0.018 + y * 0.09) * std::sin(x * 0.007 - y * 0.03 + 1.3);
            if (y > 60 && y < 120) v += 3.5 * std::max(0.0, cloud) * std::sin((y - 60) * M_PI / 60);
            pic[y * W + x] = static_cast<std::uint8_t>(kSky + Dither(v, 48, x, y));
        }
    }
    // Stars, fewer near the horizon and none in the moon's glow; the bright
    // ones only around the logo.
    for (int n = 0; n < 170; ++n) {
        const int x = static_cast<int>(rnd.Unit() * W);
        const int y = static_cast<int>(std::pow(rnd.Unit(), 1.5) * 125);
        if (std::hypot(x - kMoonX, y - kMoonY) < 40) continue;
        int b = static_cast<int>(rnd.Unit() * rnd.Unit() * 8);
        if (y >= kBelowLogo - 1) b = std::min(b, kFaintStarShades - 1);  // a cross reaches a row down
        pic[y * W + x] = static_cast<std::uint8_t>(kStars + b);
        if (b >= 6 && x > 0 && x < W - 1 && y > 0) {  // the brightest get a small cross
            pic[y * W + x - 1] = pic[y * W + x + 1] = static_cast<std::uint8_t>(kStars + 2);
            pic[(y - 1) * W + x] = pic[(y + 1) * W + x] = static_cast<std::uint8_t>(kStars + 2);
        }
    }
    // The moon: a lit sphere with a few soft maria.
    for (int y = 0; y < kHorizon; ++y) {
        for (int x = 0; x < W; ++x) {
            const double dx = (x - kMoonX) / kMoonR, dy = (y - kMoonY) / kMoonR;
            const double r2 = dx * dx + dy * dy;
            if (r2 > 1) continue;
            const double z = std::sqrt(1 - r2);
            double light = 0.35 + 0.65 * std::max(0.0, -0.45 * dx - 0.35 * dy + 0.82 * z);
            const double maria = std::exp(-((dx + 0.25) * (dx + 0.25) + (dy + 0.2) * (dy + 0.2)) * 9) * 0.22 +
                                 std::exp(-((dx - 0.3) * (dx - 0.3) + (dy - 0.35) * (dy - 0.35)) * 14) * 0.18;
            light -= maria;
            pic[y * W + x] = static_cast<std::uint8_t>(kMoon + Dither(light * 16, 16, x, y));
        }
    }
    // Far hills, lit a little on the slopes that face the moon, then the near ones.
    for (int x = 0; x < W; ++x) {
        const double far = Ridge(x, 118, 16, 0.7);
        const double slope = Ridge(x + 1, 118, 16, 0.7) - far;
        for (int y = static_cast<int>(far); y < kHorizon; ++y) {
            double v = 5.5 - (y - far) * 0.12 + (x > kMoonX ? slope : -slope) * 4;
            pic[y * W + x] = static_cast<std::uint8_t>(kMountains + Dither(v, 8, x, y));
        }
        const double near = Ridge(x * 1.3 + 40, 140, 14, 2.1);
        for (int y = static_cast<int>(near); y < kHorizon; ++y) {
            double v = 6.5 - (y - near) * 0.35;
            pic[y * W + x] = static_cast<std::uint8_t>(kMountains + 8 + Dither(v, 8, x, y));
        }
    }
    // Still water: dark, lighter towards the horizon, with thin ripples and
    // the moon's broken reflection.
    for (int y = kHorizon; y < H; ++y) {
        const double depth = (y - kHorizon) / double(H - kHorizon);
        for (int x = 0; x < W; ++x) {
            double v = 9.0 - 7.0 * depth;
            const double ripple = std::sin(x * 0.11 + y * 1.7) * std::sin(x * 0.023 - y * 0.9);
            v += 1.5 * ripple;
            const double spread = 6 + 26 * depth;
            const double off = std::abs(x - kMoonX + 3 * std::sin(y * 1.3));
            if (off < spread) {
                const double streak = std::sin(y * 2.1 + std::sin(x * 0.3) * 1.5);
                if (streak > 0.1) v += (1 - off / spread) * 6.5 * streak;
            }
            pic[y * W + x] = static_cast<std::uint8_t>(kWater + Dither(v, 24, x, y));
        }
    }
    return pic;
}

}  // namespace paint
