#pragma once
// Plays an S3M file with the music library on a fresh emulated PC without
// a sound card: the file is loaded as the program loads it, and SeqTick is
// called directly, one tick after another, as a driver would call it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "music/music.h"

namespace s3mtrace {

struct TickView {
    const ModuleRecord& module;
    const ChannelRecord* channels;  // the 32 channel records
    bool row_tick;                  // the tick started a row (or repeated one, see delay_repeat)
    bool delay_repeat;              // a row tick that repeats the row (SEx)
    int tick_in_row;                // 0 on a row tick
    double time_s;                  // song time of the tick; the first row is read at 0
    const std::uint8_t* update_flags;  // each channel's marks from this tick, as a driver saw them
};

struct RunLimits {
    double max_seconds = 3600;  // song time after the first row
    bool stop_at_song_end = true;
};

struct RunResult {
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

RunResult Run(const std::filesystem::path& file, const RunLimits& limits, const TickObserver& observer);

// "C-5", "^^^" (cut), "..." (none).
std::string NoteName(std::uint8_t note);
// The length as m:ss, rounded to the nearest second.
std::string MinutesSeconds(double seconds);

}  // namespace s3mtrace
