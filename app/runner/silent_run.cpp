#include "app/runner/silent_run.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/runner/program_run.h"
#include "frame/file_access.h"
#include "frame/host.h"
#include "music/sequencer.h"
#include "pc/machine.h"

namespace runner {

namespace {

constexpr const char* kDosName = "TRACE.S3M";
bool song_ended = false;

void NoteSongEnd(ModuleRecord*) { song_ended = true; }

// The drivers' tick length: 2.5 / tempo seconds, tempo 0 taken as 125.
double TickSeconds(std::uint8_t tempo) { return 2.5 / (tempo != 0 ? tempo : 125); }

// Everything that decides where the song goes next, as a whole: the
// module's playback fields, the channels (pattern loops, effect memories)
// and the end-of-song count. Compared byte for byte.
struct SequencerState {
    ModuleRecord module;
    ChannelRecord channels[kChannelCount];
    std::uint8_t song_end_count;

    void Take(const ModuleRecord& m) {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&m), sizeof module);
        std::memcpy(static_cast<void*>(channels), static_cast<const void*>(ChannelArray), sizeof channels);
        song_end_count = SongEndCount;
    }
    bool Same(const ModuleRecord& m) const {
        return std::memcmp(&module, static_cast<const void*>(&m), sizeof module) == 0 &&
               std::memcmp(static_cast<const void*>(channels), static_cast<const void*>(ChannelArray), sizeof channels) == 0 &&
               song_end_count == SongEndCount;
    }
};

}  // namespace

void RunSilently(ModuleRecord& module, const SilentRunLimits& limits, const TickObserver& observer, SilentRunResult& result) {
    SeqResetPlayback(&module);
    struct GiveBack {
        EndCallbackRoutine callback = EndCallback;
        ~GiveBack() { EndCallback = callback; }
    } give_back;
    EndCallback = NoteSongEnd;
    song_ended = false;
    bool first_row_read = false;
    double time_s = 0;
    int tick_in_row = 0;
    // Far more ticks than any song time limit can need (tempo 255, speed 1).
    const std::uint64_t tick_limit = static_cast<std::uint64_t>(limits.max_seconds * 102.0) + 1000;
    // Loops are found by Brent's method: each row start is compared with a
    // state kept from the last power-of-two count of rows, so a song that
    // repeats after p rows from row m is known to after at most 2 (m + p).
    std::unique_ptr<SequencerState> kept;
    std::uint64_t rows_seen = 0;
    std::uint64_t next_keep = 1;
    for (std::uint64_t n = 0; n < tick_limit; ++n) {
        const bool row_tick = module.ticksLeft == 1;
        if (limits.stop_when_looping && row_tick && first_row_read) {
            if (kept && kept->Same(module)) return;
            if (++rows_seen == next_keep) {
                if (!kept) kept = std::make_unique<SequencerState>();
                kept->Take(module);
                next_keep *= 2;
            }
        }
        const bool delay_repeat = row_tick && module.patternDelay != 0;
        SeqTick(&module);
        // What a driver does after the tick: apply the changes, clear the marks.
        std::uint8_t flags[kChannelCount];
        for (int c = 0; c < kChannelCount; ++c) {
            flags[c] = ChannelArray[c].updateFlags;
            ChannelArray[c].updateFlags = 0;
        }
        SeqEndOfSongTest();
        ++result.ticks;
        tick_in_row = row_tick ? 0 : tick_in_row + 1;
        if (row_tick && !first_row_read && module.playedOrder != 254) first_row_read = true;
        if (first_row_read) {
            result.played_s = time_s;
            if (song_ended && !result.ended) {
                result.ended = true;
                result.length_s = time_s;
                if (limits.stop_at_song_end) return;
            }
            if (time_s > limits.max_seconds) return;
            if (observer && !observer(TickView{module, ChannelArray, row_tick, delay_repeat, tick_in_row, time_s, flags})) return;
            time_s += TickSeconds(module.tempo);
        }
    }
}

SilentRunResult RunFileSilently(const std::filesystem::path& file, const SilentRunLimits& limits, const TickObserver& observer) {
    SilentRunResult result;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        result.error = std::filesystem::is_directory(file, ec) ? "a directory, not a file" : "no such file";
        return result;
    }
    pc::MachineConfig config;
    config.data_dir = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    pc::Machine machine(config);
    // The file keeps its own name on the host: DOS sees it under a plain 8.3 one.
    machine.dos.MapName(kDosName, std::filesystem::absolute(file, ec));
    const auto run = RunOnMachine(machine, [&] {
        TransferBuffer = HostAllocLow(kTransferBufferSize);
        ChannelArray = reinterpret_cast<ChannelRecord*>(HostAllocHigh(sizeof(ChannelRecord) * kChannelCount));
        ModuleRecord module{};
        if (TransferBuffer == nullptr || ChannelArray == nullptr) {
            result.error = "no memory";
            return;
        }
        // No card: CardType 0, so LoadToCard just marks the samples ready.
        if (!MusLoadModule(kDosName, &module, LoadToCard)) {
            result.error = "not a loadable S3M file";
            return;
        }
        result.loaded = true;
        result.channel_count = module.channelCount;
        RunSilently(module, limits, observer, result);
    });
    if (run.end == RunEnd::kHalted) result.error = "machine halted: " + run.halt_reason;
    return result;
}

SilentRunResult MeasureSong(const std::filesystem::path& file) {
    SilentRunLimits limits;
    limits.max_seconds = 3600;
    limits.stop_when_looping = true;
    return RunFileSilently(file, limits, nullptr);
}

std::string MinutesSecondsMillis(double seconds) {
    const long long total = std::llround(seconds * 1000);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", total / 60000, total / 1000 % 60, total % 1000);
    return text;
}

std::string MinutesSeconds(double seconds) {
    const long total = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace runner
