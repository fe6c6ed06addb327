// The command tail as DOS leaves it in the PSP: the input's first byte is
// the length byte at 80h, the next 127 bytes the tail at 81h, whether or
// not a CR ends it. Usage and errors end the program through DOS.
#include <algorithm>
#include <cstdlib>

#include "app/runner/program_run.h"
#include "frame/host.h"
#include "frame/start_up.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reused_machine.h"
#include "pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pc::Machine& machine = fuzz::ReusedMachine();
    for (std::uint32_t i = 0; i < 128; ++i) machine.memory.Write8(machine.PspAddress() + 0x80 + i, i < size ? data[i] : 0);
    const auto run = runner::RunOnMachine(machine, [] { ParseCommandLine(); });
    if (run.end != runner::RunEnd::kReturned && run.end != runner::RunEnd::kProgramExit) std::abort();
    return 0;
}
