/*
 * Draws one PNG per song: an optional spectrogram of the render's first 60 s, one band per channel
 * built from the trace's voice ticks with hanging runs overlaid in red, and an optional loudness
 * plot. WriteSongPicture sizes the canvas from the channel count and from whether a render is
 * given, then calls the draw functions from top to bottom. Each draw function takes the y at which
 * to start and returns the y just below its time axis, so the order of the calls sets the layout.
 * All plots share the same left margin and width, so time lines up across them.
 */
#include "tools/songstats/song_picture.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "tools/s3mtrace/trace_run.h"
#include "tools/songstats/picture_canvas.h"

namespace songstats {

namespace {

// Plot width in pixels. Every time axis maps the song, or the first 60 s, onto this many columns
// starting at kLeft.
constexpr int kPlotWidth = 1200;
// Left margin that holds the axis labels; kRight pads the other side.
constexpr int kLeft = 44;
constexpr int kRight = 12;
constexpr int kSpectrumHeight = 240;
constexpr int kLoudnessHeight = 160;
constexpr double kSpectrumSeconds = 60;
constexpr double kLowHz = 50;
constexpr double kHighHz = 11025;
// dBFS values mapped to the ends of the heat scale: a bin at -90 gives 0 and one at -10 gives 1,
// an 80 dB span.
constexpr double kFloorDb = -90, kTopDb = -10;   // spectrogram colour scale
constexpr double kCurveFloorDb = -60;            // loudness plot
// Range of the white pitch dot, in semitones above C-0 as VoiceTick::pitch counts them.
constexpr float kLowestPitch = 24, kHighestPitch = 96;  // C-2 .. C-8

constexpr Rgb kBackground{12, 12, 16};
constexpr Rgb kInk{200, 200, 200};
constexpr Rgb kDim{70, 70, 80};
constexpr Rgb kGrid{38, 38, 46};

// Tick marks under a plot spanning `seconds`, with labels.
void TimeAxis(Canvas& c, int y, double seconds, bool as_clock) {
    if (seconds <= 0) return;
    // Up to 90 s there are minor ticks every 5 s and labelled ticks every 10 s; longer spans use
    // 10 s and 30 s. For 60 s that gives 13 marks, with labels at 0, 10, ..., 60.
    const double minor = seconds <= 90 ? 5 : 10;
    const double major = seconds <= 90 ? 10 : 30;
    // The epsilon keeps the final mark at exactly `seconds` despite summed rounding error, and the
    // fmod test likewise treats 29.999999 as a multiple of 30.
    for (double t = 0; t <= seconds + 1e-9; t += minor) {
        const int x = kLeft + static_cast<int>(std::lround(t / seconds * (kPlotWidth - 1)));
        const bool big = std::fmod(t + 1e-9, major) < 1e-6;
        c.Box(x, y, 1, big ? 5 : 3, big ? kInk : kDim);
        if (big) {
            const std::string label = as_clock ? runner::MinutesSeconds(t) : std::to_string(std::lround(t)) + "S";
            c.Text(x - Canvas::TextWidth(label) / 2, y + 7, label, kInk);
        }
    }
}

int DrawSpectrogram(Canvas& c, int top, const Render& r) {
    c.Text(kLeft, top, "SPECTRUM OF THE FIRST 60 S: 50 HZ - 11 KHZ, LOG SCALE; COLOUR -90 TO -10 DBFS", kInk);
    top += 10;
    // The FFT size is the smallest power of two from 1024 upward that covers a tenth of a second.
    // At 44100 Hz it doubles to 8192, giving bins of about 5.4 Hz.
    int n = 1024;
    while (n < r.rate / 10) n *= 2;  // at least 0.1 s: about 10 Hz per bin
    AVTXContext* tx = nullptr;
    av_tx_fn fft = nullptr;
    const float scale = 1.0f;
    // If the transform cannot be set up, the plot area stays background and the layout still
    // advances by the plot's height.
    if (av_tx_init(&tx, &fft, AV_TX_FLOAT_FFT, 0, n, &scale, 0) < 0) return top + kSpectrumHeight;
    // The transform's vector code wants buffers aligned the library's way.
    struct AvFree {
        void operator()(void* p) const { av_free(p); }
    };
    std::unique_ptr<AVComplexFloat[], AvFree> in(static_cast<AVComplexFloat*>(av_malloc_array(static_cast<std::size_t>(n), sizeof(AVComplexFloat))));
    std::unique_ptr<AVComplexFloat[], AvFree> out(static_cast<AVComplexFloat*>(av_malloc_array(static_cast<std::size_t>(n), sizeof(AVComplexFloat))));
    // Both buffers free themselves through AvFree, so only the transform context needs releasing
    // here.
    if (!in || !out) {
        av_tx_uninit(&tx);
        return top + kSpectrumHeight;
    }
    std::vector<float> window(static_cast<std::size_t>(n));
    // Hann window over n samples, tapering each slice to zero at its ends.
    for (int i = 0; i < n; ++i) window[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / n));
    // The top row is 11025 Hz, or half the render's rate if that is lower.
    const double high = std::min(kHighHz, r.rate / 2.0);
    const double bin_hz = static_cast<double>(r.rate) / n;
    // Each pixel row covers a band of frequencies; it shows the band's strongest bin.
    std::vector<std::pair<int, int>> rows(kSpectrumHeight);
    for (int y = 0; y < kSpectrumHeight; ++y) {
        // Row 0 is the top frequency and the last row is 50 Hz, spaced evenly in log frequency;
        // the half-row offsets give each band's edges.
        auto hz_at = [&](double yy) { return high * std::pow(kLowHz / high, yy / (kSpectrumHeight - 1)); };
        const int lo = static_cast<int>(std::floor(hz_at(y + 0.5) / bin_hz));
        const int hi = static_cast<int>(std::ceil(hz_at(y - 0.5) / bin_hz));
        const int centre = static_cast<int>(std::lround(hz_at(y) / bin_hz));
        // Each row's bin range lies inside its band edges but always includes the bin nearest its
        // centre, so the narrow low rows still get one bin. The range is clamped to 1..n/2-1,
        // which leaves out the DC bin and everything above half the rate.
        rows[static_cast<std::size_t>(y)] = {std::clamp(std::min(lo + 1, centre), 1, n / 2 - 1), std::clamp(std::max(hi - 1, centre), 1, n / 2 - 1)};
    }
    const double amplitude_scale = 4.0 / n;  // a full-scale sine reads 0 dBFS through the Hann window
    for (int x = 0; x < kPlotWidth; ++x) {
        // Each column is one slice centred at x/1200 of 60 s, that is every 50 ms. Columns past
        // the render's end stay blank.
        const double t = kSpectrumSeconds * x / kPlotWidth;
        const auto centre = static_cast<long>(t * r.rate);
        if (centre >= static_cast<long>(r.left.size())) break;
        for (int i = 0; i < n; ++i) {
            const long at = centre - n / 2 + i;
            const bool inside = at >= 0 && at < static_cast<long>(r.left.size());
            // Left and right are averaged to mono. Samples before the start or past the end count
            // as zero, so the first slices are half padding.
            const float v = inside ? 0.5f * (r.left[static_cast<std::size_t>(at)] + r.right[static_cast<std::size_t>(at)]) : 0.0f;
            in[static_cast<std::size_t>(i)] = AVComplexFloat{v * window[static_cast<std::size_t>(i)], 0.0f};
        }
        fft(tx, out.get(), in.get(), sizeof(AVComplexFloat));
        for (int y = 0; y < kSpectrumHeight; ++y) {
            double power = 0;
            for (int b = rows[static_cast<std::size_t>(y)].first; b <= rows[static_cast<std::size_t>(y)].second; ++b) {
                const AVComplexFloat& z = out[static_cast<std::size_t>(b)];
                power = std::max(power, static_cast<double>(z.re) * z.re + static_cast<double>(z.im) * z.im);
            }
            // 10·log10 of the power equals 20·log10 of the magnitude; adding the scale term makes
            // a full-scale sine read 0 dBFS. A silent band gets the floor value.
            const double db = power > 0 ? 10 * std::log10(power) + 20 * std::log10(amplitude_scale) : kFloorDb;
            // The colour position is 0 at -90 dBFS and 1 at -10 dBFS; for example, -50 dBFS gives
            // 0.5.
            c.Set(kLeft + x, top + y, HeatColour((db - kFloorDb) / (kTopDb - kFloorDb)));
        }
    }
    av_tx_uninit(&tx);
    for (double hz : {100.0, 1000.0, 10000.0}) {
        // Inverse of hz_at: it puts the 100 Hz, 1 kHz and 10 kHz marks on the rows that show those
        // frequencies.
        const int y = top + static_cast<int>(std::lround(std::log(hz / high) / std::log(kLowHz / high) * (kSpectrumHeight - 1)));
        c.Box(kLeft - 4, y, 4, 1, kInk);
        const std::string label = hz >= 1000 ? std::to_string(static_cast<int>(hz / 1000)) + "K" : "100";
        c.Text(kLeft - 6 - Canvas::TextWidth(label), y - 2, label, kInk);
    }
    TimeAxis(c, top + kSpectrumHeight + 1, kSpectrumSeconds, false);
    return top + kSpectrumHeight + 16;
}

// Channel band height in pixels: 320 split among the channels and held to 8..24. Four channels
// give 24, sixteen give 20 and thirty-two give 10; zero channels are treated as one.
int BandHeight(int channels) { return std::clamp(320 / std::max(1, channels), 8, 24); }

int DrawChannels(Canvas& c, int top, const SongTrace& trace, const ScoreMeasures& score, double seconds) {
    c.Text(kLeft, top,
           "CHANNELS: BRIGHTNESS = LEVEL; GREEN = NO LOOP, BLUE = IN A LOOP, ORANGE = LOOP UNDER 0.1 S; WHITE = PITCH C-2 TO C-8; "
           "RED = HANGING; TOP MARKS = ORDERS",
           kInk);
    top += 10;
    // Maps a tick to a column by its start time. An index at or past the end, such as an end_tick
    // one past the last tick, takes the last tick's time.
    auto x_of_tick = [&](std::size_t t) {
        return kLeft + static_cast<int>(std::lround(trace.ticks[std::min(t, trace.ticks.size() - 1)].time_s / seconds * kPlotWidth));
    };
    if (!trace.ticks.empty())
        for (const OrderVisit& v : trace.visits) c.Box(x_of_tick(v.first_tick), top - 3, 1, 3, kInk);
    const int band = BandHeight(trace.channels);
    std::size_t tick = 0;
    // `tick` only moves forward, so each column takes the ticks that start before its right edge
    // and that no earlier column took. A column with no tick of its own draws as silent.
    for (int x = 0; x < kPlotWidth; ++x) {
        const double until = seconds * (x + 1) / kPlotWidth;
        const std::size_t first = tick;
        while (tick < trace.ticks.size() && trace.ticks[tick].time_s < until) ++tick;
        for (int ch = 0; ch < trace.channels; ++ch) {
            int level = 0, sounding = 0, short_loop = 0, in_loop = 0;
            double pitch = 0;
            int pitched = 0;
            for (std::size_t t = first; t < tick; ++t) {
                const VoiceTick& v = trace.Voice(t, ch);
                if (!(v.flags & kSounding)) continue;
                ++sounding;
                level = std::max<int>(level, v.level);
                if (v.flags & kShortLoop) ++short_loop;
                if (v.flags & kInLoop) ++in_loop;
                if (v.pitch > 0) {
                    pitch += v.pitch;
                    ++pitched;
                }
            }
            const int y0 = top + ch * band;
            if (sounding == 0) {
                c.Box(kLeft + x, y0, 1, band - 1, Rgb{22, 22, 28});
                continue;
            }
            // Brightness comes from the loudest sounding tick in the column. Level 64 gives full
            // colour; level 1, the least a sounding tick can have, gives about 31 %.
            const double b = 0.3 + 0.7 * level / 64.0;
            // The hue of most of the column's sounding ticks.
            Rgb hue{40, 200, 90};
            // Orange wins when more than half of the sounding ticks are in a short loop, then blue
            // when more than half are in any loop; otherwise the column is green.
            if (short_loop * 2 > sounding) hue = Rgb{250, 120, 20};
            else if (in_loop * 2 > sounding) hue = Rgb{60, 120, 240};
            const Rgb colour{static_cast<std::uint8_t>(hue.r * b), static_cast<std::uint8_t>(hue.g * b), static_cast<std::uint8_t>(hue.b * b)};
            c.Box(kLeft + x, y0, 1, band - 1, colour);
            if (pitched > 0) {
                // The mean pitch maps 24..96 onto the band from bottom to top. Pitch 60 lands in
                // the middle, and pitches outside the range sit on the band's edge.
                const double p = std::clamp((pitch / pitched - kLowestPitch) / (kHighestPitch - kLowestPitch), 0.0, 1.0);
                c.Set(kLeft + x, y0 + static_cast<int>(std::lround((1 - p) * (band - 2))), Rgb{255, 255, 255});
            }
        }
    }
    // Hanging runs are drawn after the bands, so their red bars cover the level colours. Each bar
    // is a third of the band high, at least 2 px, and runs along the bottom of its channel's band.
    for (const HangingVoice& h : score.hanging) {
        const int x0 = x_of_tick(h.first_tick), x1 = x_of_tick(h.end_tick);
        const int mark = std::max(2, band / 3);
        c.Box(x0, top + h.channel * band + band - 1 - mark, std::max(1, x1 - x0), mark, Rgb{255, 30, 30});
    }
    for (int ch = 0; ch < trace.channels; ++ch) {
        const std::string label = std::to_string(ch + 1);
        c.Text(kLeft - 4 - Canvas::TextWidth(label), top + ch * band + (band - 1) / 2 - 2, label, kInk);
    }
    const int bottom = top + trace.channels * band;
    TimeAxis(c, bottom + 1, seconds, true);
    return bottom + 16;
}

int DrawLoudness(Canvas& c, int top, const Render& r, double seconds) {
    c.Text(kLeft, top, "LOUDNESS, RMS DBFS: GREY = RANGE OF 100 MS WINDOWS, YELLOW = 1 S WINDOWS, CYAN = THEIR 10TH AND 95TH PERCENTILE; RED LINE -40",
           kInk);
    top += 10;
    auto y_of = [&](double db) {
        // 0 dBFS maps to the top row and -60 to the bottom row; values outside that range are
        // pinned to the edges.
        const double v = std::clamp((db - kCurveFloorDb) / -kCurveFloorDb, 0.0, 1.0);
        return top + static_cast<int>(std::lround((1 - v) * (kLoudnessHeight - 1)));
    };
    for (int db = 0; db >= kCurveFloorDb; db -= 10) {
        c.Box(kLeft, y_of(db), kPlotWidth, 1, db == -40 ? Rgb{110, 30, 30} : kGrid);
        const std::string label = std::to_string(db);
        c.Text(kLeft - 4 - Canvas::TextWidth(label), y_of(db) - 2, label, kInk);
    }
    // The i-th fine value is drawn at its window centre, 0.1·i + 0.05 s; the i-th coarse value
    // runs from second i to second i+1.
    const std::vector<double> fine = LoudnessCurve(r, 0.1, 0.1, seconds);
    const std::vector<double> coarse = LoudnessCurve(r, 1.0, 1.0, seconds);
    auto x_of = [&](double t) { return kLeft + static_cast<int>(std::lround(t / seconds * (kPlotWidth - 1))); };
    // Songs over 120 s put several 100 ms windows in one column; a 300 s song, for example, has
    // 3000 windows over 1200 columns. The grey bar spans the loudest to the quietest of them, and
    // -1 marks a column with no window.
    std::vector<std::pair<int, int>> span(kPlotWidth, {-1, -1});  // highest and lowest y of each column
    for (std::size_t i = 0; i < fine.size(); ++i) {
        const int x = std::clamp(x_of(0.1 * static_cast<double>(i) + 0.05) - kLeft, 0, kPlotWidth - 1);
        auto& [high, low] = span[static_cast<std::size_t>(x)];
        const int y = y_of(fine[i]);
        // y grows downward, so the smallest y is the loudest window.
        high = high < 0 ? y : std::min(high, y);
        low = std::max(low, y);
    }
    for (int x = 0; x < kPlotWidth; ++x) {
        const auto [high, low] = span[static_cast<std::size_t>(x)];
        if (high >= 0) c.Box(kLeft + x, high, 1, low - high + 1, Rgb{110, 110, 125});
    }
    for (double p : {10.0, 95.0}) {
        const int y = y_of(Percentile(coarse, p));
        // Dashed line: 3 pixels on and 3 off, across the full width.
        for (int x = 0; x < kPlotWidth; x += 6) c.Box(kLeft + x, y, 3, 1, Rgb{60, 220, 230});
    }
    for (std::size_t i = 0; i < coarse.size(); ++i) {
        const int y = y_of(coarse[i]);
        c.Box(x_of(static_cast<double>(i)), y, std::max(1, x_of(static_cast<double>(i + 1)) - x_of(static_cast<double>(i))), 2, Rgb{250, 210, 40});
        // A vertical join from the previous second's level keeps the yellow curve continuous where
        // it steps.
        if (i > 0) {
            const int before = y_of(coarse[i - 1]);
            c.Box(x_of(static_cast<double>(i)), std::min(before, y), 1, std::abs(before - y) + 2, Rgb{250, 210, 40});
        }
    }
    TimeAxis(c, top + kLoudnessHeight + 1, seconds, true);
    return top + kLoudnessHeight + 16;
}

}  // namespace

