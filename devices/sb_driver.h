#pragma once
// The SB driver's entry points for the library.
#include <cstdint>

#include "music/music.h"

bool SbDetect();  // BLASTER found and valid
bool SbInit(std::uint16_t mixing_rate, std::uint16_t buffer_size);
bool SbShutdown();
bool SbStart(ModuleRecord* module);
bool SbStop();
// The interrupt entry of CardIrq, at the end of each play buffer.
void SbIrqHandler();
