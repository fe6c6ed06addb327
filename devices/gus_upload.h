#pragma once
// Putting a module's samples into the UltraSound's DRAM, by programmed I/O
// or by DMA through a bounce buffer in low memory.
//
// Layout: bytes 0..31 are never handed out (byte 0 holds 0, where idle
// voices rest). Each sample starts on a 32-byte boundary at CardMemoryUsed
// and takes up to the next multiple of 32 above start + length + 1, so one
// byte always follows it: the byte the card's interpolation reads after
// the last one played (the loop start for a looping sample).
//
// Upload registers: 0x41 DMA control (b0 start, b2 16-bit PC channel, b5 IRQ
// at terminal count, b6 16-bit data, b7 flip the top bit of each sample),
// 0x42 DMA start address (DRAM address >> 4).
#include <cstdint>

#include "music/music.h"

extern std::uint8_t* GusDmaBuffer;  // null: uploads go by programmed I/O
extern std::uint32_t GusDmaBufferSize;
extern std::uint32_t GusDmaBufferCost;
extern volatile std::uint8_t GusDmaDone;

// A DMA chunk that does not complete within about this many GusDelay calls
// (50 ms of ISA cycles) is taken as lost: the rest of the upload goes by
// programmed I/O.
inline constexpr std::uint32_t kGusDmaWaitDelays = 7200;

bool GusUploadSample(const std::uint8_t* instrument_header, ModuleRecord* module);
void GusCopyToDram(const std::uint8_t* data, std::uint32_t address, std::uint32_t length, bool sixteen_bit);
void GusStartUploadDma(std::uint32_t address, bool sixteen_bit);
// The DMA chunk that starts at DRAM `at` with `left` bytes to go: at most
// the buffer, and never across a 128 KB block of DRAM.
std::uint32_t GusDmaChunk(std::uint32_t at, std::uint32_t left);
