#pragma once
// The Sound Blaster driver's own data (the card's port, IRQ and DMA
// channel and the saved interrupt state are the library's, in music.h).
#include <cstdint>

extern std::uint16_t SbDspVersion;       // major * 256 + minor
extern std::uint8_t SbTimeConstant;      // sent with DSP command 0x40
extern std::uint16_t SbMixingRate;       // the DSP's actual rate in Hz; the mixer renders at it
extern std::uint16_t SbPlayBufferLength;  // bytes per play buffer, a multiple of 16
extern std::uint8_t* SbPlayBufferA;
extern std::uint8_t* SbPlayBufferB;
extern std::uint8_t SbBStarted;          // 1 when the block started last is buffer B's
extern std::uint32_t SbLowPoolTotal;     // bytes SbInit took from the low pool, fillers included
extern std::uint32_t SbHighPoolTotal;    // bytes SbInit took from the high pool, filler included
extern std::uint8_t* SbLowPoolStart;     // where those bytes begin, to give them back
extern std::uint8_t* SbHighPoolStart;

// The fastest rate of the normal single-cycle command; faster rates need
// the high-speed commands of DSP 2.01 and later.
inline constexpr std::uint16_t kSbNormalSpeedLimit = 21739;
inline constexpr std::uint16_t kSbFirstHighSpeedVersion = 0x0201;
// Rate and buffer length taken when a request cannot be played.
inline constexpr std::uint16_t kSbFallbackRate = 44100;
inline constexpr std::uint16_t kSbFallbackBufferLength = 1024;
