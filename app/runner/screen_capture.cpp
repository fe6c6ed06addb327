#include "app/runner/screen_capture.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>

#include "pc/machine.h"

namespace runner {

namespace {

// Unicode code points of code page 437.
constexpr std::uint16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Text-mode attribute colours 0..15 reach these DAC entries through the
// attribute controller's default palette (brown is entry 20).
constexpr std::uint8_t kAttributeToDac[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
// ANSI colour numbers of the 16 text colours (ANSI orders red and blue the
// other way round from the PC).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint32_t kTextCells = 80 * 25;

}  // namespace

std::string Cp437ToUtf8(std::uint8_t c) {
    const std::uint32_t u = kCp437[c];
    std::string out;
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
    return out;
}

std::optional<VgaFont> LoadPsfFont(const std::string& path, std::string& error) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open font " + path;
        return std::nullopt;
    }
    std::uint8_t header[4] = {};
    VgaFont font;
    const int got_header = gzread(f, header, 4);
    const bool psf1 = got_header == 4 && header[0] == 0x36 && header[1] == 0x04 && header[3] == 16;
    const int got = psf1 ? gzread(f, font.rows.data(), static_cast<unsigned>(font.rows.size())) : 0;
    gzclose(f);
    if (!psf1 || got != static_cast<int>(font.rows.size())) {
        error = path + " is not a PSF1 font of 8x16 glyphs";
        return std::nullopt;
    }
    return font;
}

std::optional<VgaFont> LoadSystemVgaFont(std::string& error) { return LoadPsfFont(kSystemVgaFontPath, error); }

Picture CaptureGraphics(const pc::Machine& machine) {
    Picture p{320, 200, std::vector<std::uint32_t>(320 * 200)};
    machine.vga.RenderGraphics(p.pixels.data());
    return p;
}

Picture CaptureText(const pc::Machine& machine, const VgaFont& font, bool nine_dot_cells, bool blink_on) {
    const int cell_w = nine_dot_cells ? 9 : 8;
    Picture p{80 * cell_w, 400, std::vector<std::uint32_t>(static_cast<std::size_t>(80 * cell_w * 400))};
    const auto& dac = machine.vga.Dac();
    const std::uint8_t* text = machine.memory.Data() + pc::kTextMemory;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const std::uint8_t ch = text[(row * 80 + col) * 2];
            const std::uint8_t attr = text[(row * 80 + col) * 2 + 1];
            const std::uint32_t fg = pc::Vga::DacToRgb(&dac[kAttributeToDac[attr & 15] * 3]);
            const std::uint32_t bg = pc::Vga::DacToRgb(&dac[kAttributeToDac[(attr >> 4) & 7] * 3]);
            const bool hidden = (attr & 0x80) && !blink_on;
            for (int y = 0; y < 16; ++y) {
                const std::uint8_t bits = font.rows[ch * 16 + y];
                for (int x = 0; x < cell_w; ++x) {
                    bool on;
                    if (x < 8) on = (bits >> (7 - x)) & 1;
                    else on = ch >= 0xC0 && ch <= 0xDF && (bits & 1);  // line-graphics ninth column
                    const std::size_t at = static_cast<std::size_t>((row * 16 + y) * p.width + col * cell_w + x);
                    p.pixels[at] = on && !hidden ? fg : bg;
                }
            }
        }
    }
    return p;
}

bool WritePng(const Picture& picture, const std::string& path, std::string& error, bool aspect_4_3) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        error = "PNG encoding failed for " + path;
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (aspect_4_3) {
        // Pixels per unit along x and y: a w x h picture fills 4:3 when
        // x : y = 3w : 4h (320 x 200: 6 : 5, pixels 5/6 as wide as tall).
        const png_uint_32 x = 3u * static_cast<png_uint_32>(picture.width);
        const png_uint_32 y = 4u * static_cast<png_uint_32>(picture.height);
        const png_uint_32 common = std::gcd(x, y);
        png_set_pHYs(png, info, x / common, y / common, PNG_RESOLUTION_UNKNOWN);
    }
    png_write_info(png, info);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * 3);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t px = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
            row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<std::uint8_t>(px >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<std::uint8_t>(px >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<std::uint8_t>(px);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool TextScreenDrawn(const pc::Machine& machine) {
    const std::uint8_t* text = machine.memory.Data() + pc::kTextMemory;
    for (std::uint32_t i = 0; i < kTextCells; ++i) {
        if (text[i * 2] != 0x20 || text[i * 2 + 1] != 0x07) return true;
    }
    return false;
}

std::string TextScreenToString(const pc::Machine& machine, bool ansi) {
    const std::uint8_t* text = machine.memory.Data() + pc::kTextMemory;
    std::vector<std::string> lines;
    for (int row = 0; row < 25; ++row) {
        // Cut trailing cells that show nothing: blanks on a black background.
        int last = 79;
        while (last >= 0) {
            const std::uint8_t ch = text[(row * 80 + last) * 2];
            const std::uint8_t attr = text[(row * 80 + last) * 2 + 1];
            const bool blank = ch == 0x20 || ch == 0x00 || ch == 0xFF;
            if (!(blank && (!ansi || (attr & 0x70) == 0))) break;
            --last;
        }
        std::string line;
        int shown_attr = -1;
        for (int col = 0; col <= last; ++col) {
            const std::uint8_t ch = text[(row * 80 + col) * 2];
            const std::uint8_t attr = text[(row * 80 + col) * 2 + 1];
            if (ansi && attr != shown_attr) {
                const int fg = kAnsiOfPc[attr & 7] + ((attr & 8) ? 90 : 30);
                const int bg = kAnsiOfPc[(attr >> 4) & 7] + 40;
                line += "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + ((attr & 0x80) ? ";5m" : "m");
                shown_attr = attr;
            }
            line += Cp437ToUtf8(ch);
        }
        if (ansi && shown_attr >= 0) line += "\x1b[0m";
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

}  // namespace runner