bool WriteSongPicture(const std::string& path, const SongTrace& trace, const ScoreMeasures& score, const Render* render, const std::string& title,
                      std::string& error) {
    // At least 1 s, so the time mappings never divide by zero for an empty trace.
    const double seconds = std::max(1.0, trace.length_s);
    // Title (24), caption (10), channel bands, axis (16) and gap (8). Each render plot adds the
    // same caption, axis and gap around its own height.
    int height = 24 + 10 + trace.channels * BandHeight(trace.channels) + 16 + 8;
    if (render != nullptr) height += (10 + kSpectrumHeight + 16 + 8) + (10 + kLoudnessHeight + 16 + 8);
    Canvas c(kLeft + kPlotWidth + kRight, height, kBackground);
    c.Text(kLeft, 6, title + "  " + runner::MinutesSeconds(trace.length_s) + "  " + std::to_string(trace.channels) + " CH", Rgb{255, 255, 255}, 2);
    int y = 24;
    // Each draw call starts at the y the previous call returned, plus an 8-pixel gap.
    if (render != nullptr) y = DrawSpectrogram(c, y, *render) + 8;
    y = DrawChannels(c, y, trace, score, seconds) + 8;
    if (render != nullptr) DrawLoudness(c, y, *render, seconds);
    return c.WritePng(path, error);
}

}  // namespace songstats
