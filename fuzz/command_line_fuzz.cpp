// The command tail as DOS leaves it in the PSP: the input's first byte is
// the length byte at 80h, the next 127 bytes the tail at 81h, whether or
// not a CR ends it. Usage and errors end the program through DOS.
#include <algorithm>
#include <cstdlib>

#include "app/runner/program_run.h"
#include "frame/host.h"
#include "frame/start_up.h"
#include "fuzz/fuzz_input.h"
#include "pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pc::MachineConfig config;
    pc::Machine machine(config);
    const std::size_t n = std::min<std::size_t>(size, 128);
    for (std::size_t i = 0; i < n; ++i) machine.memory.Write8(machine.PspAddress() + 0x80 + static_cast<std::uint32_t>(i), data[i]);
    const auto run = runner::RunOnMachine(machine, [] { ParseCommandLine(); });
    if (run.end != runner::RunEnd::kReturned && run.end != runner::RunEnd::kProgramExit) std::abort();
    return 0;
}
