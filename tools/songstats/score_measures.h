#pragma once
// Measures of a song that follow from its sequencer trace alone: notes,
// shaping, voice-time, loops, hanging voices and sample memory.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/songstats/song_trace.h"

namespace songstats {

struct HangingVoice {
    int channel = 0;
    std::uint16_t first_order = 0;
    std::uint16_t last_order = 0;
    std::uint8_t note = 0;
    double seconds = 0;  // consecutive pattern visits without an entry, joined
    std::size_t first_tick = 0, end_tick = 0;
};

struct ScoreMeasures {
    std::uint64_t notes = 0;
    std::uint64_t shaping_events = 0;
    double shaping_per_note = 0;
    double voice_seconds = 0;       // sounding voice-time, all channels
    double short_loop_seconds = 0;  // of which inside a loop under 0.1 s
    double short_loop_share = 0;    // 0..1
    double voices_mean = 0;
    double voices_p90 = 0;
    int hanging_count = 0;          // (order visit, channel) pairs
    std::vector<HangingVoice> hanging;  // joined runs, longest first
    double hanging_worst_s = 0;
    double card_kb = 0;
};

// True for a cell that shapes a sounding note: a volume without a note, or
// D, K, L, or an E/F slide with a parameter below E0.
bool IsShapingEvent(const s3m::Cell& cell);
bool IsNote(const s3m::Cell& cell);

ScoreMeasures MeasureScore(const SongTrace& trace);

// Time-weighted percentile (0..100) of values with weights.
double WeightedPercentile(std::vector<std::pair<double, double>> value_weight, double percentile);

}  // namespace songstats
