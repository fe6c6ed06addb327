#pragma once
// The program's static state is plain globals, as on the machine it was
// written for. A host that runs the program more than once in a process
// (the tests) puts every global back to its start value first: each file
// with state registers a reset routine with TAVREN_STATE_RESET.
namespace program_state {

using ResetRoutine = void (*)();

struct Registration {
    explicit Registration(ResetRoutine routine);
};

// Runs every registered reset routine.
void ResetAll();

}  // namespace program_state

#define TAVREN_STATE_CONCAT2(a, b) a##b
#define TAVREN_STATE_CONCAT(a, b) TAVREN_STATE_CONCAT2(a, b)
#define TAVREN_STATE_RESET(routine) \
    static const program_state::Registration TAVREN_STATE_CONCAT(state_reset_, __LINE__){routine}
