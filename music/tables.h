#pragma once
// The fixed tables of the sequencer and the effects.
#include <array>
#include <cstdint>

// Periods of octave 0, C .. B (Amiga-style periods scaled for C2 = 8363 Hz).
extern const std::array<std::uint32_t, 12> PeriodTable;
// C2 speeds chosen by S2y.
extern const std::array<std::uint16_t, 16> FinetuneTable;
// Volume change of Qxy by x; x = 6, 7, 14 and 15 are rules of their own.
extern const std::array<std::int8_t, 16> RetrigVolumeTable;
// Sine, ramp, square and a fixed "random" sequence, 64 steps each, +-255.
extern const std::array<std::array<std::int16_t, 64>, 4> WaveTables;

inline constexpr std::uint32_t kC2PeriodScale = 133808;  // 8363 * 16
inline constexpr std::uint32_t kPeriodClock = 14317056;  // PeriodToHz numerator
inline constexpr std::uint32_t kBasePeriod = 1712;        // C of octave 4 at 8363 Hz
inline constexpr std::uint32_t kDefaultC2Speed = 8363;
