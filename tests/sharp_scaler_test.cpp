// Sharp scaling: whole-factor blocks, one linear pass, and the rows a
// change of the source reaches.
#include <gtest/gtest.h>

#include <vector>

#include "app/runner/sharp_scaler.h"

namespace {

using runner::SharpScaler;

// Fills w*h pixels with the index times a fixed odd constant, XORed with `salt` and masked to 24
// bits, so neighbouring pixels differ and two salts give two different images of the same size.
std::vector<std::uint32_t> Pattern(int w, int h, std::uint32_t salt) {
    std::vector<std::uint32_t> p(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint32_t>((i * 2654435761u) ^ salt) & 0xFFFFFF;
    return p;
}

// Scales output rows [0, OutputHeight) in one call into a buffer whose stride is one output row,
// OutputWidth pixels.
std::vector<std::uint32_t> ScaleAll(SharpScaler& s, const std::vector<std::uint32_t>& src) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(s.OutputWidth() * s.OutputHeight()));
    s.Scale(src.data(), 0, s.OutputHeight(), out.data(), static_cast<std::size_t>(s.OutputWidth()));
    return out;
}

TEST(SharpScaler, BlendEnds) {
    EXPECT_EQ(runner::Blend(0x123456, 0xABCDEF, 0), 0x123456u);
    EXPECT_EQ(runner::Blend(0x123456, 0xABCDEF, 256), 0xABCDEFu);
    // With weight 128 of 256 each channel lands halfway: 0xFE * 128 / 256 = 0x7F.
    EXPECT_EQ(runner::Blend(0x000000, 0xFEFEFE, 128), 0x7F7F7Fu);
}

TEST(SharpScaler, EachSourcePixelKeepsItsColourAtItsCentre) {
    const struct {
        int sw, sh, ow, oh;
    } sizes[] = {{320, 200, 1280, 960}, {320, 200, 640, 480}, {320, 200, 1440, 1080}, {320, 200, 1000, 750}};
    for (const auto& z : sizes) {
        SCOPED_TRACE(std::to_string(z.ow) + "x" + std::to_string(z.oh));
        SharpScaler s;
        s.Configure(z.sw, z.sh, z.ow, z.oh);
        const auto src = Pattern(z.sw, z.sh, 0);
        const auto out = ScaleAll(s, src);
        int wrong = 0;
        for (int y = 0; y < z.sh; ++y) {
            for (int x = 0; x < z.sw; ++x) {
                // The centre of source column x falls on output column (x + 0.5) * ow / sw,
                // truncated; at 1000/320 (a factor of 3.125) x = 0 gives 1.5625, so column 1. The
                // sizes also cover the whole factors 2, 4 and the fractional 4.5.
                const int ox = static_cast<int>((x + 0.5) * z.ow / z.sw);
                const int oy = static_cast<int>((y + 0.5) * z.oh / z.sh);
                // The comparison adds 1 for each centre whose colour differs from its source
                // pixel.
                wrong += out[static_cast<std::size_t>(oy * z.ow + ox)] != src[static_cast<std::size_t>(y * z.sw + x)];
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(SharpScaler, ScalingTheChangedRowsOnlyGivesTheFullResult) {
    SharpScaler s;
    s.Configure(320, 200, 1280, 960);
    auto src = Pattern(320, 200, 0);
    auto out = ScaleAll(s, src);
    const auto changed = Pattern(320, 200, 0x5A5A5A);
    for (int y = 185; y < 200; ++y)
        for (int x = 0; x < 320; ++x) src[static_cast<std::size_t>(y * 320 + x)] = changed[static_cast<std::size_t>(y * 320 + x)];
    int first = 0, end = 0;
    // The strip starts at output row 960 * 185 / 200 = 888, so `first` may be at most 888; `end`
    // must be 960 because the last source row reaches the bottom.
    s.OutputRowsFor(185, 199, first, end);
    EXPECT_LT(first, 960 * 185 / 200 + 1);
    EXPECT_EQ(end, 960);
    // Only rows [first, end) are rescaled into `out`. Matching a fresh full scale shows that no
    // output row outside that range depends on the changed strip.
    s.Scale(src.data(), first, end, &out[static_cast<std::size_t>(first) * 1280], 1280);
    SharpScaler fresh;
    fresh.Configure(320, 200, 1280, 960);
    EXPECT_EQ(out, ScaleAll(fresh, src));
    // Rows above the strip do not depend on it.
    s.OutputRowsFor(0, 0, first, end);
    EXPECT_EQ(first, 0);
    // At 960 / 200 = 4.8 output rows per source row, row 0 covers rows 0..4; the bound of 6 leaves
    // one more row for blending.
    EXPECT_LE(end, 6);
}

}  // namespace
