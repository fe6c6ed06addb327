#include "fuzz/reused_machine.h"

namespace fuzz {

pc::Machine& ReusedMachine() {
    static pc::Machine machine{pc::MachineConfig{}};
    machine.memory.low_pool = pc::Pool{pc::kLowPoolStart, pc::kLowPoolEnd};
    machine.memory.high_pool = pc::Pool{pc::kHighPoolStart, pc::kHighPoolEnd};
    return machine;
}

}  // namespace fuzz
