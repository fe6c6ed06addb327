#pragma once
// One emulated PC kept for the whole fuzzing process by the harnesses whose
// input touches only a few bytes of it: making a fresh 16 MB machine for
// every input would cost more than the work under test. The pools are set
// back to empty before each input; the program's state starts afresh in
// RunOnMachine.
#include "pc/machine.h"

namespace fuzz {

pc::Machine& ReusedMachine();

}  // namespace fuzz
