#pragma once
// Where things are in an S3M file image, and reads that never leave it.
// All positions are byte offsets into the file; values are little-endian;
// a parapointer counts 16-byte paragraphs.
//
//   0x00  song name, 28 bytes          0x30  global volume
//   0x20  order count                  0x31  initial speed
//   0x22  instrument count             0x32  initial tempo
//   0x24  pattern count                0x33  master volume (bit 7 stereo)
//   0x26  flags (bit 4 Amiga limits)   0x35  252 = default-pan table present
//   0x2C  "SCRM"                       0x40  32 channel settings
//   0x60  order list, then instrument parapointers, then pattern
//         parapointers, then (if marked) 32 default-pan bytes
//
// Instrument header (0x50 bytes): 0x00 type (1 = sample), 0x0E data
// parapointer (low word), 0x10 length, 0x14 loop start, 0x18 loop end,
// 0x1C default volume, 0x1F flags (bit 0 loop, bit 2 16-bit), 0x20 C2 speed,
// 0x2C the sample's card address (written by the GUS upload).
#include <cstdint>

#include "music/music.h"

namespace s3m_image {

inline constexpr std::uint32_t kTitle = 0x00;
inline constexpr std::uint32_t kTitleLength = 28;
inline constexpr std::uint32_t kOrderCount = 0x20;
inline constexpr std::uint32_t kInstrumentCount = 0x22;
inline constexpr std::uint32_t kPatternCount = 0x24;
inline constexpr std::uint32_t kFlags = 0x26;
inline constexpr std::uint32_t kSignature = 0x2C;
inline constexpr std::uint32_t kGlobalVolume = 0x30;
inline constexpr std::uint32_t kInitialSpeed = 0x31;
inline constexpr std::uint32_t kInitialTempo = 0x32;
inline constexpr std::uint32_t kMasterVolume = 0x33;
inline constexpr std::uint32_t kPanMarker = 0x35;
inline constexpr std::uint32_t kChannelSettings = 0x40;
inline constexpr std::uint32_t kOrderList = 0x60;
inline constexpr std::uint8_t kPanTablePresent = 252;
inline constexpr std::uint32_t kPanTableLength = 32;

inline constexpr std::uint32_t kInstrumentHeaderLength = 0x50;
inline constexpr std::uint32_t kInsType = 0x00;
inline constexpr std::uint32_t kInsDataPointer = 0x0E;
inline constexpr std::uint32_t kInsLength = 0x10;
inline constexpr std::uint32_t kInsLoopStart = 0x14;
inline constexpr std::uint32_t kInsLoopEnd = 0x18;
inline constexpr std::uint32_t kInsVolume = 0x1C;
inline constexpr std::uint32_t kInsFlags = 0x1F;
inline constexpr std::uint32_t kInsC2Speed = 0x20;
inline constexpr std::uint8_t kInsTypeSample = 1;
inline constexpr std::uint8_t kInsFlagLoop = 1;
inline constexpr std::uint8_t kInsFlag16Bit = 4;

inline constexpr std::uint8_t kOrderSkip = 254;
inline constexpr std::uint8_t kOrderEnd = 255;
inline constexpr int kRowsPerPattern = 64;

inline std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// True when bytes [offset, offset + length) lie inside the module's image.
inline bool Holds(const ModuleRecord& m, std::uint64_t offset, std::uint64_t length) {
    return m.image != nullptr && offset + length <= m.imageSize;
}

// Offsets of the tables that follow the order list (counts from the record).
inline std::uint32_t InstrumentPointers(const ModuleRecord& m) { return kOrderList + m.orderCount; }
inline std::uint32_t PatternPointers(const ModuleRecord& m) { return InstrumentPointers(m) + 2u * m.instrumentCount; }
inline std::uint32_t PanTable(const ModuleRecord& m) { return PatternPointers(m) + 2u * m.patternCount; }

// The byte at `offset`, or 0 outside the image.
inline std::uint8_t ByteAt(const ModuleRecord& m, std::uint64_t offset) {
    return Holds(m, offset, 1) ? m.image[offset] : 0;
}

// Offset of a pointer into the image, or imageSize (the end) for a pointer
// that does not lie in it.
std::uint32_t OffsetOf(const ModuleRecord& m, const std::uint8_t* p);

}  // namespace s3m_image
