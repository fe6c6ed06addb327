// Stand-ins for the presentation until it lands: no pictures, no menu.
#include "presentation/farewell.h"
#include "presentation/intro.h"
#include "presentation/menu.h"
#include "presentation/packed_data.h"

// All seven pointers stay null here; nothing allocates or fills them.
std::uint8_t* Palette = nullptr;
std::uint8_t* Background = nullptr;
std::uint8_t* Logo = nullptr;
std::uint8_t* FontSheet = nullptr;
std::uint8_t* StripImage = nullptr;
std::uint8_t* StripWork = nullptr;
std::uint8_t* PackedBuffer = nullptr;

// Both report success without taking memory from either pool.
bool AllocUnpackTables() { return true; }
bool AllocAssetBuffers() { return true; }
// Opens and reads nothing, so every picture buffer is left as it is.
void LoadPackedData() {}
void PlayIntro() {}
void RunMenu() {}
void OnSongEnd(ModuleRecord*) {}
void ShowFarewell() {}
