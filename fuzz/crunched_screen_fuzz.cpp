// A crunched text screen drawn into text memory. The first two bytes
// choose where in text memory the drawing starts (the farewell draws at
// its start; any cell must be safe); the rest is the screen.
#include <cstdlib>

#include "app/runner/program_run.h"
#include "frame/host.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reused_machine.h"
#include "pc/machine.h"
#include "presentation/display.h"
#include "presentation/farewell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t offset = (static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8)) & 0x7FFF;
    pc::Machine& machine = fuzz::ReusedMachine();
    const auto run = runner::RunOnMachine(machine, [&] {
        DrawCrunchedScreen(data + 2, static_cast<std::uint32_t>(size - 2), HostLinearToPtr(kTextScreenAddress + offset));
    });
    if (run.end != runner::RunEnd::kReturned) std::abort();
    return 0;
}
