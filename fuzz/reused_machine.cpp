#include "fuzz/reused_machine.h"

#include <optional>

namespace fuzz {

pc::Machine& ReusedMachine() {
    static pc::Machine machine{pc::MachineConfig{}};
    machine.memory.low_pool = pc::Pool{pc::kLowPoolStart, pc::kLowPoolEnd};
    machine.memory.high_pool = pc::Pool{pc::kHighPoolStart, pc::kHighPoolEnd};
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
