// The picture's files on the host: fonts read through zlib (Debian ships
// its console fonts gzip-compressed) and PNG files written with libpng.
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <numeric>

#include "app/runner/screen_capture.h"

namespace runner {

std::optional<VgaFont> LoadPsfFont(const std::string& path, std::string& error) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open font " + path;
        return std::nullopt;
    }
    // The header and 256 glyphs; a table of Unicode values may follow.
    std::vector<std::uint8_t> bytes(4 + 256 * 16);
    const int got = gzread(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
    return VgaFontFromPsf(bytes.data(), got > 0 ? static_cast<std::size_t>(got) : 0, path, error);
}

std::optional<VgaFont> LoadSystemVgaFont(std::string& error) { return LoadPsfFont(kSystemVgaFontPath, error); }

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

}  // namespace runner
