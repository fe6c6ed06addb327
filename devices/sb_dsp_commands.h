#pragma once
// Talking to the Sound Blaster DSP: ports, bounded waits, reset, version,
// rate and block starts.
//
//   port      use
//   base+0x6  reset: write 1, wait, write 0
//   base+0xA  read data
//   base+0xC  write command/data; read: bit 7 = 1 while the DSP cannot take a byte
//   base+0xE  read: bit 7 = 1 when a byte waits; the read acknowledges the 8-bit IRQ
//
//   command   data                 use
//   0xE1      (answers major, minor) version
//   0xD1      -                    speaker on
//   0x40      time constant        sample rate
//   0x14      length-1 lo, hi      8-bit single-cycle DMA output, normal speed
//   0x48      length-1 lo, hi      block length of the high-speed command
//   0x91      -                    8-bit single-cycle DMA output, high speed
#include <cstdint>

inline constexpr std::uint16_t kSbResetPort = 0x6;
inline constexpr std::uint16_t kSbReadDataPort = 0xA;
inline constexpr std::uint16_t kSbWritePort = 0xC;
inline constexpr std::uint16_t kSbReadStatusPort = 0xE;
// A DSP that does not answer within this many polls is taken as absent.
inline constexpr std::uint32_t kSbWaitPolls = 65536;

bool SbDspWrite(std::uint8_t value);
bool SbDspRead(std::uint8_t& value);
bool SbResetDsp();
bool SbReadDspVersion();
// The rate the DSP can play nearest to `requested`; 0 for a request of 0.
// Sets SbTimeConstant.
std::uint16_t SbSetRate(std::uint16_t requested);
bool SbSetTimeConstant();
bool SbStartTransfer(std::uint16_t length);
void SbStartNextBuffer();
