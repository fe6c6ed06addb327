#pragma once
// The effect handlers, one per effect and time (row start or between rows),
// and the small steps several effects share. Internal to the effects.
#include <cstdint>

#include "music/music.h"

using EffectAction = void (*)(ModuleRecord& module, ChannelRecord& channel);

inline std::uint8_t HighNibble(std::uint8_t v) { return static_cast<std::uint8_t>(v >> 4); }
inline std::uint8_t LowNibble(std::uint8_t v) { return static_cast<std::uint8_t>(v & 15); }
inline void Mark(ChannelRecord& ch, std::uint8_t bits) { ch.updateFlags = static_cast<std::uint8_t>(ch.updateFlags | bits); }
// Nothing more runs between rows.
inline void ClearEffect(ChannelRecord& ch) {
    ch.effect = 0;
    ch.effectParam = 0;
}
// A parameter of 0 takes the value from the memory.
inline std::uint8_t OrMemory(std::uint8_t param, std::uint8_t memory) { return param != 0 ? param : memory; }

// effects_flow.cpp: speed, tempo, order jumps, global volume.
void RowClear(ModuleRecord& m, ChannelRecord& ch);
void RowSetSpeed(ModuleRecord& m, ChannelRecord& ch);
void RowPositionJump(ModuleRecord& m, ChannelRecord& ch);
void RowPatternBreak(ModuleRecord& m, ChannelRecord& ch);
void RowSetTempo(ModuleRecord& m, ChannelRecord& ch);
void RowGlobalVolume(ModuleRecord& m, ChannelRecord& ch);

// effects_volume.cpp: volume slide, tremor, tremolo, retrigger.
void RowVolumeSlide(ModuleRecord& m, ChannelRecord& ch);
void TickVolumeSlide(ModuleRecord& m, ChannelRecord& ch);
void RowTremor(ModuleRecord& m, ChannelRecord& ch);
void TickTremor(ModuleRecord& m, ChannelRecord& ch);
void TickTremolo(ModuleRecord& m, ChannelRecord& ch);
void RowRetrigger(ModuleRecord& m, ChannelRecord& ch);
void TickRetrigger(ModuleRecord& m, ChannelRecord& ch);
void StartVolumeSlide(ChannelRecord& ch, std::uint8_t param);
void SlideVolumeOnce(ChannelRecord& ch);
bool IsFineVolumeSlide(std::uint8_t v);

// effects_pitch.cpp: portamentos, vibrato, arpeggio.
void RowPortaDown(ModuleRecord& m, ChannelRecord& ch);
void TickPortaDown(ModuleRecord& m, ChannelRecord& ch);
void RowPortaUp(ModuleRecord& m, ChannelRecord& ch);
void TickPortaUp(ModuleRecord& m, ChannelRecord& ch);
void RowTonePorta(ModuleRecord& m, ChannelRecord& ch);
void TickTonePorta(ModuleRecord& m, ChannelRecord& ch);
void RowVibrato(ModuleRecord& m, ChannelRecord& ch);  // H, R and U
void TickVibrato(ModuleRecord& m, ChannelRecord& ch);
void TickFineVibrato(ModuleRecord& m, ChannelRecord& ch);
void RowArpeggio(ModuleRecord& m, ChannelRecord& ch);
void TickArpeggio(ModuleRecord& m, ChannelRecord& ch);
void PrepareTonePorta(ChannelRecord& ch, std::uint8_t param);
void PrepareVibrato(ChannelRecord& ch, std::uint8_t param);

// effects_combined.cpp: K and L.
void RowVibratoVolumeSlide(ModuleRecord& m, ChannelRecord& ch);
void TickVibratoVolumeSlide(ModuleRecord& m, ChannelRecord& ch);
void RowPortaVolumeSlide(ModuleRecord& m, ChannelRecord& ch);
void TickPortaVolumeSlide(ModuleRecord& m, ChannelRecord& ch);

// effects_special.cpp: sample offset, panning, the S commands.
void RowSampleOffset(ModuleRecord& m, ChannelRecord& ch);
void RowSetPanning(ModuleRecord& m, ChannelRecord& ch);
void RowSpecial(ModuleRecord& m, ChannelRecord& ch);
void TickSpecial(ModuleRecord& m, ChannelRecord& ch);

// sequencer.cpp: a note cut (also SCx).
void CutNote(ChannelRecord& ch);
