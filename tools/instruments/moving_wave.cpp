// Additive waves that move: an attack that starts louder and brighter and
// settles over a fraction of a second, then a long loop in which the pulse
// width, a low-pass cutoff and detuned voices change slowly. Every change in
// the loop turns a whole number of times per loop, so the loop is periodic by
// construction and needs no cross-fade.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/instruments/harmonics.h"
#include "tools/instruments/recipes.h"

namespace instruments {

bool WantsMovement(const Params& p) {
    for (const char* key : {"loop", "attack_len", "punch", "shine", "pwm", "sweep"})
        if (p.Has(key)) return true;
    return false;
}

namespace {

// 1 at u = 0 falling to exactly 0 at u = 1, fast at first like a struck or bowed start.
double Settle(double u, double k) {
    if (u >= 1) return 0;
    return (std::exp(-k * u) - std::exp(-k)) / (1 - std::exp(-k));
}

}  // namespace

Sample MakeMovingWave(RecipeInput& in) {
    auto& p = in.params;
    const int voices = std::max(1, static_cast<int>(p.Number("voices", 1, 1, 7)));
    const double breath = p.Number("breath", 0, 0, 4);
    const double fade_in = p.Number("attack", 0.003, 0, 2);
    const double bright = p.Number("bright", 0, 0, 2);
    const double attack_len = p.Number("attack_len", 0, 0, 3);
    const double punch = p.Number("punch", attack_len > 0 ? 2 : 1, 1, 16);
    const double shine = p.Number("shine", attack_len > 0 ? 1 : 0, 0, 8);
    const double pwm = p.Number("pwm", 0, 0, 0.45);
    const int pwm_turns = static_cast<int>(p.Number("pwm_rate", 1, 1, 32));
    const double sweep = p.Number("sweep", 0, 0, 8);
    const double cutoff = p.Number("cutoff", 2000, 50, 20000);
    const int sweep_turns = static_cast<int>(p.Number("sweep_rate", 1, 1, 32));
    const double duty = p.Number("duty", 0.5, 0.01, 0.99);
    const std::string shape = p.Word("shape", "saw");
    if (pwm > 0 && shape != "pulse" && shape != "square") throw std::invalid_argument("pwm= needs shape=pulse or shape=square");

    // The loop holds m cycles of middle C (m + d for the detuned voices),
    // rounded up to whole bytes: the lowest note never plays below its rate.
    const int m = std::max(1, static_cast<int>(std::lround(p.Number("loop", 0.4, 0.05, 4) * kMiddleC)));
    const std::size_t length = static_cast<std::size_t>(std::ceil(m * in.pitch.c2 / kMiddleC));
    const double c2 = kMiddleC * static_cast<double>(length) / m;
    const int count = HarmonicCount(in.pitch, c2);
    std::vector<double> w = ShapeWeights(p, count);
    if (pwm > 0) {
        // Pulse-width modulation: a saw minus the same saw shifted by the duty.
        w.assign(static_cast<std::size_t>(count), 0.0);
        for (int n = 1; n <= count; ++n) w[static_cast<std::size_t>(n - 1)] = 1.0 / n;
        Colour(p, w);
    }

    const std::size_t settle = static_cast<std::size_t>(std::ceil(std::max({fade_in, bright, attack_len}) * c2)) + 1;
    const std::size_t total = settle + length;
    Noise phases(in.seed);
    static constexpr int kOffsets[7] = {0, 1, -1, 2, -2, 3, -3};
    Signal x(total, 0.0);
    std::vector<double> gain(w.size());
    std::vector<double> envelope(total);
    std::vector<double> voice_phase(static_cast<std::size_t>(voices));
    for (double& v : voice_phase) v = voices > 1 ? kPi * phases.Uniform() : 0.0;
    for (std::size_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / c2;
        const double turn = 2 * kPi * static_cast<double>(i % length) / static_cast<double>(length);  // once per loop
        const double u = attack_len > 0 ? t / attack_len : 1;
        const double level = envelope[i] = (fade_in > 0 ? std::min(1.0, t / fade_in) : 1.0) * (1 + (punch - 1) * Settle(u, 4));
        const double glow = shine * Settle(u, 6);
        const double b = bright > 0 && t < bright ? (1 - t / bright) * (1 - t / bright) : 0;
        const double fc = cutoff * std::exp2(0.5 * sweep * std::sin(sweep_turns * turn));
        for (std::size_t n = 1; n <= w.size(); ++n) {
            double g = w[n - 1] * level * ((1 - b) + b * std::sqrt(static_cast<double>(n))) * (1 + glow * (std::sqrt(static_cast<double>(n)) - 1));
            if (sweep > 0) {
                const double r = static_cast<double>(n) * kMiddleC / fc;
                g /= std::sqrt(1 + r * r * r * r);
            }
            gain[n - 1] = g;
        }
        const double d = std::clamp(duty + pwm * std::sin(pwm_turns * turn), 0.02, 0.98);
        double v = 0;
        for (int k = 0; k < voices; ++k) {
            const double cycles = m + kOffsets[k % 7];
            const double theta = 2 * kPi * cycles * static_cast<double>(i % length) / static_cast<double>(length) + voice_phase[static_cast<std::size_t>(k)];
            for (std::size_t n = 1; n <= w.size(); ++n) {
                if (gain[n - 1] == 0) continue;
                const double nn = static_cast<double>(n);
                v += gain[n - 1] * (pwm > 0 ? std::sin(nn * theta) - std::sin(nn * (theta - 2 * kPi * d)) : std::sin(nn * theta));
            }
        }
        x[i] = v;
    }
    if (breath > 0) {
        Signal air = PeriodicNoise(length, in.seed + 1, c2, 600, std::min(in.pitch.top_hz, 0.45 * c2));
        double rms = 0;
        for (std::size_t i = settle; i < total; ++i) rms += x[i] * x[i];
        rms = std::sqrt(rms / static_cast<double>(length));
        for (std::size_t i = 0; i < total; ++i) x[i] += breath * 3 * rms * air[i % length] * envelope[i];
    }
    Sample s = FinishLoop(std::move(x), settle);
    s.c2 = static_cast<std::uint32_t>(std::lround(c2));
    return s;
}

}  // namespace instruments
