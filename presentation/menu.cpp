/*
 * Runs the menu, the status strip below it and the song changes they can trigger. RunMenu draws
 * the header and the eight entries, then redraws the strip once per retrace until a key arrives.
 * The arrows move MenuSelection, RIGHT or ENTER open that entry's text pages, SPACE switches songs
 * and ESC leaves. SwitchSong and OnSongEnd share two flags: SwitchInProgress stops an end of song
 * in the sound interrupt from starting a second switch, and MenuOnScreen decides whether a switch
 * dims the upper palette and draws the strip.
 */
#include "presentation/menu.h"

#include <cstring>

#include "content/texts.h"
#include "frame/host.h"
#include "frame/program_settings.h"
#include "frame/program_state.h"
#include "music/music.h"
#include "presentation/display.h"
#include "presentation/font.h"
#include "presentation/intro.h"
#include "presentation/keyboard.h"
#include "presentation/packed_data.h"

std::uint8_t MenuSelection = 0;
std::uint8_t MenuHighlightRow = 0;
// Text row of each entry; DrawMenuEntries counts rows from 8, so rows 9 and 16 are drawn but never
// highlighted.
const std::uint8_t MenuRowTable[8] = {8, 10, 11, 12, 13, 14, 15, 17};
volatile bool MenuOnScreen = false;

namespace {

constexpr std::uint8_t kEntryCount = 8;
// The strip starts 185 rows down; its 15 rows of 320 pixels end on the last screen row.
constexpr std::uint32_t kStripOffset = 185 * kScreenWidth;

// Strip layout: the four meter rows and the text places.
constexpr int kMeterFirstRow = 4;
constexpr int kMeterX = 95;
constexpr int kMeterWidth = 117;
constexpr int kStripTextY = 4;
constexpr int kSongNumberX = 41;
constexpr int kTitleX = 101;
constexpr int kOrderPositionX = 249;
constexpr int kOrderCountX = 293;
constexpr std::uint8_t kStripInk = 1;

constexpr std::uint8_t kHeaderShadow = 16, kHeaderColour = 31;
constexpr std::uint8_t kLineShadow = 34, kLineColour = 4, kSelectedColour = 5;
constexpr std::uint8_t kDimLevels = 16;
constexpr int kStripsPerDimStep = 4;

// Stays set for the whole of SwitchSong, including when OnSongEnd itself runs it, so a nested end
// of song returns at once.
volatile bool SwitchInProgress = false;

void ResetMenuState() {
    MenuSelection = 0;
    MenuHighlightRow = 0;
    SwitchInProgress = false;
    MenuOnScreen = false;
}
TAVREN_STATE_RESET(ResetMenuState);

void DrawStripText(const char* text, int x) {
    TextState.textColumn = 0;
    DrawText(text, StripWork + kStripTextY * kScreenWidth + x);
}

void DrawStripNumber(std::uint32_t value, int x) {
    FormatDecimal(value);
    TextState.textColumn = 0;
    DrawDigits(StripWork + kStripTextY * kScreenWidth + x);
}

void DrawMeters() {
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t vu = ChannelArray[i].vuLevel;
        const std::uint8_t active = ChannelArray[i].voiceActive;
        std::uint8_t colour = 0;
        // A level of 40 gives colour (40 + 64) / 2 = 52; a voice that is on but silent shows
        // colour 32, and an idle channel shows 0.
        if (vu != 0)
            colour = static_cast<std::uint8_t>(static_cast<std::uint8_t>(vu + 64) / 2);
        else if (active != 0)
            colour = 32;
        // The four meters sit on strip rows 4, 6, 8 and 10, one pixel row each.
        std::memset(StripWork + (kMeterFirstRow + 2 * i) * kScreenWidth + kMeterX, colour, kMeterWidth);
    }
}

void DrawMenuHeader() {
    TextState.shadowColour = kHeaderShadow;
    TextState.textColour = kHeaderColour;
    TextState.textRow = 5;
    TextState.letterDelay = 0;
    CentreText(MenuHeader);
    DrawShadowedLine(MenuHeader);
}

void DrawMenuEntries() {
    MenuHighlightRow = MenuRowTable[MenuSelection];
    TextState.shadowColour = kLineShadow;
    TextState.textRow = 8;
    TextState.letterDelay = 0;
    // DrawShadowedLine returns the start of the next line; the list ends at a byte equal to
    // kEndOfLines.
    for (const char* line = MenuLines; static_cast<std::uint8_t>(*line) != kEndOfLines;) {
        TextState.textColour = TextState.textRow == MenuHighlightRow ? kSelectedColour : kLineColour;
        CentreText(line);
        line = DrawShadowedLine(line);
        ++TextState.textRow;
    }
}

// Asks the library for the song; a song file that will not load is
// passed over for the next one (at most one round of all six), so the disk
// never starts an empty record. If none loads, the disk stays silent with
// the chosen song as the current one, and SPACE may try again.
void LoadSongFrom(const std::uint8_t chosen) {
    std::uint8_t song = chosen;
    for (int tries = 0; tries < kSongCount; ++tries) {
        ProgramSettings.currentSong = song;
        if (MusLoadModule(SongFileTable[song - 1].name, ProgramSettings.moduleRecord, LoadToCard)) {
            MusStart(ProgramSettings.moduleRecord, ProgramSettings.amplification);
            return;
        }
        // Wraps 6 back to 1, so starting from 5 the tries run 5, 6, 1, 2, 3, 4.
        song = static_cast<std::uint8_t>(song % kSongCount + 1);
    }
    // The loop leaves the last song it tried as the current one; this puts back the one that was
    // asked for.
    ProgramSettings.currentSong = chosen;
}

}  // namespace

