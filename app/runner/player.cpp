#include "app/runner/player.h"

#include <array>
#include <filesystem>
#include <fstream>

#include "frame/file_access.h"
#include "frame/host.h"
#include "music/music.h"

namespace runner {

namespace {

struct PlayerRun {
    const PlayerSettings* settings = nullptr;
    const std::vector<std::string>* dos_names = nullptr;
    PlayerReport* report = nullptr;
    ModuleRecord module{};
    std::size_t current = 0;
    bool finished = false;
    bool status_open = false;  // a status line waits for its end on the terminal
};

PlayerRun* g_run = nullptr;

// Why the library could not load a file, told from the file itself.
std::string LoadFailureReason(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return "no such file";
    std::ifstream in(path, std::ios::binary);
    std::array<char, 0x30> header{};
    if (!in || !in.read(header.data(), header.size())) return "too short for an S3M module";
    if (std::string(header.data() + 0x2C, 4) != "SCRM") return "not an S3M module (no SCRM signature)";
    return "damaged or too large for memory";
}

void EndStatusLine() {
    if (g_run->status_open) {
        std::fputc('\n', g_run->settings->out);
        g_run->status_open = false;
    }
}

void PrintStatus() {
    const ModuleRecord& m = g_run->module;
    std::FILE* out = g_run->settings->out;
    if (g_run->settings->terminal) {
        std::fprintf(out, "\r  order %3u/%u  row %2u\x1b[K", static_cast<unsigned>(m.playedOrder), static_cast<unsigned>(m.orderCount),
                     static_cast<unsigned>(m.playedRow));
        g_run->status_open = true;
    } else {
        std::fprintf(out, "  order %u/%u row %u\n", static_cast<unsigned>(m.playedOrder), static_cast<unsigned>(m.orderCount),
                     static_cast<unsigned>(m.playedRow));
    }
    std::fflush(out);
}

// Loads and starts the first file from `first` on that loads; false when none does.
bool StartFrom(std::size_t first) {
    const PlayerSettings& s = *g_run->settings;
    for (std::size_t i = first; i < s.files.size(); ++i) {
        g_run->module = ModuleRecord{};
        if (!MusLoadModule((*g_run->dos_names)[i].c_str(), &g_run->module, LoadToCard)) {
            EndStatusLine();
            std::fprintf(s.out, "%s: cannot play: %s\n", s.files[i].c_str(), LoadFailureReason(s.files[i]).c_str());
            g_run->report->failed.push_back(i);
            continue;
        }
        if (!MusStart(&g_run->module, s.amplification)) {
            EndStatusLine();
            std::fprintf(s.out, "%s: cannot play: the samples do not fit in the card's memory\n", s.files[i].c_str());
            MusFreeModule(&g_run->module, 1);
            g_run->report->failed.push_back(i);
            continue;
        }
        EndStatusLine();
        std::fprintf(s.out, "%s: \"%s\", %u channels\n", s.files[i].c_str(), g_run->module.title,
                     static_cast<unsigned>(g_run->module.channelCount));
        std::fflush(s.out);
        g_run->current = i;
        g_run->report->started.push_back(i);
        return true;
    }
    return false;
}

// The end-of-song callback: runs inside the sound card's interrupt.
void OnSongEnd(ModuleRecord* module) {
    MusFreeModule(module, 1);
    const bool next = StartFrom(g_run->current + 1);
    if (!next) g_run->finished = true;
    SongSwitch change;
    change.next_file = next ? g_run->current : g_run->settings->files.size();
    change.inside_interrupt = pc::Machine::Current()->InterruptDepth() > 0;
    change.low_free = HostLowAvail();
    change.high_free = HostHighAvail();
    g_run->report->switches.push_back(change);
}

}  // namespace

std::vector<std::string> MapPlayerFiles(pc::Machine& machine, const std::vector<std::string>& files) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "TP%06zu.S3M", (i + 1) % 1000000);
        machine.dos.MapName(name, std::filesystem::absolute(files[i]));
        names.emplace_back(name);
    }
    return names;
}

void PlayFiles(const PlayerSettings& settings, const std::vector<std::string>& dos_names, PlayerReport& report) {
    PlayerRun run;
    run.settings = &settings;
    run.dos_names = &dos_names;
    run.report = &report;
    g_run = &run;
    struct Clear {
        ~Clear() { g_run = nullptr; }
    } clear;

    EnableInterrupts();
    // File access goes through the program's transfer buffer in low memory.
    TransferBuffer = HostAllocLow(kTransferBufferSize);
    if (!TransferBuffer) return;
    if (!MusInit(settings.card, settings.rate, settings.buffer_size)) {
        std::fprintf(settings.out, "tavren-play: no sound card found\n");
        return;
    }
    std::uint32_t free_memory = 0;
    if (!MusFreeCardMemory(free_memory)) {
        std::fprintf(settings.out, "tavren-play: the sound card does not answer\n");
        MusShutdown();
        return;
    }
    MusSetEndCallback(OnSongEnd);
    if (!StartFrom(0)) {
        MusShutdown();
        return;
    }
    pc::Machine& machine = *pc::Machine::Current();
    pc::VirtualTime next_status = machine.Now() + pc::kSecond;
    while (!run.finished) {
        Pause();
        if (machine.Now() >= next_status && !run.finished) {
            PrintStatus();
            next_status += pc::kSecond;
        }
    }
    EndStatusLine();
    MusFreeModule(&run.module, 1);
    MusShutdown();
}

}  // namespace runner
