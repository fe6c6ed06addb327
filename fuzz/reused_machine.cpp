#include "fuzz/reused_machine.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace fuzz {

namespace {

// What the last input was given reads zero again, as on a new machine, so
// that a run never depends on the input before it.
void Empty(pc::Memory& memory, pc::Pool& pool, std::uint32_t start, std::uint32_t end) {
    const std::uint32_t used_end = std::max(pool.high_water, pool.current);
    if (used_end > start) std::memset(memory.At(start), 0, used_end - start);
    pool = pc::Pool{start, end};
}

}  // namespace

pc::Machine& ReusedMachine() {
    static pc::Machine machine{pc::MachineConfig{}};
    Empty(machine.memory, machine.memory.low_pool, pc::kLowPoolStart, pc::kLowPoolEnd);
    Empty(machine.memory, machine.memory.high_pool, pc::kHighPoolStart, pc::kHighPoolEnd);
    return machine;
}

pc::Machine& PowerCycledMachine(pc::MachineConfig config) {
    static std::optional<pc::Machine> machine;
    if (!machine) return machine.emplace(std::move(config));
    pc::Memory kept = std::move(machine->memory);
    machine.reset();
    return machine.emplace(std::move(config), std::move(kept));
}

}  // namespace fuzz
