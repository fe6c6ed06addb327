#pragma once
// The effects A..Z: one action at the row a cell is decoded, and for some
// an action on every tick between rows. Both are dispatched through a table
// indexed by the effect number (0 = none, 1..26 = A..Z).
#include <cstdint>

#include "music/music.h"

// The entry being decoded (reset before each entry): 255 = no note, 0 = no
// instrument, 255 = no volume, 255 = no effect, 0 = no parameter.
extern std::uint8_t CellNote;
extern std::uint8_t CellInstrument;
extern std::uint8_t CellVolume;
extern std::uint8_t CellEffect;
extern std::uint8_t CellParam;

void StartRowEffect(ModuleRecord& module, ChannelRecord& channel);
void RunTickEffect(ModuleRecord& module, ChannelRecord& channel);

// Effect numbers.
inline constexpr std::uint8_t kEffectNone = 255;
inline constexpr std::uint8_t kEffectG = 7;
inline constexpr std::uint8_t kEffectK = 11;
inline constexpr std::uint8_t kEffectL = 12;
inline constexpr std::uint8_t kEffectQ = 17;
inline constexpr std::uint8_t kEffectS = 19;
inline constexpr std::uint8_t kEffectZ = 26;
