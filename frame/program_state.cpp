/*
 * Registrations add routines to a list made on first use, so static objects in any file can
 * register; ResetAll runs them in order.
 */
#include "frame/program_state.h"

#include <vector>

namespace program_state {

namespace {
std::vector<ResetRoutine>& Routines() {
    static std::vector<ResetRoutine> routines;
    return routines;
}
}  // namespace

Registration::Registration(ResetRoutine routine) { Routines().push_back(routine); }

void ResetAll() {
    for (ResetRoutine r : Routines()) r();
}

}  // namespace program_state
