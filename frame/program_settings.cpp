/*
 * One global record, put back to its member defaults by every ResetAll.
 */
#include "frame/program_settings.h"

#include "frame/program_state.h"

ProgramSettingsRecord ProgramSettings;

namespace {
void ResetSettings() { ProgramSettings = ProgramSettingsRecord{}; }
TAVREN_STATE_RESET(ResetSettings);
}  // namespace
