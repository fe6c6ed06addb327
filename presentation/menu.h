#pragma once
// The menu, the status strip and the song switch.
#include <cstdint>

struct ModuleRecord;

extern std::uint8_t MenuSelection;
extern std::uint8_t MenuHighlightRow;
extern const std::uint8_t MenuRowTable[8];

void RunMenu();
// Builds the strip in StripWork, waits for a retrace and shows it.
void DrawStatusStrip();
void DimUpperPalette();
void BrightenUpperPalette();
void SwitchSong(std::uint8_t song);
// The end-of-song callback; runs inside the sound interrupt.
void OnSongEnd(ModuleRecord* ended);
// True while a song switch runs; an end of song meanwhile is let pass.
bool SongSwitchInProgress();
