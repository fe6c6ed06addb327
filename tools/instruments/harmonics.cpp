/*
 * Builds the harmonic weights the additive recipes sum. A named shape or an explicit comma list
 * fills the weights, then Colour scales them by tilt and formant bumps. HarmonicCount sizes the
 * list from the band limit, and AddVoice adds the sines into a signal that repeats every `length`
 * samples. Every Params read here marks its key as used.
 */
#include "tools/instruments/harmonics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace instruments {

// Harmonic weights of the named shapes (index 0 = fundamental).
std::vector<double> ShapeWeights(Params& p, int count) {
    const std::string shape = p.Word("shape", "saw");
    const std::string list = p.Word("harmonics", "");
    const double duty = p.Number("duty", 0.5);
    std::vector<double> w(static_cast<std::size_t>(std::max(count, 1)), 0.0);
    if (!list.empty()) {
        std::stringstream in(list);
        std::string item;
        // Items past w's size are dropped and missing ones stay 0; shape is then ignored, though
        // still read.
        for (std::size_t n = 0; std::getline(in, item, ',') && n < w.size(); ++n) w[n] = std::atof(item.c_str());
    } else {
        // Pulse with duty 0.5 gives 1, 0, 1/3, … like square; an unknown shape falls to saw.
        for (int n = 1; n <= count; ++n) {
            double a = 0;
            if (shape == "sine") a = n == 1 ? 1 : 0;
            else if (shape == "square") a = (n % 2) ? 1.0 / n : 0;
            else if (shape == "pulse") a = std::fabs(std::sin(kPi * n * duty)) / n;
            else if (shape == "tri") a = (n % 2) ? 1.0 / (n * n) : 0;
            else if (shape == "round") a = n == 1 ? 1 : n == 2 ? 0.25 : n == 3 ? 0.1 : 0;
            else if (shape == "organ") a = n == 1 ? 1 : n == 2 ? 0.8 : n == 3 ? 0.6 : n == 4 ? 0.45 : n == 6 ? 0.3 : n == 8 ? 0.25 : 0;
            else a = 1.0 / n;  // saw
            w[static_cast<std::size_t>(n - 1)] = a;
        }
    }
    Colour(p, w);
    return w;
}

void Colour(Params& p, std::vector<double>& w) {
    const double tilt = p.Number("tilt", 0);
    const int count = static_cast<int>(w.size());
    for (int n = 1; n <= count; ++n) w[static_cast<std::size_t>(n - 1)] *= std::pow(n, -tilt);
    // Formants: resonant bumps in the spectrum (voice, cello body).
    for (const char* key : {"formant", "formant2"}) {
        const double f = p.Number(key, 0);
        if (f <= 0) continue;
        const double width = p.Number("fwidth", 250), gain = p.Number("fgain", 3);
        for (int n = 1; n <= count; ++n) {
            // With formant=800, harmonic 3 sits at 784.9 Hz, so d ≈ -0.06 and its weight grows
            // about 3.99 times; both formants share fwidth and fgain.
            const double d = (n * kMiddleC - f) / width;
            w[static_cast<std::size_t>(n - 1)] *= 1 + gain * std::exp(-d * d);
        }
    }
}

int HarmonicCount(const PitchPlan& plan, double c2) {
    // With top_hz 9500 at c2 16000, the limit is min(9500, 7200) = 7200, giving 27 harmonics.
    const double limit = std::min(plan.top_hz, 0.45 * c2);
    return std::max(1, static_cast<int>(limit / kMiddleC));
}

// Sum of harmonics for a voice making `cycles` turns in `length` samples.
void AddVoice(Signal& out, std::size_t length, double cycles, const std::vector<double>& w, double gain, Noise& phases, bool random_phase) {
    for (std::size_t n = 1; n <= w.size(); ++n) {
        const double a = w[n - 1] * gain;
        // A phase is drawn even for zero weights, so each harmonic's phase depends only on its
        // index.
        const double phi = random_phase ? kPi * phases.Uniform() : 0.0;
        if (a == 0) continue;
        const double step = 2 * kPi * static_cast<double>(n) * cycles / static_cast<double>(length);
        // i % length makes out repeat every length samples, even when out is longer.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] += a * std::sin(step * static_cast<double>(i % length) + phi);
    }
}

}  // namespace instruments
