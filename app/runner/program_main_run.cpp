#include "app/runner/program_run.h"
#include "frame/start_up.h"

namespace runner {

// Apart from RunOnMachine, so that tools which run only pieces of the
// program do not link the whole disk and its content.
RunResult RunProgram(pc::Machine& machine) {
    return RunOnMachine(machine, [] { ProgramMain(); });
}

}  // namespace runner
