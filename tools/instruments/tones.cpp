// Pitched sounds: additive waves (single cycles, chorused pads, breathy
// winds), plucked strings, two-operator FM, a filtered saw and just chords.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "tools/instruments/harmonics.h"
#include "tools/instruments/recipes.h"

namespace instruments {

Sample MakeWave(RecipeInput& in) {
    auto& p = in.params;
    if (WantsMovement(p)) return MakeMovingWave(in);
    const int voices = std::max(1, static_cast<int>(p.Number("voices", 1, 1, 7)));
    const double breath = p.Number("breath", 0);
    const double attack = p.Number("attack", 0.003, 0, 2);
    const double bright = p.Number("bright", 0, 0, 2);
    // The loop: one cycle for a plain wave; m cycles (about 1/beat s) when
    // voices beat against each other or breath noise must not buzz.
    // A plain wave loops a few cycles (at least 128 bytes), so that rounding
    // the loop to whole bytes moves the pitch plan by well under 1 %.
    int m = std::max(1, static_cast<int>(std::ceil(128.0 * kMiddleC / in.pitch.c2)));
    if (voices > 1 || breath > 0) m = std::max(8, static_cast<int>(std::lround(kMiddleC / p.Number("beat", 1.6, 0.2, 30))));
    // Rounded up: the lowest note never plays below the rate planned for it.
    const std::size_t length = static_cast<std::size_t>(std::ceil(m * in.pitch.c2 / kMiddleC));
    const double c2 = kMiddleC * static_cast<double>(length) / m;
    const int count = HarmonicCount(in.pitch, c2);
    const auto w = ShapeWeights(p, count);

    const std::size_t settle = static_cast<std::size_t>(std::ceil(std::max(attack, bright) * c2)) + 1;
    const std::size_t total = settle + length;
    Noise phases(in.seed);
    Signal steady(total, 0.0);
    static constexpr int kOffsets[7] = {0, 1, -1, 2, -2, 3, -3};
    for (int v = 0; v < voices; ++v)
        AddVoice(steady, length, m + kOffsets[v % 7], w, 1.0, phases, voices > 1);
    if (breath > 0) {
        Signal air = PeriodicNoise(length, in.seed + 1, c2, 600, std::min(in.pitch.top_hz, 0.45 * c2));
        double rms = 0;
        for (double v : steady) rms += v * v;
        rms = std::sqrt(rms / static_cast<double>(total));
        for (std::size_t i = 0; i < total; ++i) steady[i] += breath * 3 * rms * air[i % length];
    }
    Signal x(total);
    Signal sharp;
    if (bright > 0) {
        // A brighter attack: more upper harmonics for the first `bright` seconds.
        std::vector<double> wb(w.size());
        for (std::size_t n = 0; n < w.size(); ++n) wb[n] = w[n] * std::sqrt(static_cast<double>(n + 1));
        sharp.assign(total, 0.0);
        Noise again(in.seed);
        for (int v = 0; v < voices; ++v) AddVoice(sharp, length, m + kOffsets[v % 7], wb, 1.0, again, voices > 1);
    }
    for (std::size_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / c2;
        const double env = attack > 0 ? std::min(1.0, t / attack) : 1.0;
        double b = 0;
        if (bright > 0 && t < bright) b = (1 - t / bright) * (1 - t / bright);
        x[i] = env * ((1 - b) * steady[i] + (b > 0 ? b * sharp[i] : 0.0));
    }
    Sample s = FinishLoop(std::move(x), settle);
    s.c2 = static_cast<std::uint32_t>(std::lround(c2));
    return s;
}

Sample MakePluck(RecipeInput& in) {
    auto& p = in.params;
    // A delay line of N samples sounds at rate / (N + 1/2) with the two-point average.
    const std::size_t n = std::max<std::size_t>(4, static_cast<std::size_t>(std::ceil(in.pitch.c2 / kMiddleC - 0.5)));
    const double c2 = kMiddleC * (static_cast<double>(n) + 0.5);
    const double gain = p.Number("gain", 0.996), brightness = p.Number("bright", 0.6);
    const double body = p.Number("body", 0);
    Noise noise(in.seed);
    Signal x(static_cast<std::size_t>(p.Number("len", 1.2, 0.01, 8) * c2));
    double lp = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (i < n) {
            lp += brightness * (noise.Uniform() - lp);
            x[i] = lp;
        } else {
            x[i] = gain * 0.5 * (x[i - n] + x[i - n - (i > n ? 1 : 0)]);
        }
    }
    // An optional sine body under the string, for plucked basses.
    if (body > 0)
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = static_cast<double>(i) / c2;
            x[i] += body * std::sin(2 * kPi * kMiddleC * t) * std::exp(-t / 0.5);
        }
    const double attack = 0.001 * c2;
    for (std::size_t i = 0; i < x.size() && static_cast<double>(i) < attack; ++i) x[i] *= static_cast<double>(i) / attack;
    BandLimit(x, c2, in.pitch.top_hz);
    Sample s = FinishOneShot(std::move(x), c2);
    s.c2 = static_cast<std::uint32_t>(std::lround(c2));
    return s;
}

