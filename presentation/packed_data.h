#pragma once
// The packed data file and the picture buffers it unpacks into.
#include <cstdint>

extern std::uint8_t* Palette;
extern std::uint8_t* Background;
extern std::uint8_t* Logo;
extern std::uint8_t* FontSheet;
extern std::uint8_t* StripImage;
extern std::uint8_t* StripWork;
extern std::uint8_t* PackedBuffer;

bool AllocUnpackTables();
bool AllocAssetBuffers();
void LoadPackedData();
