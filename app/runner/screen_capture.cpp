/*
 * Turns the emulated screen into pictures and text. Graphics shots copy the VGA's 320x200 render.
 * Text shots read the 80x25 character and attribute pairs in text memory and draw each cell from a
 * 256-glyph 8x16 font, with colours looked up in the DAC. Text dumps read the same memory through
 * code page 437, with ANSI escapes if asked. Each capture reads only the machine's current state.
 */
#include "app/runner/screen_capture.h"

#include <cstdio>
#include <cstring>

#include "app/runner/cp437.h"
#include "pc/machine.h"

namespace runner {

namespace {


// Text-mode attribute colours 0..15 reach these DAC entries through the
// attribute controller's default palette (brown is entry 20).
constexpr std::uint8_t kAttributeToDac[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
// ANSI colour numbers of the 16 text colours (ANSI orders red and blue the
// other way round from the PC).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint32_t kTextCells = 80 * 25;

}  // namespace

std::optional<VgaFont> VgaFontFromPsf(const std::uint8_t* data, std::size_t size, const std::string& name,
                                      std::string& error) {
    VgaFont font;
    // Only the first, second and fourth header bytes are checked: the PSF1 magic and a glyph
    // height of 16 bytes. The mode byte is not checked, so a font with more glyphs yields its
    // first 256.
    const bool psf1 = size >= 4 && data[0] == 0x36 && data[1] == 0x04 && data[3] == 16;
    // size >= 4 is tested first, so size - 4 cannot wrap; the rest must hold all 4096 glyph bytes.
    if (!psf1 || size - 4 < font.rows.size()) {
        error = name + " is not a PSF1 font of 8x16 glyphs";
        return std::nullopt;
    }
    std::memcpy(font.rows.data(), data + 4, font.rows.size());
    return font;
}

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
            // Only three background bits are used because bit 7 is the blink flag; for example,
            // attribute 0x9E draws on colour 1 and blinks.
            const std::uint32_t bg = pc::Vga::DacToRgb(&dac[kAttributeToDac[(attr >> 4) & 7] * 3]);
            const bool hidden = (attr & 0x80) && !blink_on;
            for (int y = 0; y < 16; ++y) {
                const std::uint8_t bits = font.rows[ch * 16 + y];
                for (int x = 0; x < cell_w; ++x) {
                    bool on;
                    // The ninth column repeats bit 0 only for characters 0xC0..0xDF, so their
                    // lines join across cells; other glyphs get a background gap.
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

bool TextScreenDrawn(const pc::Machine& machine) {
    const std::uint8_t* text = machine.memory.Data() + pc::kTextMemory;
    for (std::uint32_t i = 0; i < kTextCells; ++i) {
        // Any cell other than a space with attribute 0x07 counts as drawn, so a screen cleared to
        // another colour counts too.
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
            // Without ansi every blank is trimmed. With ansi a blank stays if its background (bits
            // 4..6) is not black, because the escape would show that colour.
            if (!(blank && (!ansi || (attr & 0x70) == 0))) break;
            --last;
        }
        std::string line;
        int shown_attr = -1;
        for (int col = 0; col <= last; ++col) {
            const std::uint8_t ch = text[(row * 80 + col) * 2];
            const std::uint8_t attr = text[(row * 80 + col) * 2 + 1];
            if (ansi && attr != shown_attr) {
                // Bright foregrounds (bit 3) use the 90s range. Example: attribute 0x1E gives
                // foreground 3 + 90 = 93 and background 4 + 40 = 44.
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
