// Stand-in until the GUS driver lands: no UltraSound is ever found.
#include "devices/gus_driver.h"

bool GusDetect() { return false; }
bool GusInit() { return false; }
bool GusShutdown() { return false; }
bool GusStart(ModuleRecord*) { return false; }
bool GusStop() { return false; }
bool GusUploadSamples(ModuleRecord*) { return false; }
