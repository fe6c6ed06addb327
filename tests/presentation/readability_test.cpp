// Every text the disk draws over its background stays readable: each glyph
// pixel stands out from the picture around it by a luminance contrast of at
// least 3:1, on the introduction page, in each menu state and on every page
// of every text, with the colours the DAC holds at that moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/texts.h"
#include "presentation/intro.h"
#include "presentation/menu.h"
#include "tests/presentation/screen_fixture.h"

namespace {

using namespace presentation_test;

constexpr std::uint8_t kEsc = 0x01, kDown = 0x50, kEnter = 0x1C, kRight = 0x4D;
constexpr double kMinimumContrast = 3.0;
// Rows 40..184: the header and the text area; the strip has its own picture.
constexpr int kFirstRow = 40, kLastRow = 184;
constexpr int kAround = 2;  // the picture's pixels within two pixels of a glyph pixel

// Relative luminance of a DAC colour (6 bits a component), as for sRGB.
double Luminance(const Snapshot& s, std::uint8_t index) {
    double l = 0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c) {
        const double v = s.dac[3 * index + c] / 63.0;
        l += weight[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return l;
}

struct Worst {
    int glyph_pixels = 0;
    int failing = 0;
    double contrast = 1e9;
    int x = 0, y = 0;
};

Worst Measure(const Snapshot& s, const std::set<std::uint8_t>& glyph_colours) {
    Worst w;
    for (int y = kFirstRow; y <= kLastRow; ++y)
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t ink = s.screen[y * 320 + x];
            if (!glyph_colours.count(ink)) continue;
            ++w.glyph_pixels;
            const double lg = Luminance(s, ink);
            double worst = 1e9;
            for (int dy = -kAround; dy <= kAround; ++dy)
                for (int dx = -kAround; dx <= kAround; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || nx >= 320 || ny < kFirstRow || ny > kLastRow) continue;
                    const std::uint8_t around = s.screen[ny * 320 + nx];
                    if (around < 128) continue;  // text, shadow or logo: not the picture
                    const double lb = Luminance(s, around);
                    worst = std::min(worst, (std::max(lg, lb) + 0.05) / (std::min(lg, lb) + 0.05));
                }
            if (worst < kMinimumContrast) ++w.failing;
            if (worst < w.contrast) {
                w.contrast = worst;
                w.x = x;
                w.y = y;
            }
        }
    return w;
}

int PagesOf(const char* stream) {
    int lines = 0;
    for (const char* p = stream; static_cast<std::uint8_t>(*p) != 255; p += std::string(p).size() + 1) ++lines;
    return std::max(1, (lines + 14) / 15);
}

struct State {
    std::string name;
    std::set<std::uint8_t> glyph_colours;
};

TEST(Readability, EveryTextStandsOutFromThePictureBehindIt) {
    ScreenPc pc;
    std::vector<State> states;
    const std::set<std::uint8_t> menu_colours = {31, 4, 5};  // header, lines, the selected entry
    const std::set<std::uint8_t> page_colours = {31, 2};     // the header stays above the pages
    std::set<std::uint8_t> intro_colours = {58};
    for (std::uint8_t c = 16; c <= 31; ++c) intro_colours.insert(c);

    // One key every 0.2 s from the menu on, each state taken just before the next key.
    pc.SnapAt(Seconds(2.9));
    states.push_back({"the introduction page", intro_colours});
    pc.KeyAt(Seconds(3.0), 0x1E, 'a');
    double t = 7.5;  // the menu is up
    auto step = [&](std::uint8_t scan, std::uint8_t character, const std::string& name, const std::set<std::uint8_t>& colours) {
        pc.KeyAt(Seconds(t), scan, character);
        t += 0.2;
        if (!name.empty()) {
            pc.SnapAt(Seconds(t - 0.02));
            states.push_back({name, colours});
        }
    };
    pc.SnapAt(Seconds(t - 0.02));
    states.push_back({"the menu at entry 0", menu_colours});
    for (int entry = 0; entry < 8; ++entry) {
        if (entry > 0) step(kDown, 0, "the menu at entry " + std::to_string(entry), menu_colours);
        const int pages = PagesOf(PageTable[entry]);
        for (int page = 1; page <= pages; ++page)
            step(page == 1 ? kEnter : kRight, page == 1 ? '\r' : 0,
                 "entry " + std::to_string(entry) + " page " + std::to_string(page), page_colours);
        step(kEsc, 0x1B, "", {});
    }
    step(kEsc, 0x1B, "", {});
    bool menu_left = false;
    pc.Run([&] {
        PlayIntro();
        RunMenu();
        menu_left = true;
    });
    ASSERT_TRUE(menu_left);
    ASSERT_EQ(pc.snap_count(), states.size());
    for (std::size_t i = 0; i < states.size(); ++i) {
        const Worst w = Measure(pc.snap(i), states[i].glyph_colours);
        EXPECT_GT(w.glyph_pixels, 1000) << states[i].name << " is on the screen";
        EXPECT_EQ(w.failing, 0) << states[i].name << ": the weakest glyph pixel at (" << w.x << ", " << w.y
                                << ") stands out only " << w.contrast << ":1";
    }
}

}  // namespace
