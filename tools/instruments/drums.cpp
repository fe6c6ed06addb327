// Drums and noises: sine sweeps, filtered noise and metallic square clusters.
#include <algorithm>
#include <cmath>

#include "tools/instruments/recipes.h"

namespace instruments {

namespace {

// Lengths under a millisecond are raised to one; at 22050 Hz that still gives 22 samples.
std::size_t Samples(double seconds, double rate) { return static_cast<std::size_t>(std::max(0.001, seconds) * rate); }

// A pitch-swept sine with a short noise click: the body of kicks and toms.
Signal SweptBody(RecipeInput& in, double f0, double f1, double pitch_tau, double tau, double click, double len) {
    const double rate = in.pitch.c2;
    Noise noise(in.seed);
    Signal x(Samples(len, rate));
    double phase = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // The frequency falls from f0 toward f1 with time constant pitch_tau. Accumulating phase
        // keeps the wave continuous while f changes.
        const double f = f1 + (f0 - f1) * std::exp(-t / pitch_tau);
        phase += 2 * kPi * f / rate;
        double v = std::sin(phase) * std::exp(-t / tau);
        // The click lasts 2 ms and fades linearly to zero.
        if (t < 0.002) v += click * noise.Uniform() * (1 - t / 0.002);
        x[i] = v;
    }
    return x;
}

// Six detuned squares: the ring of a metal cymbal or hat.
double MetalCluster(double t) {
    static constexpr double kRatios[6] = {1.0, 1.34, 1.52, 1.66, 1.98, 2.3};
    double v = 0;
    // fmod(t * 340 * r * 2, 2) < 1 is a square wave at 340 * r Hz, from 340 to 782 Hz here.
    // Dividing by six keeps the sum within -1..1.
    for (double r : kRatios) v += std::fmod(t * 340.0 * r * 2.0, 2.0) < 1.0 ? 1.0 : -1.0;
    return v / 6.0;
}

Sample Finish(Signal x, RecipeInput& in) {
    // Band-limiting comes before FinishOneShot, and the rate is rounded to a whole number
    // afterwards.
    BandLimit(x, in.pitch.c2, in.pitch.top_hz);
    Sample s = FinishOneShot(std::move(x), in.pitch.c2);
    s.c2 = static_cast<std::uint32_t>(std::lround(in.pitch.c2));
    return s;
}

}  // namespace

Sample MakeKick(RecipeInput& in) {
    auto& p = in.params;
    Signal x = SweptBody(in, p.Number("f0", 160), p.Number("f1", 50), p.Number("ptau", 0.03), p.Number("tau", 0.12),
                         p.Number("click", 0.25), p.Number("len", 0.35, 0.01, 8));
    const double drive = p.Number("drive", 2);
    for (double& v : x) v = SoftClip(v, drive);
    return Finish(std::move(x), in);
}

Sample MakeTom(RecipeInput& in) {
    auto& p = in.params;
    const double f1 = p.Number("f1", 120);
    // f0 defaults to 1.5 * f1, so the default tom sweeps from 180 Hz down to 120 Hz.
    Signal x = SweptBody(in, p.Number("f0", 1.5 * f1), f1, p.Number("ptau", 0.04), p.Number("tau", 0.15),
                         p.Number("click", 0.1), p.Number("len", 0.35, 0.01, 8));
    const double drive = p.Number("drive", 1.5);
    for (double& v : x) v = SoftClip(v, drive);
    return Finish(std::move(x), in);
}

