/*
 * Loads a sound file into two float channels and derives loudness figures from it. ReadRender
 * fills a Render through libsndfile. AlignToSong drops the start so the remaining samples begin at
 * the song's first row. MeasureRender then builds a one-second loudness curve with LoudnessCurve,
 * takes its percentiles with Percentile, and finds the end level and the point where the song
 * first reaches near-full level. All times are sample counts divided by the render's rate.
 */
#include "tools/songstats/render_measures.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace songstats {

bool ReadRender(const std::string& path, Render& out, std::string& error) {
    // Half an hour at 48 kHz: twice the longest song one would measure.
    constexpr sf_count_t kMostFrames = 48000ll * 1800;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 || info.samplerate > 192000 || info.frames < 0 ||
        info.frames > kMostFrames) {
        sf_close(file);
        error = "not a render this tool reads (1..8 channels, 1..192 kHz, up to 30 minutes)";
        return false;
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    // out is cleared first, so nothing from an earlier render survives in it.
    out = Render{};
    out.rate = info.samplerate;
    out.left.reserve(static_cast<std::size_t>(info.frames));
    out.right.reserve(static_cast<std::size_t>(info.frames));
    std::vector<float> block(4096 * channels);
    // Reads blocks of up to 4096 frames until libsndfile returns 0. A short last block is handled
    // by looping over got rather than the block size.
    for (sf_count_t got; (got = sf_readf_float(file, block.data(), 4096)) > 0;) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
            out.left.push_back(block[i * channels]);
            // With more than two channels only the first two are kept; with one channel the same
            // sample goes to both sides.
            out.right.push_back(block[i * channels + (channels > 1 ? 1 : 0)]);
        }
        // Keeps the frame limit even if the stream yields more frames than its header gave.
        if (static_cast<sf_count_t>(out.left.size()) > kMostFrames) break;
    }
    sf_close(file);
    return true;
}

double AlignToSong(Render& r, double song_seconds) {
    // keep is truncated to whole samples. A negative song length counts as 0, which drops every
    // sample of a non-empty render. Example: a 10 s render at 48 kHz with an 8 s song keeps 384000
    // samples, drops 96000 and returns 2.0.
    const auto keep = static_cast<std::size_t>(std::max(0.0, song_seconds) * r.rate);
    // A render no longer than the song is left whole, and nothing is reported as dropped.
    if (keep >= r.left.size()) return 0;
    const auto drop = static_cast<std::ptrdiff_t>(r.left.size() - keep);
    r.left.erase(r.left.begin(), r.left.begin() + drop);
    r.right.erase(r.right.begin(), r.right.begin() + drop);
    return static_cast<double>(drop) / r.rate;
}

std::vector<double> LoudnessCurve(const Render& r, double window_s, double step_s, double until_s) {
    std::vector<double> curve;
    if (r.rate <= 0 || window_s <= 0 || step_s <= 0) return curve;
    const auto window = static_cast<std::size_t>(std::lround(window_s * r.rate));
    const auto step = static_cast<std::size_t>(std::max(1l, std::lround(step_s * r.rate)));
    const auto until = std::min(r.left.size(), static_cast<std::size_t>(std::max(0.0, until_s) * r.rate));
    // A window that would run past until is not taken, so 2.5 s with 1 s windows every 1 s gives
    // two values. A window that rounds to 0 samples gives none.
    for (std::size_t at = 0; window > 0 && at + window <= until; at += step) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += static_cast<double>(r.left[i]) * r.left[i] + static_cast<double>(r.right[i]) * r.right[i];
        // The mean of squares is taken over both channels together, so a constant 0.5 on both
        // sides gives RMS 0.5, about -6.02 dBFS.
        const double rms = std::sqrt(sum / (2.0 * static_cast<double>(window)));
        // Silence, and anything quieter than kSilenceDb, reads as kSilenceDb, which also avoids
        // log10(0).
        curve.push_back(rms > 0 ? std::max(kSilenceDb, 20 * std::log10(rms)) : kSilenceDb);
    }
    return curve;
}

// Takes the values by copy because it sorts them, and interpolates between neighbouring ranks.
// Five values 1..5 at the 95th percentile give rank 3.8 and 4 + 0.8 = 4.8. Empty input reads as
// silence.
double Percentile(std::vector<double> values, double percentile) {
    if (values.empty()) return kSilenceDb;
    std::sort(values.begin(), values.end());
    const double rank = percentile / 100.0 * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (rank - static_cast<double>(below));
}

RenderMeasures MeasureRender(const Render& r, double song_seconds) {
    RenderMeasures m;
    // A song length of 0 or less measures the whole render.
    m.seconds = song_seconds > 0 ? std::min(song_seconds, r.Seconds()) : r.Seconds();
    const std::vector<double> second = LoudnessCurve(r, 1.0, 1.0, m.seconds);
    m.p10_db = Percentile(second, 10);
    m.p95_db = Percentile(second, 95);
    m.dynamic_range_db = m.p95_db - m.p10_db;

    Render tail;
    tail.rate = r.rate;
    const auto end = std::min(r.left.size(), static_cast<std::size_t>(m.seconds * r.rate));
    // The tail starts two seconds before end, or at the render's start if it is shorter. The min
    // keeps the subtraction from wrapping below zero.
    const auto from = end - std::min(end, static_cast<std::size_t>(2 * r.rate));
    tail.left.assign(r.left.begin() + static_cast<std::ptrdiff_t>(from), r.left.begin() + static_cast<std::ptrdiff_t>(end));
    tail.right.assign(r.right.begin() + static_cast<std::ptrdiff_t>(from), r.right.begin() + static_cast<std::ptrdiff_t>(end));
    // A tail shorter than 250 ms gives no window and leaves end_db at kSilenceDb.
    for (double db : LoudnessCurve(tail, 0.25, 0.01, tail.Seconds())) m.end_db = std::max(m.end_db, db);

    // The plateau: where a 5 s running mean first comes within 3 dB of p95.
    for (std::size_t i = 0; i + 5 <= second.size(); ++i) {
        double mean = 0;
        for (std::size_t k = i; k < i + 5; ++k) mean += second[k] / 5;
        if (mean >= m.p95_db - 3) {
            // Index i of the curve is also its start time in seconds, because the curve steps by 1
            // s from 0. With fewer than five values, or no mean close enough, plateau_s stays -1
            // and steady_share stays 0.
            m.plateau_s = static_cast<double>(i);
            const std::vector<double> after(second.begin() + static_cast<std::ptrdiff_t>(i), second.end());
            const double median = Percentile(after, 50);
            // after is never empty here because i lies inside the curve, so the division below is
            // defined.
            const auto steady = std::count_if(after.begin(), after.end(), [&](double db) { return std::abs(db - median) <= 2; });
            m.steady_share = static_cast<double>(steady) / static_cast<double>(after.size());
            break;
        }
    }
    return m;
}

}  // namespace songstats
