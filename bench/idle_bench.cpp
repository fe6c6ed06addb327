// Waiting in virtual time must cost next to no host time: ten virtual
// minutes of a program that waits for a key, once sleeping in the BIOS
// keyboard wait and once polling retrace and keyboard every frame as the
// menu does.
#include <benchmark/benchmark.h>

#include "app/runner/program_run.h"
#include "frame/host.h"
#include "pc/machine.h"
#include "presentation/display.h"

namespace {

pc::MachineConfig Config() {
    pc::MachineConfig c;
    c.data_dir = TAVREN_DATA_DIR;
    return c;
}

void RunWaitingTenMinutes(benchmark::State& state, void (*wait)()) {
    for (auto _ : state) {
        pc::Machine machine(Config());
        pc::Timer key(machine.scheduler, [&](pc::VirtualTime) { machine.TypeKey(0x01, 0x1B); });
        key.Arm(600 * pc::kSecond);
        runner::RunOnMachine(machine, wait);
        benchmark::DoNotOptimize(machine.Now());
    }
    state.counters["virtual_s_per_host_s"] =
        benchmark::Counter(600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void KeyboardWait() {
    EnableInterrupts();
    WaitKey();
}

void MenuStylePoll() {
    EnableInterrupts();
    RealModeCallBlock regs{};
    for (;;) {
        WaitRetrace();
        regs.eax = 0x0100;
        if ((HostRealInt(0x16, regs) & kZeroFlag) == 0) return;
    }
}

void BM_WaitKeyTenVirtualMinutes(benchmark::State& state) { RunWaitingTenMinutes(state, KeyboardWait); }
void BM_RetracePollTenVirtualMinutes(benchmark::State& state) { RunWaitingTenMinutes(state, MenuStylePoll); }

BENCHMARK(BM_WaitKeyTenVirtualMinutes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetracePollTenVirtualMinutes)->Unit(benchmark::kMillisecond);

}  // namespace


