#pragma once
// The packed data file and the picture buffers it unpacks into.
#include <cstdint>

extern std::uint8_t* Palette;     // 256 colours x 3, 6-bit red, green, blue
extern std::uint8_t* Background;  // 320 x 200
extern std::uint8_t* Logo;        // 320 x 40, index 0 transparent
extern std::uint8_t* FontSheet;   // 74 glyphs of 6 x 8
extern std::uint8_t* StripImage;  // 320 x 15
extern std::uint8_t* StripWork;   // the strip as it is built
extern std::uint8_t* PackedBuffer;

inline constexpr std::uint32_t kPaletteSize = 768;
inline constexpr std::uint32_t kBackgroundSize = 64000;
inline constexpr std::uint32_t kLogoSize = 12800;
inline constexpr std::uint32_t kFontSheetSize = 3552;
inline constexpr std::uint32_t kStripSize = 4800;
inline constexpr int kPackedChunkCount = 5;

// The packed length of each chunk (the file does not store it).
extern const std::uint32_t PackedChunkTable[kPackedChunkCount];

// Take the unpacker's four tables from the low pool / the seven picture
// buffers from either pool; false when a pool is exhausted.
bool AllocUnpackTables();
bool AllocAssetBuffers();
// Unpacks the five chunks of "tavrdata.pkd" into the picture buffers.
void LoadPackedData();
// Reads one chunk (its stored length, then `packed_length` packed bytes)
// from the open file and unpacks it into `destination`.
void UnpackChunk(std::uint32_t packed_length, std::uint8_t* destination, std::uint32_t destination_size);
