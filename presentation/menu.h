#pragma once
// The menu, the status strip and the song switch.
#include <cstdint>

struct ModuleRecord;

extern std::uint8_t MenuSelection;
extern std::uint8_t MenuHighlightRow;
extern const std::uint8_t MenuRowTable[8];
// True while the menu or its text pages are on the screen. Before them the
// introduction, after them the farewell own the palette (their fades) and
// the strip's rows (background, then text mode): a song that ends then is
// changed without dimming, brightening or a strip, and the menu draws the
// strip when it appears.
extern volatile bool MenuOnScreen;

void RunMenu();
// Builds the strip in StripWork, waits for a retrace and shows it.
void DrawStatusStrip();
void DimUpperPalette();
void BrightenUpperPalette();
// Changes the song; with the menu on the screen it dims colours 128..255
// meanwhile and keeps the strip running.
void SwitchSong(std::uint8_t song);
// The end-of-song callback; runs inside the sound interrupt.
void OnSongEnd(ModuleRecord* ended);
// True while a song switch runs; an end of song meanwhile is let pass.
bool SongSwitchInProgress();
