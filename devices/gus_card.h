#pragma once
// The UltraSound's card-access layer: finding the card through ULTRASND,
// the probe, the reset for a number of voices, the size of its DRAM, the
// register and DRAM access, and timer 1, the sequencer's clock.
//
// Ports used, relative to CardBasePort (the 2X0 base):
//
//   port    use
//   +0x000  mix control: 9 ends a reset (line in off, line out on, latches on)
//   +0x006  IRQ status: b2 timer 1, b5 wave-table, b6 volume ramp, b7 DMA TC
//   +0x008  timer control index (4)
//   +0x009  timer data (1 = start timer 1)
//   +0x100  MIDI control: 3, then 0, in a reset
//   +0x102  voice select
//   +0x103  register select (GusRegSelectPort)
//   +0x104  16-bit register data (GusDataLowPort)
//   +0x105  8-bit register data (GusDataHighPort)
//   +0x107  DRAM byte at the address in registers 0x43/0x44; read for delays
//
// Global registers: 0x0E active voices ((voices - 1) | 0xC0), 0x41 DMA
// control, 0x43/0x44 DRAM address, 0x45 timer control (4 = timer 1 IRQ on,
// 0x80 while acknowledging), 0x46 timer 1 count (a period of 256 - count
// units of 80 us), 0x49 sampling control, 0x4C reset (0 held, 1 running,
// 7 running with DAC and IRQs), 0x8F (read) voice IRQ source.
#include <cstdint>

inline constexpr int kGusMinVoices = 14;
inline constexpr int kGusMaxVoices = 32;

// Output rate for each voice count 14..32: floor(44100 * 14 / voices).
extern const std::uint16_t GusRateTable[kGusMaxVoices - kGusMinVoices + 1];

extern std::uint16_t GusActiveVoices;
extern std::uint16_t GusOutputRate;
extern std::uint16_t GusRegSelectPort;
extern std::uint16_t GusDataLowPort;
extern std::uint16_t GusDataHighPort;
extern std::uint16_t GusTickUnits;
extern volatile std::uint16_t GusTickUnitsLeft;

// Reads a ULTRASND value ("220,1,1,11,7": port, playback DMA, recording
// DMA, GF1 IRQ, MIDI IRQ). False for a value that is short, holds anything
// but digits where digits belong, or names a DMA channel above 7 or an IRQ
// outside 2..15: such a card is taken as not there.
bool GusParseUltrasnd(const char* value, std::uint16_t& port, std::uint8_t& dma, std::uint8_t& irq);

bool GusProbe();
bool GusReset(std::uint16_t voices);
std::uint32_t GusSizeMemory();

std::uint8_t GusPeekByte(std::uint32_t address);
void GusPokeByte(std::uint32_t address, std::uint8_t value);
std::uint16_t GusPeekWord(std::uint32_t address);
void GusPokeWord(std::uint32_t address, std::uint16_t value);
void GusDelay();

// Register access through the port variables GusReset sets.
void GusSelectVoice(std::uint8_t voice);
void GusWrite8(std::uint8_t reg, std::uint8_t value);
void GusWrite16(std::uint8_t reg, std::uint16_t value);
std::uint8_t GusRead8(std::uint8_t reg);
std::uint16_t GusRead16(std::uint8_t reg);

// Timer units of 80 us in one tick at `tempo` BPM; false for tempo 0.
bool GusTempoToUnits(std::uint8_t tempo, std::uint16_t& units);
void GusLoadTimer();
