#pragma once
// Measures of a render: loudness over time, its spread, and the level of
// the end. Loudness is the RMS of both channels together in dBFS (a full
// scale square wave reads 0 dBFS); a window of digital silence reads -120.
#include <string>
#include <vector>

namespace songstats {

struct Render {
    int rate = 0;
    std::vector<float> left, right;  // -1..1
    double Seconds() const { return rate > 0 ? static_cast<double>(left.size()) / rate : 0; }
};

// Reads a WAV (or any file libsndfile reads); mono is taken as both channels.
bool ReadRender(const std::string& path, Render& out, std::string& error);

// A render by tavren-play ends where the song ends and begins with the
// machine's start-up: keeps the last `song_seconds` (all of a shorter
// render), so that render time 0 is the song's first row. Returns the
// seconds left out.
double AlignToSong(Render& r, double song_seconds);

inline constexpr double kSilenceDb = -120;

// RMS in dBFS of windows of `window_s` every `step_s` from 0, each lying
// wholly before `until_s`.
std::vector<double> LoudnessCurve(const Render& r, double window_s, double step_s, double until_s);

struct RenderMeasures {
    double seconds = 0;           // the time measured: the song's length, or the render's if shorter
    double p10_db = 0, p95_db = 0;
    double dynamic_range_db = 0;  // p95 - p10 of the 1 s loudness
    double end_db = kSilenceDb;   // loudest 250 ms window in the last 2 s
    double plateau_s = -1;        // first time the 5 s mean loudness reaches p95 - 3 dB
    double steady_share = 0;      // 1 s windows after the plateau within 2 dB of their median
};

RenderMeasures MeasureRender(const Render& r, double song_seconds);

// Percentile (0..100) by linear interpolation between ranks.
double Percentile(std::vector<double> values, double percentile);

}  // namespace songstats
