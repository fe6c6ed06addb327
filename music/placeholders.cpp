// Stand-ins for the music library until it lands: no card is ever found.
#include "music/music.h"

volatile std::uint8_t LibraryFlags = 0;
// 0 is CardNone, and nothing in this file ever changes it.
std::uint8_t CardType = 0;
std::uint32_t CardMemorySize = 0;
std::uint32_t CardMemoryUsed = 0;
ModuleRecord* volatile CurrentModule = nullptr;
std::uint8_t DmaUploadEnabled = 1;
ChannelRecord* ChannelArray = nullptr;
EndCallbackRoutine EndCallback = nullptr;
volatile std::uint8_t SongEndCount = 0;
std::uint8_t LoadFlags = 0;

// Every call that returns bool reports failure and ignores its arguments, so no card, module or
// playback is ever set up.
bool MusInit(std::uint8_t, std::uint16_t, std::uint16_t) { return false; }
bool MusShutdown() { return false; }
// The record and LoadFlags are left untouched.
bool MusLoadModule(const char*, ModuleRecord*, std::uint8_t) { return false; }
bool MusFreeModule(ModuleRecord*, std::uint8_t) { return false; }
bool MusStart(ModuleRecord*, std::uint8_t) { return false; }
bool MusStop() { return false; }
bool MusSetVolume(std::int8_t) { return false; }
bool MusRefreshVolume() { return false; }
bool MusFreeCardMemory(std::uint32_t&) { return false; }
// Only these two setters have an effect: they store their argument in the shared state.
void MusSetEndCallback(EndCallbackRoutine r) { EndCallback = r; }
void MusSetDmaUpload(std::uint8_t enabled) { DmaUploadEnabled = enabled; }
