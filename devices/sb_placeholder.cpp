// Stand-in until the SB driver lands: no Sound Blaster is ever found.
#include "devices/sb_driver.h"

bool SbDetect() { return false; }
bool SbInit(std::uint16_t, std::uint16_t) { return false; }
bool SbShutdown() { return false; }
bool SbStart(ModuleRecord*) { return false; }
bool SbStop() { return false; }
