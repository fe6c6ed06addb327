#pragma once
// An RGB picture with the few drawing calls the song pictures need: pixels,
// filled boxes, a 3x5 pixel font (digits, capitals, a few signs) and a PNG
// file.
#include <cstdint>
#include <string>
#include <vector>

namespace songstats {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

class Canvas {
public:
    Canvas(int width, int height, Rgb background);
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Set(int x, int y, Rgb c);  // outside the picture: nothing
    void Box(int x, int y, int w, int h, Rgb c);
    // Text at (x, y), its top left; letters are taken as capitals, unknown
    // characters as blanks. Each glyph is 3x5 pixels times `scale`, 1 apart.
    void Text(int x, int y, const std::string& text, Rgb c, int scale = 1);
    static int TextWidth(const std::string& text, int scale = 1);
    bool WritePng(const std::string& path, std::string& error) const;

private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
};

// Dark blue through red and yellow to white for 0..1 (clamped): the colour
// scale of the spectrogram.
Rgb HeatColour(double v);

}  // namespace songstats
