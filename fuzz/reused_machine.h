#pragma once
// Emulated PCs kept for the whole fuzzing process: making a fresh 16 MB
// machine for every input would cost more than much of the work under test.
#include "pc/machine.h"

namespace fuzz {

// For the harnesses whose input touches only a few bytes of the machine:
// one PC whose pools are set back to empty, and what they gave out to
// zero, before each input; the program's state starts afresh in
// RunOnMachine.
pc::Machine& ReusedMachine();

// For the harnesses that run the program on the cards: the machine switched
// off and on again with `config`. Every device, the clock and the BIOS
// tables are built anew and the memory reads zero, as on a new machine;
// only the memory block is kept. The machine returned by an earlier call
// is gone.
pc::Machine& PowerCycledMachine(pc::MachineConfig config);

}  // namespace fuzz