Sample MakeSnare(RecipeInput& in) {
    auto& p = in.params;
    const double rate = in.pitch.c2;
    const double b1 = p.Number("body1", 190), b2 = p.Number("body2", 330);
    const double btau = p.Number("btau", 0.05), ntau = p.Number("ntau", 0.12);
    const double share = p.Number("noise", 0.67), attack = p.Number("attack", 0.0005);
    const double drive = p.Number("drive", 1.5);
    Noise noise(in.seed);
    Biquad hp = Biquad::HighPass(rate, p.Number("hp", 1500));
    Signal x(Samples(p.Number("len", 0.3, 0.01, 8), rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Dividing by 1.6, the sum of the two amplitudes, keeps the body within -1..1.
        const double body = (std::sin(2 * kPi * b1 * t) + 0.6 * std::sin(2 * kPi * b2 * t)) / 1.6 * std::exp(-t / btau);
        const double hiss = hp.Run(noise.Uniform()) * std::exp(-t / ntau);
        // A linear rise over `attack` seconds (0.5 ms by default) starts the hit from silence.
        const double rise = std::min(1.0, t / attack);
        // `share` splits the mix between body and high-passed hiss, and the hiss is boosted by 1.5
        // before the soft clip.
        x[i] = SoftClip(rise * ((1 - share) * body + share * 1.5 * hiss), drive);
    }
    return Finish(std::move(x), in);
}

Sample MakeClap(RecipeInput& in) {
    auto& p = in.params;
    const double rate = in.pitch.c2;
    const double tau = p.Number("tau", 0.08), gap = p.Number("gap", 0.011);
    Noise noise(in.seed);
    Biquad bp = Biquad::BandPass(rate, p.Number("centre", 1500), p.Number("q", 0.9));
    Signal x(Samples(p.Number("len", 0.2, 0.01, 8), rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double env;
        // fmod restarts a 3 ms decay every `gap` seconds, giving three bursts (33 ms by default).
        // After that, one tail decays with tau from 3 * gap.
        if (t < 3 * gap) {
            const double local = std::fmod(t, gap);
            env = std::exp(-local / 0.003);
        } else {
            env = std::exp(-(t - 3 * gap) / tau);
        }
        x[i] = bp.Run(noise.Uniform()) * env;
    }
    return Finish(std::move(x), in);
}

Sample MakeHat(RecipeInput& in) {
    auto& p = in.params;
    const double rate = in.pitch.c2;
    const double tau = p.Number("tau", 0.02), metal = p.Number("metal", 0.5);
    Noise noise(in.seed);
    Signal x(Samples(p.Number("len", 0.08, 0.01, 8), rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        x[i] = (metal * MetalCluster(t) + (1 - metal) * noise.Uniform()) * std::exp(-t / tau);
    }
    // Both passes read the same `low` cutoff and run in series.
    HighPass(x, rate, p.Number("low", 6000));
    HighPass(x, rate, p.Number("low", 6000));
    return Finish(std::move(x), in);
}

Sample MakeRim(RecipeInput& in) {
    auto& p = in.params;
    const double rate = in.pitch.c2;
    const double f = p.Number("freq", 1700), tau = p.Number("tau", 0.01);
    Noise noise(in.seed);
    Signal x(Samples(p.Number("len", 0.06, 0.01, 8), rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Partials at f and 0.47 f decay with tau, and a noise tick decays with a 3 ms time
        // constant.
        x[i] = (std::sin(2 * kPi * f * t) + 0.5 * std::sin(2 * kPi * 0.47 * f * t)) * std::exp(-t / tau) +
               0.4 * noise.Uniform() * std::exp(-t / 0.003);
    }
    return Finish(std::move(x), in);
}

Sample MakeShaker(RecipeInput& in) {
    auto& p = in.params;
    const double rate = in.pitch.c2;
    const double attack = p.Number("attack", 0.015), tau = p.Number("tau", 0.04);
    Noise noise(in.seed);
    Biquad bp = Biquad::BandPass(rate, p.Number("centre", 6500), p.Number("q", 1.2));
    Signal x(Samples(p.Number("len", 0.12, 0.01, 8), rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // The envelope rises linearly to 1 at `attack` and decays from there, so it has no jump.
        const double env = t < attack ? t / attack : std::exp(-(t - attack) / tau);
        x[i] = bp.Run(noise.Uniform()) * env;
    }
    return Finish(std::move(x), in);
}

Sample MakeCrash(RecipeInput& in) {
    auto& p = in.params;
    const double rate = in.pitch.c2;
    const double tau = p.Number("tau", 0.6), metal = p.Number("metal", 0.4);
    Noise noise(in.seed);
    Signal x(Samples(p.Number("len", 1.5, 0.01, 8), rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Scaling time by 1.7 moves the cluster to 578..1329 Hz.
        x[i] = (metal * MetalCluster(t * 1.7) + (1 - metal) * noise.Uniform()) * std::exp(-t / tau);
    }
    HighPass(x, rate, p.Number("low", 3000));
    return Finish(std::move(x), in);
}

Sample MakeNoiseLoop(RecipeInput& in) {
    auto& p = in.params;
    const double rate = in.pitch.c2;
    const std::size_t length = Samples(p.Number("loopsec", 0.4, 0.05, 4), rate);
    // The upper band edge never exceeds pitch.top_hz.
    Signal loop = PeriodicNoise(length, in.seed, rate, p.Number("low", 200), std::min(p.Number("high", 8000), in.pitch.top_hz));
    // Water: falling sine chirps placed around the loop's circle.
    const int bubbles = static_cast<int>(p.Number("bubbles", 0, 0, 200));
    const double level = p.Number("bubble_level", 1.5);
    Noise where(in.seed ^ 0x5bd1e995ull);
    // Bubbles scale with the loop's RMS, so bubble_level is relative to the noise's loudness.
    double rms = 0;
    for (double v : loop) rms += v * v;
    rms = std::sqrt(rms / static_cast<double>(length));
    for (int b = 0; b < bubbles; ++b) {
        const std::size_t at = static_cast<std::size_t>(where.Bits() % length);
        // (u + 1) / 2 maps a value u in -1..1 onto 0..1, giving 600..1500 Hz.
        const double f0 = 600 + 900 * (where.Uniform() + 1) / 2;
        const std::size_t dur = static_cast<std::size_t>(0.04 * rate);
        double phase = 0;
        for (std::size_t k = 0; k < dur; ++k) {
            const double t = static_cast<double>(k) / rate;
            // The phase step grows with t, so each 40 ms chirp ends 32% above f0 (1 + 8 * 0.04).
            phase += 2 * kPi * f0 * (1 + 8 * t) / rate;
            // Indices wrap modulo length, so a bubble near the end continues at the start. The
            // half-sine window fades each bubble in and out.
            loop[(at + k) % length] += level * rms * std::sin(phase) * std::sin(kPi * static_cast<double>(k) / static_cast<double>(dur));
        }
    }
    // A short copy of the loop's end before it makes the seam seamless on both cards.
    const std::size_t lead = std::min<std::size_t>(length, 64);
    // For example, a 0.4 s loop at 22050 Hz has 8820 samples. x takes its last 64 samples and then
    // all 8820, 8884 in all, and FinishLoop gets lead = 64.
    Signal x(loop.end() - static_cast<std::ptrdiff_t>(lead), loop.end());
    x.insert(x.end(), loop.begin(), loop.end());
    Sample s = FinishLoop(std::move(x), lead);
    s.c2 = static_cast<std::uint32_t>(std::lround(rate));
    return s;
}

}  // namespace instruments
