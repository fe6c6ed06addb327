#pragma once
// The sequencer run without a sound card: SeqTick called one tick after
// another, as a driver would call it, with a tick's song time taken as
// 2.5/tempo seconds. It measures a song's playing time, traces it, and
// moves a playing song to another time (the player's seek).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "music/music.h"

namespace runner {

struct TickView {
    const ModuleRecord& module;
    const ChannelRecord* channels;  // the 32 channel records
    bool row_tick;                  // the tick started a row (or repeated one, see delay_repeat)
    bool delay_repeat;              // a row tick that repeats the row (SEx)
    int tick_in_row;                // 0 on a row tick
    double time_s;                  // song time of the tick; the first row is read at 0
    const std::uint8_t* update_flags;  // each channel's marks from this tick, as a driver saw them
};

struct SilentRunLimits {
    double max_seconds = 3600;  // song time after the first row
    bool stop_at_song_end = true;
    // Stop when the sequencer's whole state at a row's start comes round
    // again before any end of song: it plays the same from there on and so
    // never ends (played_s and ticks then stop short of the limit).
    bool stop_when_looping = false;
};

struct SilentRunResult {
    bool loaded = false;
    std::string error;
    bool ended = false;      // the end of song came within the limits
    double length_s = 0;     // time of the first end of song (when ended)
    int channel_count = 0;
    double played_s = 0;     // song time of the last tick run
    std::uint64_t ticks = 0;
};

// Called after each tick from the first row on; return false to stop.
using TickObserver = std::function<bool(const TickView&)>;

// Runs a loaded module from its start on the current channel array. The
// end-of-song callback is borrowed for the run and given back afterwards.
void RunSilently(ModuleRecord& module, const SilentRunLimits& limits, const TickObserver& observer, SilentRunResult& result);

// Loads `file` on a fresh emulated PC without a card and runs it silently.
// Never call it while another machine runs: the program's state is shared.
SilentRunResult RunFileSilently(const std::filesystem::path& file, const SilentRunLimits& limits, const TickObserver& observer);

// The playing time to the first end of song (or none: `ended` false).
SilentRunResult MeasureSong(const std::filesystem::path& file);

// "m:ss.mmm", the time rounded to the millisecond.
std::string MinutesSecondsMillis(double seconds);
// "m:ss", the time rounded to the second.
std::string MinutesSeconds(double seconds);

}  // namespace runner