Sample MakeFm(RecipeInput& in) {
    auto& p = in.params;
    const double c2 = in.pitch.c2;
    const double ratio = p.Number("ratio", 3.5), i0 = p.Number("index", 4), i1 = p.Number("index_end", 0.5);
    const double itau = p.Number("itau", 0.4), tau = p.Number("tau", 1.0);
    const double attack = p.Number("attack", 0.002);
    const double second = p.Number("partial2", 0);  // an extra sine partial (ratio `partial2_ratio`)
    const double second_ratio = p.Number("partial2_ratio", 2.76);
    Signal x(static_cast<std::size_t>(p.Number("len", 2.0, 0.01, 8) * c2));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / c2;
        const double index = i1 + (i0 - i1) * std::exp(-t / itau);
        const double w = 2 * kPi * kMiddleC * t;
        double v = std::sin(w + index * std::sin(ratio * w));
        v += second * std::sin(second_ratio * w) * std::exp(-t / (tau * 0.4));
        x[i] = v * std::exp(-t / tau) * std::min(1.0, t / attack);
    }
    BandLimit(x, c2, in.pitch.top_hz);
    Sample s = FinishOneShot(std::move(x), c2);
    s.c2 = static_cast<std::uint32_t>(std::lround(c2));
    return s;
}

Sample MakeAcid(RecipeInput& in) {
    auto& p = in.params;
    const double c2 = in.pitch.c2;
    const double f0 = p.Number("cutoff", 2500), f1 = p.Number("cutoff_end", 250), ctau = p.Number("ctau", 0.12);
    const double res = std::clamp(p.Number("res", 0.8), 0.0, 0.97), tau = p.Number("tau", 0.6);
    const double drive = p.Number("drive", 2);
    const int count = HarmonicCount(in.pitch, c2);
    // Chamberlin state-variable filter over a band-limited saw.
    double low = 0, band = 0;
    Signal x(static_cast<std::size_t>(p.Number("len", 0.5, 0.01, 8) * c2));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / c2;
        double saw = 0;
        for (int n = 1; n <= count; ++n) saw += std::sin(2 * kPi * n * kMiddleC * t) / n;
        const double fc = f1 + (f0 - f1) * std::exp(-t / ctau);
        const double f = 2 * std::sin(kPi * std::min(fc, c2 / 6) / c2);
        const double q = 2 * (1 - res);
        low += f * band;
        const double high = saw - low - q * band;
        band += f * high;
        x[i] = SoftClip(0.6 * low, drive) * std::exp(-t / tau) * std::min(1.0, t / 0.002);
    }
    BandLimit(x, c2, in.pitch.top_hz);
    Sample s = FinishOneShot(std::move(x), c2);
    s.c2 = static_cast<std::uint32_t>(std::lround(c2));
    return s;
}

Sample MakeChord(RecipeInput& in) {
    auto& p = in.params;
    // Just ratios: the whole chord repeats after `root` cycles of its root.
    const std::string type = p.Word("type", "major");
    std::vector<int> parts;
    if (type == "major") parts = {4, 5, 6, 8};
    else if (type == "minor") parts = {10, 12, 15, 20};
    else if (type == "sus2") parts = {8, 9, 12, 16};
    else if (type == "sus4") parts = {6, 8, 9, 12};
    else if (type == "fifth") parts = {2, 3, 4};
    else if (type == "min7") parts = {10, 12, 15, 18};
    else if (type == "maj7") parts = {8, 10, 12, 15};
    else parts = {};
    if (parts.empty()) return {};
    const int root = parts.front();
    const std::size_t length = static_cast<std::size_t>(std::ceil(root * in.pitch.c2 / kMiddleC));
    const double c2 = kMiddleC * static_cast<double>(length) / root;
    // Each chord tone is a wave whose top harmonic stays under the band limit.
    const double attack = p.Number("attack", 0.005, 0, 2);
    const std::size_t settle = static_cast<std::size_t>(std::ceil(attack * c2)) + 1;
    Signal x(settle + length, 0.0);
    Noise phases(in.seed);
    for (int part : parts) {
        const double hz = kMiddleC * part / root;
        const int count = std::max(1, static_cast<int>(std::min(in.pitch.top_hz, 0.45 * c2) / hz));
        const auto w = ShapeWeights(p, count);
        AddVoice(x, length, part, w, 1.0, phases, true);
    }
    for (std::size_t i = 0; i < x.size(); ++i) x[i] *= std::min(1.0, static_cast<double>(i) / (attack * c2));
    Sample s = FinishLoop(std::move(x), settle);
    s.c2 = static_cast<std::uint32_t>(std::lround(c2));
    return s;
}

}  // namespace instruments
