#pragma once
// Pitch helpers shared by the sequencer and the effects.
#include <cstdint>

#include "music/tables.h"

// Periods stay in 1 .. 14317056, so PeriodToHz never divides by 0 and never
// gives less than 1 Hz, whatever slides and vibrato do.
inline constexpr std::int64_t kMinPeriod = 1;
inline constexpr std::int64_t kMaxPeriod = kPeriodClock;
inline std::uint32_t ClampPeriod(std::int64_t period) {
    return static_cast<std::uint32_t>(period < kMinPeriod ? kMinPeriod : (period > kMaxPeriod ? kMaxPeriod : period));
}

// The period of a semitone in an octave; a semitone of 12 or more (reachable
// through arpeggio or a damaged note byte) carries into the octaves above.
std::uint32_t PeriodOfSemitone(std::uint32_t octave, std::uint32_t semitone, std::uint32_t c2_speed);
