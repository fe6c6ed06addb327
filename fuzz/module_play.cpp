#include "fuzz/module_play.h"

#include <cstring>

#include "app/runner/program_run.h"
#include "frame/file_access.h"
#include "frame/host.h"
#include "fuzz/reused_machine.h"
#include "music/music.h"
#include "pc/machine.h"

namespace fuzz {

namespace {
constexpr const char* kDosName = "PLAY.S3M";
}  // namespace

ModulePlay PlayModuleOnCard(std::uint8_t card, const std::filesystem::path& file, pc::VirtualTime play_time,
                            pc::AudioSink* sound) {
    ModulePlay out;
    pc::MachineConfig config;
    config.data_dir = file.parent_path();
    config.environment = {{"ULTRASND", std::string(pc::kDefaultUltrasnd)}, {"BLASTER", std::string(pc::kDefaultBlaster)}};
    config.gus.memory_kb = 256;  // the smallest card: uploads that do not fit are refused
    // The other card would only be built and never used.
    config.gus.present = card == CardGus;
    config.sb.present = card == CardSb;
    pc::Machine& machine = PowerCycledMachine(std::move(config));
    machine.dos.MapName(kDosName, file);
    machine.SetAudioSink(sound);
    out.low_free_before = machine.memory.low_pool.Available();
    out.high_free_before = machine.memory.high_pool.Available();
    const auto run = runner::RunOnMachine(machine, [&] {
        EnableInterrupts();  // as the program runs from its first line
        // What the program holds for its whole run, taken before the levels count.
        TransferBuffer = HostAllocLow(kTransferBufferSize);
        auto* module = reinterpret_cast<ModuleRecord*>(HostAlloc(sizeof(ModuleRecord)));
        if (TransferBuffer == nullptr || module == nullptr) return;
        std::memset(module, 0, sizeof(ModuleRecord));
        out.low_free_before = machine.memory.low_pool.Available();
        out.high_free_before = machine.memory.high_pool.Available();
        if (!MusInit(card, 44100, 1024)) return;
        out.card_used_at_init = CardMemoryUsed;
        // A driver that never gives the program back its time cannot run on.
        machine.PowerOffAt(machine.Now() + play_time * 4 + pc::kSecond);
        out.loaded = MusLoadModule(kDosName, module, LoadToCard);
        if (out.loaded) out.started = MusStart(module, 0);
        if (out.started) {
            const pc::VirtualTime end = machine.Now() + play_time;
            while (machine.Now() < end) Pause();
            MusStop();
        }
        MusFreeModule(module, 1);
        out.card_used_after_free = CardMemoryUsed;
        MusShutdown();
        out.low_free_after = machine.memory.low_pool.Available();
        out.high_free_after = machine.memory.high_pool.Available();
        out.clean_end = true;
    });
    machine.SetAudioSink(nullptr);
    if (run.end == runner::RunEnd::kHalted) out.why = "halted: " + run.halt_reason;
    if (run.end == runner::RunEnd::kPowerOff) out.why = "switched off: playback never gave the program its time back";
    if (run.end == runner::RunEnd::kProgramExit) out.why = "the program ended";
    if (run.end != runner::RunEnd::kReturned) out.clean_end = false;
    return out;
}

}  // namespace fuzz
