#pragma once
// The GUS driver's entry points for the library.
#include "music/music.h"

bool GusDetect();  // ULTRASND found and valid
bool GusInit();
bool GusShutdown();
bool GusStart(ModuleRecord* module);
bool GusStop();
bool GusUploadSamples(ModuleRecord* module);

// The card's interrupt entry (CardIrq).
void GusIrqHandler();
