#pragma once
// The sequencer's entry points that the drivers and the library use.
#include <cstdint>

#include "music/music.h"

void SeqTick(ModuleRecord* module);
void SeqResetPlayback(ModuleRecord* module);
void InitChannels(ModuleRecord* module);
void InitChannel(std::uint8_t number, std::uint8_t stereo);
void ApplyDefaultPanning(ModuleRecord* module);
ChannelRecord* ChannelByNumber(std::uint8_t number);  // number taken modulo 32
// The instrument header of a 1-based instrument number, or null (0, above
// the module's instruments, outside the image, or not a sample).
const std::uint8_t* FindInstrument(const ModuleRecord* module, std::uint8_t number);
std::uint32_t NoteToPeriod(std::uint8_t note, std::uint32_t c2_speed);
std::uint32_t PeriodToHz(std::uint32_t period);
void FinishOutputPeriod(ModuleRecord* module, ChannelRecord* channel);
// The end-of-song test the drivers make after each interrupt, once the
// PICs are acknowledged: calls EndCallback when a song end is due.
void SeqEndOfSongTest();
void MarkAllVolumes();
