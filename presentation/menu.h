#pragma once
// The menu, the status strip and the song switch.
struct ModuleRecord;

void RunMenu();
void OnSongEnd(ModuleRecord* ended);
