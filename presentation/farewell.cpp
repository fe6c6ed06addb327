/*
 * Plays the closing sequence. It darkens the graphics screen, switches to text mode through the
 * BIOS video interrupt, and shows two text screens decoded from a compact byte code. Each screen
 * fades in and out by uploading the whole DAC at a darkness level, where a higher level is darker,
 * and the music volume follows the fades. DrawCrunchedScreen is the decoder: it keeps a running
 * attribute and a write position counted in bytes from the destination.
 */
#include "presentation/farewell.h"

#include "content/farewell_screens.h"
#include "frame/host.h"
#include "music/music.h"
#include "presentation/display.h"
#include "presentation/menu.h"
#include "presentation/packed_data.h"

namespace {

// Crunched text-screen codes.
//   0x00..0x0F  foreground := code
//   0x10..0x17  background := code - 0x10
//   0x18        new line: start of the row below the one this line began on
//   0x19 n      n + 1 spaces
//   0x1A n c    n + 1 copies of c
//   0x1B        blink bit flipped
//   0x1C..0x1F  ignored
//   0x20..0xFF  the character itself
constexpr std::uint8_t kNewLine = 0x18;
constexpr std::uint8_t kSpaceRun = 0x19;
constexpr std::uint8_t kCharacterRun = 0x1A;
constexpr std::uint8_t kBlink = 0x1B;

// One text row is 80 cells, each a character byte and an attribute byte.
constexpr std::uint32_t kRowBytes = 160;
constexpr std::uint32_t kTextScreenBytes = 80 * 25 * 2;
constexpr std::uint32_t kTextMemoryBytes = 0x8000;
// A row past the 25 that are shown on screen.
constexpr std::uint8_t kHiddenCursorRow = 32;
constexpr std::uint8_t kPromptRow = 18;

void SetTextMode() {
    InterruptGuard cli;
    // AH = 0 is the BIOS mode set and AL = 3 selects 80x25 colour text. The interrupt guard stops
    // the sound interrupt's song switch from using the shared register block meanwhile.
    RealModeCall.eax = 0x0003;
    HostRealInt(0x10, RealModeCall);
}

void SetCursor(std::uint8_t row) {
    InterruptGuard cli;
    // AH = 2 sets the cursor on page BH = 0, with the row in DH and column 0 in DL.
    RealModeCall.eax = 0x0200;
    RealModeCall.ebx = 0;
    RealModeCall.edx = static_cast<std::uint32_t>(row) << 8;
    HostRealInt(0x10, RealModeCall);
}

void SetWholePalette(std::uint8_t level) {
    // SetPaletteLevel uploads from PaletteStart over PaletteCount entries, so both are set to the
    // full 256 before every upload.
    PaletteStart = 0;
    PaletteCount = 256;
    SetPaletteLevel(level, Palette);
}

}  // namespace

void DrawCrunchedScreen(const std::uint8_t* source, std::uint32_t length, std::uint8_t* destination) {
    // Cells past the end of text memory (32 KB from 0xB8000) are not written.
    const std::uint8_t* const text_start = HostLinearToPtr(kTextScreenAddress);
    // room is the number of bytes from destination to the end of text memory, or zero when
    // destination lies outside it. With zero room nothing is written, but the codes are still
    // decoded.
    const std::uint64_t room = destination >= text_start && destination < text_start + kTextMemoryBytes
                                   ? static_cast<std::uint64_t>(text_start + kTextMemoryBytes - destination)
                                   : 0;
    std::uint64_t line_start = 0;
    std::uint64_t at = 0;
    std::uint8_t attribute = 0;
    auto put = [&](std::uint8_t c) {
        // Both the character byte and the attribute byte must fit. at advances even when nothing
        // is written, so the codes that follow keep their positions.
        if (at + 1 < room) {
            destination[at] = c;
            destination[at + 1] = attribute;
        }
        at += 2;
    };
    std::uint32_t i = 0;
    while (i < length) {
        const std::uint8_t b = source[i++];
        if (b <= 0x0F) {
            attribute = static_cast<std::uint8_t>((attribute & 0xF0) | b);
        } else if (b <= 0x17) {
            // The blink bit and the foreground are kept and bits 4..6 are replaced. For example,
            // attribute 0x8F with code 0x12 becomes 0xAF.
            attribute = static_cast<std::uint8_t>((attribute & 0x8F) | ((b - 0x10) << 4));
        } else if (b == kNewLine) {
            // line_start is the row on which the current line began. For example, after 100 cells
            // written from row 0, a new line goes to byte 160 (row 1), not row 2.
            line_start += kRowBytes;
            at = line_start;
        } else if (b == kSpaceRun) {
            if (i >= length) break;  // a code cut off by the length ends the screen
            const std::uint32_t n = source[i++] + 1u;
            for (std::uint32_t k = 0; k < n; ++k) put(' ');
        } else if (b == kCharacterRun) {
            // A run needs both its count and its character; with fewer than two bytes left, the
            // screen ends.
            if (length - i < 2) break;
            const std::uint32_t n = source[i] + 1u;
            const std::uint8_t c = source[i + 1];
            i += 2;
            for (std::uint32_t k = 0; k < n; ++k) put(c);
        } else if (b == kBlink) {
            attribute ^= 0x80;
        } else if (b >= 0x20) {
            put(b);
        }
    }
}

void ShowFarewell() {
    // Darkens the graphics screen in 64 uploads without waiting for retrace, redrawing the status
    // strip each time.
    for (int level = 0; level <= 63; ++level) {
        DrawStatusStrip();
        SetWholePalette(static_cast<std::uint8_t>(level));
    }
    SetTextMode();
    SetCursor(kHiddenCursorRow);
    // The palette BIOS loaded for text mode is read back into Palette so the fades below work on
    // the text colours. It is then set fully dark so the screen is not seen while it is drawn.
    ReadDacPalette(Palette);
    SetWholePalette(63);
    WaitRetrace();
    std::uint8_t* const text = HostLinearToPtr(kTextScreenAddress);
    DrawCrunchedScreen(FarewellScreen1, kFarewellScreen1Length, text);
    for (int level = 63; level >= 0; --level) {
        WaitRetrace();
        SetWholePalette(static_cast<std::uint8_t>(level));
    }
    WaitKey();
    // Fades the first screen out at two retraces a step while the music volume falls from 64 to
    // 33.
    for (int level = 0; level <= 63; ++level) {
        WaitRetrace();
        WaitRetrace();
        SetWholePalette(static_cast<std::uint8_t>(level));
        MusSetVolume(static_cast<std::int8_t>(64 - level / 2));
    }
    // Clears every cell to character 0 on attribute 0x07 before the second screen is drawn.
    for (std::uint32_t cell = 0; cell < kTextScreenBytes; cell += 2) {
        text[cell] = 0;
        text[cell + 1] = 0x07;
    }
    DrawCrunchedScreen(FarewellScreen2, kFarewellScreen2Length, text);
    MusSetVolume(32);
    // Fades the second screen in while the volume drops from 31 to 0.
    for (int level = 63; level >= 0; --level) {
        WaitRetrace();
        SetWholePalette(static_cast<std::uint8_t>(level));
        MusSetVolume(static_cast<std::int8_t>(level / 2));
    }
    SetCursor(kPromptRow);
}
