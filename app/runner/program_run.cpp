/*
 * Runs one piece of code as the program on a given machine, with static state reset first, turns
 * the three ways a machine stops into a RunEnd, and flushes the machine's audio however the piece
 * ended.
 */
#include "app/runner/program_run.h"

#include "frame/program_state.h"

namespace runner {

RunResult RunOnMachine(pc::Machine& machine, const std::function<void()>& piece) {
    program_state::ResetAll();
    pc::Machine::Activation active(machine);
    RunResult result;
    try {
        piece();
    } catch (const pc::ProgramExit&) {
        result.end = RunEnd::kProgramExit;
    } catch (const pc::PowerOff&) {
        result.end = RunEnd::kPowerOff;
    } catch (const pc::MachineHalt& halt) {
        result.end = RunEnd::kHalted;
        result.halt_reason = halt.what();
    }
    machine.FlushAudio();
    return result;
}

}  // namespace runner
