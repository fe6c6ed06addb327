#pragma once
// Runs the program, or a piece of it, on an emulated PC: its static state
// starts afresh, the machine becomes the current one, and the ways a run
// ends (DOS exit, power off, a machine that can go no further) come back
// as a value.
#include <functional>
#include <string>

#include "pc/machine.h"

namespace runner {

enum class RunEnd { kReturned, kProgramExit, kPowerOff, kHalted };

struct RunResult {
    RunEnd end = RunEnd::kReturned;
    std::string halt_reason;  // for kHalted
};

RunResult RunOnMachine(pc::Machine& machine, const std::function<void()>& piece);
// The whole program from its entry.
RunResult RunProgram(pc::Machine& machine);

}  // namespace runner
