/*
 * Drives the music library's sequencer by hand inside an emulated machine and hands each tick to a
 * caller. Run maps the file to a DOS name, allocates the transfer buffer and channel records in
 * the machine, and loads the module. PlayLoaded then calls SeqTick and SeqEndOfSongTest in a loop,
 * tracking song time and whether the end-of-song callback has fired. That end flag is a file-level
 * global set through EndCallback and cleared at the start of each play. NoteName and
 * MinutesSeconds only format values for printing.
 */
#include "tools/s3mtrace/trace_run.h"

#include <cmath>
#include <cstdio>

#include "app/runner/program_run.h"
#include "frame/file_access.h"
#include "frame/host.h"
#include "music/sequencer.h"
#include "pc/machine.h"

namespace s3mtrace {

namespace {

constexpr const char* kDosName = "TRACE.S3M";
// Set only by NoteSongEnd, which the library reaches through EndCallback; PlayLoaded clears it
// before each run.
bool song_ended = false;

void NoteSongEnd(ModuleRecord*) { song_ended = true; }

// The drivers' tick length: 2.5 / tempo seconds, tempo 0 taken as 125.
double TickSeconds(std::uint8_t tempo) { return 2.5 / (tempo != 0 ? tempo : 125); }

void PlayLoaded(ModuleRecord& module, const RunLimits& limits, const TickObserver& observer, RunResult& result) {
    SeqResetPlayback(&module);
    EndCallback = NoteSongEnd;
    song_ended = false;
    bool first_row_read = false;
    double time_s = 0;
    int tick_in_row = 0;
    // Far more ticks than any song time limit can need (tempo 255, speed 1).
    const std::uint64_t tick_limit = static_cast<std::uint64_t>(limits.max_seconds * 102.0) + 1000;
    for (std::uint64_t n = 0; n < tick_limit; ++n) {
        // Both flags are sampled before SeqTick because the tick itself changes ticksLeft and
        // patternDelay.
        const bool row_tick = module.ticksLeft == 1;
        const bool delay_repeat = row_tick && module.patternDelay != 0;
        SeqTick(&module);
        // What a driver does after the tick: apply the changes, clear the marks.
        std::uint8_t flags[kChannelCount];
        // The local copy is what the observer receives as update_flags. Clearing the records keeps
        // the next tick's marks from mixing with this tick's.
        for (int c = 0; c < kChannelCount; ++c) {
            flags[c] = ChannelArray[c].updateFlags;
            ChannelArray[c].updateFlags = 0;
        }
        SeqEndOfSongTest();
        ++result.ticks;
        // tick_in_row restarts at 0 on each row tick and counts up between rows.
        tick_in_row = row_tick ? 0 : tick_in_row + 1;
        // Nothing is timed or reported until a row tick leaves playedOrder at something other than
        // 254. From then on, time_s starts at 0.
        if (row_tick && !first_row_read && module.playedOrder != 254) first_row_read = true;
        if (first_row_read) {
            result.played_s = time_s;
            // Only the first end is recorded. When stop_at_song_end is false the loop keeps
            // running, and later ends leave length_s unchanged.
            if (song_ended && !result.ended) {
                result.ended = true;
                result.length_s = time_s;
                if (limits.stop_at_song_end) return;
            }
            // A tick whose time is past max_seconds is not reported; a tick exactly at the limit
            // still is.
            if (time_s > limits.max_seconds) return;
            if (observer && !observer(TickView{module, ChannelArray, row_tick, delay_repeat, tick_in_row, time_s, flags})) return;
            // Time advances after reporting, using the tempo this tick left behind, so a tempo
            // change shows up from the next tick on. At tempo 125 each step is 0.02 s.
            time_s += TickSeconds(module.tempo);
        }
    }
}

}  // namespace

RunResult Run(const std::filesystem::path& file, const RunLimits& limits, const TickObserver& observer) {
    RunResult result;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        result.error = "no such file";
        return result;
    }
    pc::MachineConfig config;
    // A bare file name has an empty parent, so the current directory becomes the machine's data
    // directory.
    config.data_dir = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    pc::Machine machine(config);
    // The file keeps its own name on the host: DOS sees it under a plain 8.3 one.
    machine.dos.MapName(kDosName, std::filesystem::absolute(file, ec));
    // Everything in the lambda runs inside the emulated machine; result is captured by reference
    // and filled from there.
    const auto run = runner::RunOnMachine(machine, [&] {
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
        PlayLoaded(module, limits, observer, result);
    });
    // A halt is reported through error even after a successful load, in which case loaded stays
    // true.
    if (run.end == runner::RunEnd::kHalted) result.error = "machine halted: " + run.halt_reason;
    return result;
}

std::string NoteName(std::uint8_t note) {
    if (note == 255) return "...";
    if (note == 254) return "^^^";
    static constexpr const char* kNames[16] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-",
                                               "G#", "A-", "A#", "B-", "?c", "?d", "?e", "?f"};
    char text[8];
    // The low four bits pick the name and the high four the octave: 0x45 gives "F-4". Low values
    // 12..15 have no note name and show a '?' form.
    std::snprintf(text, sizeof text, "%s%d", kNames[note & 15], note >> 4);
    return text;
}

std::string MinutesSeconds(double seconds) {
    // Rounds to whole seconds first: 187.5 s becomes 188 and prints as "3:08".
    const long total = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace s3mtrace
