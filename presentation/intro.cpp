/*
 * Runs the opening and the text pages. It puts up the background under a blacked-out palette,
 * slides the logo down from the top and types the title and intro lines. It then fades those lines
 * out and restores the background. Screens are built in the frame buffer by copying from
 * Background and Logo. Fades go through SetPaletteLevel over the range set by SetPaletteRange,
 * where a higher level is darker. Text is drawn through the shared TextState cursor, whose fields
 * are set before each block of lines.
 */
#include "presentation/intro.h"

#include <cstring>

#include "content/texts.h"
#include "frame/host.h"
#include "presentation/display.h"
#include "presentation/font.h"
#include "presentation/keyboard.h"
#include "presentation/menu.h"
#include "presentation/packed_data.h"

namespace {

constexpr std::uint32_t kRowBytes = kScreenWidth;
constexpr std::uint32_t kLogoRows = 40;
constexpr std::uint32_t kTextAreaOffset = 51 * kRowBytes;
constexpr std::uint32_t kTextAreaBytes = (184 - 51 + 1) * kRowBytes;   // 42880
constexpr std::uint32_t kLowerScreenBytes = (199 - 51 + 1) * kRowBytes;  // 47680

constexpr std::uint8_t kTitleShadow = 63, kTitleColour = 58;
constexpr std::uint8_t kIntroShadow = 32, kIntroFirstColour = 16;
constexpr std::uint8_t kPageShadow = 40, kPageColour = 2;
constexpr std::uint8_t kPageFirstRow = 7, kPageEndRow = 22;  // 15 lines, rows 7..21

std::uint8_t* Screen() { return HostLinearToPtr(kFrameBufferAddress); }

bool AtEnd(const char* line) { return static_cast<std::uint8_t>(*line) == kEndOfLines; }

void SetPaletteRange(std::uint8_t start, std::uint32_t count) {
    PaletteStart = start;
    PaletteCount = count;
}

void ShowLogoRows(std::uint8_t* target, std::uint32_t k) {
    // Screen rows 0..39-k show logo rows k..39 over the background.
    const std::uint32_t shown = kLogoSize - kRowBytes * k;
    for (std::uint32_t j = 0; j < shown; ++j) {
        const std::uint8_t v = Logo[kRowBytes * k + j];
        target[j] = v != 0 ? v : Background[j];
    }
    std::memcpy(target + shown, Background + shown, kLogoSize - shown);
}

}  // namespace

void RestoreTextArea() {
    WaitRetrace();
    std::memcpy(Screen() + kTextAreaOffset, Background + kTextAreaOffset, kTextAreaBytes);
}

void RestoreLowerScreen() {
    WaitRetrace();
    std::memcpy(Screen() + kTextAreaOffset, Background + kTextAreaOffset, kLowerScreenBytes);
}

void SlideInLogo() {
    // Each step is built in this off-screen block and then copied to the screen in one go.
    std::uint8_t* slide = HostAllocHigh(kLogoSize);
    if (slide == nullptr) {
        // No room to build the frames: the logo simply appears.
        WaitRetrace();
        ShowLogoRows(Screen(), 0);
        return;
    }
    std::memcpy(slide, Background, kLogoSize);
    // k runs from 39 down to 0, so the logo moves down one row every two retraces and is complete
    // at the last step.
    for (int k = kLogoRows - 1; k >= 0; --k) {
        ShowLogoRows(slide, static_cast<std::uint32_t>(k));
        WaitRetrace();
        WaitRetrace();
        std::memcpy(Screen(), slide, kLogoSize);
    }
    // A song switch in the sound interrupt may have taken a block above
    // this one meanwhile; HostFree then leaves the pool as it is.
    HostFree(slide, kLogoSize);
}

void ShowIntroPage() {
    TextState.shadowColour = kTitleShadow;
    TextState.textColour = kTitleColour;
    TextState.textRow = 6;
    TextState.letterDelay = 1;
    CentreText(IntroTitle);
    DrawShadowedLine(IntroTitle);

    TextState.shadowColour = kIntroShadow;
    TextState.textColour = kIntroFirstColour;
    TextState.textRow = 8;
    TextState.letterDelay = 0;
    // Each line is drawn in the next colour index up from 16. DrawShadowedLine returns the start
    // of the next line.
    for (const char* line = IntroLines; !AtEnd(line);) {
        CentreText(line);
        line = DrawShadowedLine(line);
        ++TextState.textRow;
        ++TextState.textColour;
    }
    WaitKey();

    // Only entries 0..63 are faded, in 65 steps up to level 64, where every 6-bit value becomes
    // zero; entries 64 and up keep their colours.
    SetPaletteRange(0, 64);
    for (int level = 0; level <= 64; ++level) {
        WaitRetrace();
        WaitRetrace();
        SetPaletteLevel(static_cast<std::uint8_t>(level), Palette);
    }
    RestoreLowerScreen();
    WaitRetrace();
    // With the text covered by the background again, entries 0..63 go straight back to full
    // colour.
    SetPaletteLevel(0, Palette);
}

void PlayIntro() {
    SetPaletteRange(0, 256);
    WaitRetrace();
    // Level 64 blanks all 256 entries, so the background copy below is not seen while it is drawn.
    SetPaletteLevel(64, Palette);
    WaitRetrace();
    std::memcpy(Screen(), Background, kBackgroundSize);
    WaitRetrace();
    // Brings the lower 128 entries back to full colour; the upper 128 stay black until the closing
    // fade.
    SetPaletteRange(0, 128);
    SetPaletteLevel(0, Palette);
    SlideInLogo();
    ShowIntroPage();
    SetPaletteRange(128, 128);
    for (int level = 63; level >= 0; --level) {
        WaitRetrace();
        WaitRetrace();
        // Palette + 384 is the triple of entry 128, matching PaletteStart 128.
        SetPaletteLevel(static_cast<std::uint8_t>(level), Palette + 384);
    }
}

void ShowTextPages(const char* p) {
    for (;;) {
        WaitRetrace();
        // Each page restores the background under the text area, then draws up to 15 lines on rows
        // 7..21.
        RestoreTextArea();
        DrawStatusStrip();
        TextState.shadowColour = kPageShadow;
        TextState.textColour = kPageColour;
        TextState.textRow = kPageFirstRow;
        TextState.letterDelay = 0;
        while (TextState.textRow != kPageEndRow && !AtEnd(p)) {
            CentreText(p);
            p = DrawShadowedLine(p);
            ++TextState.textRow;
        }
        // Keeps redrawing the status strip until a key is waiting.
        do {
            DrawStatusStrip();
        } while (!KeyWaiting());
        const BiosKeyStroke key = ReadKey();
        // ESC or cursor left returns at once. Any other key turns the page, unless the stream has
        // reached its end.
        if (key.scanCode == kScanEsc || key.scanCode == kScanLeft) return;
        if (AtEnd(p)) return;
    }
}