bool SongSwitchInProgress() { return SwitchInProgress; }

void DrawStatusStrip() {
    // Starts from the clean strip picture every time, so old meters and digits are overwritten.
    std::memcpy(StripWork, StripImage, kStripSize);
    ModuleRecord* const module = CurrentModule;
    if (module != nullptr && ChannelArray != nullptr) {
        DrawMeters();
        TextState.inkColour = kStripInk;
        TextState.textRow = 0;
        TextState.pixelOffset = 0;
        // A single digit, which covers songs 1 to 6.
        const char number[2] = {static_cast<char>('0' + ProgramSettings.currentSong), 0};
        DrawStripText(number, kSongNumberX);
        char title[sizeof module->title];
        std::memcpy(title, module->title, sizeof title);
        // A title that fills the whole field has no terminator of its own.
        title[sizeof title - 1] = 0;
        DrawStripText(title, kTitleX);
        const std::uint16_t played_order = module->playedOrder;
        const std::uint16_t order_count = module->orderCount;
        // playedOrder counts from 0; the strip shows it counting from 1.
        DrawStripNumber(static_cast<std::uint32_t>(played_order) + 1, kOrderPositionX);
        DrawStripNumber(order_count, kOrderCountX);
    }
    // The strip is built off screen and copied in one go once the retrace starts.
    WaitRetrace();
    std::memcpy(HostLinearToPtr(kFrameBufferAddress) + kStripOffset, StripWork, kStripSize);
}

void DimUpperPalette() {
    for (std::uint8_t level = 0; level < kDimLevels; ++level) {
        // Each of the 16 steps lasts four strips, and each strip waits one retrace: 64 frames,
        // just under a second at about 70 per second, with the meters still moving.
        for (int i = 0; i < kStripsPerDimStep; ++i) DrawStatusStrip();
        // Palette + 384 is colour 128, at three bytes per colour.
        SetUpperPaletteLevel(level, Palette + 384);
    }
}

void BrightenUpperPalette() {
    // The same 64 frames with the levels in reverse, ending at level 0, the undimmed palette.
    for (int level = kDimLevels - 1; level >= 0; --level) {
        for (int i = 0; i < kStripsPerDimStep; ++i) DrawStatusStrip();
        SetUpperPaletteLevel(static_cast<std::uint8_t>(level), Palette + 384);
    }
}

void SwitchSong(std::uint8_t song) {
    // One switch at a time: a song that ends while this one runs (in the
    // sound interrupt) is let pass; it simply plays on from its start.
    SwitchInProgress = true;
    const bool shown = MenuOnScreen;
    // Dims before the old module is freed, and brightens only after LoadSongFrom has started the
    // new one.
    if (shown) DimUpperPalette();
    MusFreeModule(ProgramSettings.moduleRecord, 1);
    if (shown) DrawStatusStrip();
    LoadSongFrom(song);
    if (shown) BrightenUpperPalette();
    SwitchInProgress = false;
}

void OnSongEnd(ModuleRecord*) {
    // This also returns while a switch started from the menu by SPACE is running.
    if (SwitchInProgress) return;
    // The strip drawing here moves the text cursor that a foreground line
    // may be in the middle of using.
    const SavedTextState saved = SaveTextState();
    MusStop();
    SwitchSong(static_cast<std::uint8_t>(ProgramSettings.currentSong % kSongCount + 1));
    RestoreTextState(saved);
}

void RunMenu() {
    MenuOnScreen = true;
    for (;;) {
        RestoreTextArea();
        DrawMenuHeader();
        bool show_text = false;
        while (!show_text) {
            DrawMenuEntries();
            bool redraw = false;
            while (!redraw && !show_text) {
                do {
                    DrawStatusStrip();
                } while (!KeyWaiting());
                const BiosKeyStroke key = ReadKey();
                if (key.scanCode == kScanEsc) {
                    MenuOnScreen = false;
                    return;
                }
                if (key.scanCode == kScanUp) {
                    // Adding kEntryCount - 1 instead of subtracting 1 keeps the value unsigned:
                    // from 0 it goes to 7.
                    MenuSelection = static_cast<std::uint8_t>((MenuSelection + kEntryCount - 1) % kEntryCount);
                    redraw = true;
                } else if (key.scanCode == kScanDown) {
                    MenuSelection = static_cast<std::uint8_t>((MenuSelection + 1) % kEntryCount);
                    redraw = true;
                } else if (key.scanCode == kScanRight || key.character == '\r') {
                    show_text = true;
                } else if (key.character == ' ') {
                    // Entries 1 to kSongCount are the songs themselves, so the selection is the
                    // song number; any other entry ignores SPACE.
                    if (MenuSelection >= 1 && MenuSelection <= kSongCount) SwitchSong(MenuSelection);
                }
            }
        }
        // After the pages, the outer loop restores the text area and draws the header again.
        ShowTextPages(PageTable[MenuSelection]);
        WaitRetrace();
    }
}
