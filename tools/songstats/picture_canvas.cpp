/*
 * Keeps an RGB picture as a flat byte vector, three bytes per pixel in rows from the top, and
 * draws into it. Box clips its ranges and calls Set, which also drops anything outside, so shapes
 * may hang over the edges. Text looks up each character in a small bitmap font and paints each lit
 * cell as a scale-by-scale Box. WritePng hands the rows to libpng as they are stored. HeatColour
 * turns a 0..1 value into a colour by blending between fixed stops.
 */
#include "tools/songstats/picture_canvas.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace songstats {

namespace {

// 3x5 glyphs, top row in the high bits.
constexpr std::pair<char, std::uint16_t> kGlyphs[] = {
    {'0', 0x7B6F},
    {'1', 0x2C97},
    {'2', 0x73E7},
    {'3', 0x73CF},
    {'4', 0x5BC9},
    {'5', 0x79CF},
    {'6', 0x79EF},
    {'7', 0x7292},
    {'8', 0x7BEF},
    {'9', 0x7BCF},
    {'A', 0x2BED},
    {'B', 0x6BAE},
    {'C', 0x3923},
    {'D', 0x6B6E},
    {'E', 0x79A7},
    {'F', 0x79A4},
    {'G', 0x396B},
    {'H', 0x5BED},
    {'I', 0x7497},
    {'J', 0x126A},
    {'K', 0x5BAD},
    {'L', 0x4927},
    {'M', 0x5FED},
    {'N', 0x6B6D},
    {'O', 0x2B6A},
    {'P', 0x6BA4},
    {'Q', 0x2B73},
    {'R', 0x6BAD},
    {'S', 0x388E},
    {'T', 0x7492},
    {'U', 0x5B6F},
    {'V', 0x5B6A},
    {'W', 0x5BFD},
    {'X', 0x5AAD},
    {'Y', 0x5A92},
    {'Z', 0x72A7},
    {':', 0x0410},
    {'-', 0x01C0},
    {'.', 0x0002},
    {'/', 0x12A4},
    {'%', 0x52A5},
    {'_', 0x0007},
    {'(', 0x1491},
    {')', 0x4494},
    {'+', 0x05D0},
    {'=', 0x0E38},
    {',', 0x0014},
};

// Searches linearly after upper-casing, so 'a' and 'A' share a glyph. Any character not in the
// table, space included, gives 0 and draws as a blank that still takes its width.
std::uint16_t Glyph(char c) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& [ch, bits] : kGlyphs)
        if (ch == upper) return bits;
    return 0;
}

}  // namespace

// Sizes below 1 become 1. pixels_ is sized from width_ and height_, which works because those
// members are declared before it and are already set.
Canvas::Canvas(int width, int height, Rgb background)
    : width_(std::max(1, width)), height_(std::max(1, height)), pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3) {
    Box(0, 0, width_, height_, background);
}

void Canvas::Set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Pixels are stored row by row, three bytes each: on a canvas 100 pixels wide, pixel (2, 1)
    // starts at byte (1*100 + 2)*3 = 306.
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
    pixels_[at] = c.r;
    pixels_[at + 1] = c.g;
    pixels_[at + 2] = c.b;
}

void Canvas::Box(int x, int y, int w, int h, Rgb c) {
    // The loop bounds are clipped to the canvas, so a box partly or wholly off the picture costs
    // nothing beyond its visible part.
    for (int j = std::max(0, y); j < std::min(height_, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(width_, x + w); ++i) Set(i, j, c);
}

void Canvas::Text(int x, int y, const std::string& text, Rgb c, int scale) {
    for (char ch : text) {
        const std::uint16_t bits = Glyph(ch);
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (bits & (1u << (14 - row * 3 - col))) Box(x + col * scale, y + row * scale, scale, scale, c);
        // Each glyph advances four cells, leaving one blank column between glyphs.
        x += 4 * scale;
    }
}

// The gap after the last glyph is left out: "AB" at scale 2 is 2*8 - 2 = 14 pixels, and empty text
// gives -scale.
int Canvas::TextWidth(const std::string& text, int scale) { return static_cast<int>(text.size()) * 4 * scale - scale; }

bool Canvas::WritePng(const std::string& path, std::string& error) const {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write the file";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns nonzero and takes
    // the same cleanup path as a failed create.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "PNG writing failed";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Each row is passed straight from pixels_, whose layout already matches 8-bit RGB with no row
    // padding.
    for (int y = 0; y < height_; ++y)
        png_write_row(png, pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose can fail while flushing buffered data, so its result also decides success.
    if (std::fclose(file) != 0) {
        error = "cannot write the file";
        return false;
    }
    return true;
}

Rgb HeatColour(double v) {
    v = std::clamp(v, 0.0, 1.0);
    // Five stops: black-blue, purple, red, yellow, white.
    constexpr double kStops[5][3] = {{4, 4, 24}, {90, 20, 140}, {210, 40, 40}, {250, 200, 30}, {255, 255, 235}};
    // at runs from 0 to 4 and picks the segment between two stops. i is capped at 3, so v = 1
    // gives f = 1 and the last stop. For v = 0.6, at = 2.4, i = 2, f = 0.4, and red is 210 +
    // 40*0.4 = 226.
    const double at = v * 4;
    const int i = std::min(3, static_cast<int>(at));
    const double f = at - i;
    // The blend is truncated toward zero when stored as a byte.
    auto mix = [&](int k) { return static_cast<std::uint8_t>(kStops[i][k] + (kStops[i + 1][k] - kStops[i][k]) * f); };
    return Rgb{mix(0), mix(1), mix(2)};
}

}  // namespace songstats
