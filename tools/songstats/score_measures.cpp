/*
 * Turns a song trace into score figures. MeasureScore counts notes and shaping events in the rows
 * the trace read. It sums per-tick voice time from each channel's flags to get mean and
 * 90th-percentile voice counts. It then calls FindHangingVoices, which looks for channels that
 * keep sounding a looped sample through order visits whose pattern never uses that channel. The
 * hanging runs are sorted longest first.
 */
#include "tools/songstats/score_measures.h"

#include <algorithm>

namespace songstats {

namespace {

// Effect numbers count letters from A = 1, so D is 4 and L is 12.
constexpr std::uint8_t kEffectD = 4, kEffectE = 5, kEffectF = 6, kEffectK = 11, kEffectL = 12;

// Returns true as soon as any row has a non-empty cell in this channel's column.
bool PatternNamesChannel(const PatternCells& cells, int channel) {
    for (const auto& row : cells)
        if (!row[static_cast<std::size_t>(channel)].Empty()) return true;
    return false;
}

// Consecutive hanging visits in trace order merge into one run, and any other visit closes it.
// hanging_count counts visits, so it can exceed the number of runs.
void FindHangingVoices(const SongTrace& trace, ScoreMeasures& out) {
    for (int c = 0; c < trace.channels; ++c) {
        HangingVoice run;
        bool open = false;
        auto close = [&] {
            if (open) out.hanging.push_back(run);
            open = false;
        };
        for (const OrderVisit& visit : trace.visits) {
            // An out-of-range pattern index or a visit with no ticks never hangs.
            bool hangs = visit.pattern < trace.patterns.size() && !PatternNamesChannel(trace.patterns[visit.pattern], c) &&
                         visit.end_tick > visit.first_tick;
            for (std::size_t t = visit.first_tick; hangs && t < visit.end_tick; ++t) {
                const std::uint8_t f = trace.Voice(t, c).flags;
                // A single tick without both kSounding and kLooped clears hangs and ends the loop.
                hangs = (f & kSounding) && (f & kLooped);
            }
            if (!hangs) {
                close();
                continue;
            }
            ++out.hanging_count;
            // Measured from the start of the first tick to the end of the last: ticks at 1.00 s
            // and 1.48 s, each 0.02 s long, give 0.50 s.
            const double seconds = trace.ticks[visit.end_tick - 1].time_s + trace.ticks[visit.end_tick - 1].length_s -
                                   trace.ticks[visit.first_tick].time_s;
            // A new run takes its channel, first order and note from the visit that opens it.
            // Later visits only move its end and add time.
            if (!open) run = HangingVoice{c, visit.order, visit.order, trace.Voice(visit.first_tick, c).note, 0, visit.first_tick, 0};
            open = true;
            run.last_order = visit.order;
            run.end_tick = visit.end_tick;
            run.seconds += seconds;
        }
        close();
    }
    // Sorting longest first lets front() give the worst run.
    std::sort(out.hanging.begin(), out.hanging.end(), [](const HangingVoice& a, const HangingVoice& b) { return a.seconds > b.seconds; });
    out.hanging_worst_s = out.hanging.empty() ? 0 : out.hanging.front().seconds;
}

}  // namespace

bool IsNote(const s3m::Cell& cell) { return cell.note < s3m::kNoteCut; }

// A volume without a note counts as shaping, as do D, K and L. E and F count only with a parameter
// below 0xE0.
bool IsShapingEvent(const s3m::Cell& cell) {
    if (cell.volume != s3m::kNoVolume && cell.note == s3m::kNoNote) return true;
    switch (cell.effect) {
        case kEffectD:
        case kEffectK:
        case kEffectL:
            return true;
        case kEffectE:
        case kEffectF:
            return cell.param < 0xE0;
        default:
            return false;
    }
}

// Sorts by value, then returns the first value at which the running weight reaches the wanted
// share. With (2, 0.5), (3, 0.3), (4, 0.2) at 90, the sums are 0.5, 0.8, 1.0, so the result is 4.
double WeightedPercentile(std::vector<std::pair<double, double>> value_weight, double percentile) {
    if (value_weight.empty()) return 0;
    std::sort(value_weight.begin(), value_weight.end());
    double total = 0;
    for (const auto& [v, w] : value_weight) total += w;
    const double wanted = total * percentile / 100.0;
    double sum = 0;
    for (const auto& [v, w] : value_weight) {
        sum += w;
        if (sum >= wanted) return v;
    }
    // Reached only when rounding leaves the running sum just below wanted; the largest value is
    // returned then.
    return value_weight.back().first;
}

ScoreMeasures MeasureScore(const SongTrace& trace) {
    ScoreMeasures out;
    for (const auto& [tick, pattern, row] : trace.rows_read) {
        // Rows that point outside the stored patterns are skipped rather than counted.
        if (pattern >= trace.patterns.size() || row >= trace.patterns[pattern].size()) continue;
        const auto& cells = trace.patterns[pattern][row];
        for (int c = 0; c < trace.channels; ++c) {
            const s3m::Cell& cell = cells[static_cast<std::size_t>(c)];
            if (IsNote(cell)) ++out.notes;
            if (IsShapingEvent(cell)) ++out.shaping_events;
        }
    }
    out.shaping_per_note = out.notes ? static_cast<double>(out.shaping_events) / static_cast<double>(out.notes) : 0;

    std::vector<std::pair<double, double>> at_once;
    double time = 0;
    for (std::size_t t = 0; t < trace.ticks.size(); ++t) {
        const double dt = trace.ticks[t].length_s;
        int sounding = 0;
        for (int c = 0; c < trace.channels; ++c) {
            const std::uint8_t f = trace.Voice(t, c).flags;
            if (!(f & kSounding)) continue;
            ++sounding;
            out.voice_seconds += dt;
            if (f & kShortLoop) out.short_loop_seconds += dt;
        }
        // Each tick's sounding count is weighted by its length, so longer ticks count for more in
        // voices_p90.
        at_once.emplace_back(sounding, dt);
        time += dt;
    }
    out.short_loop_share = out.voice_seconds > 0 ? out.short_loop_seconds / out.voice_seconds : 0;
    // Voice-seconds over trace seconds give the mean number of sounding voices: two voices
    // sounding throughout a 10 s trace read 2.0.
    out.voices_mean = time > 0 ? out.voice_seconds / time : 0;
    out.voices_p90 = WeightedPercentile(std::move(at_once), 90);
    FindHangingVoices(trace, out);
    out.card_kb = trace.card_bytes / 1024.0;
    return out;
}

}  // namespace songstats
