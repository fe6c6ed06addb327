/*
 * Holds the shared signal steps: a seeded 64-bit mixer for repeatable noise, second-order filters
 * built from rate, cutoff and q, whole-signal filter passes, and the steps that turn doubles into
 * unsigned 8-bit bytes centred on 128. Each Biquad carries its own history, so it must see one
 * signal's samples in order. Both Finish functions scrub non-finite values, scale the peak to 1
 * and quantise. QuantiseDithered is the seeded, dithered path to bytes.
 */
#include "tools/instruments/dsp.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <samplerate.h>

namespace instruments {

std::uint64_t Noise::Bits() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top 53 bits over 2^52 give 0 to just under 2, so the result runs from -1 (top bits all 0) to
// just under 1.
double Noise::Uniform() { return static_cast<double>(Bits() >> 11) / 4503599627370496.0 - 1.0; }

namespace {

struct Coefficients {
    double w, cw, alpha;
};

Coefficients Prepare(double rate, double hz, double q) {
    // Keeps w below pi: at rate 22050, hz 5000 gives w ≈ 1.425, and any hz above 10804.5 is
    // treated as 10804.5.
    const double w = 2 * kPi * std::min(hz, 0.49 * rate) / rate;
    return {w, std::cos(w), std::sin(w) / (2 * q)};
}

}  // namespace

Biquad Biquad::LowPass(double rate, double hz, double q) {
    const auto c = Prepare(rate, hz, q);
    Biquad f;
    const double a0 = 1 + c.alpha;
    f.b0_ = (1 - c.cw) / 2 / a0;
    f.b1_ = (1 - c.cw) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2 * c.cw / a0;
    f.a2_ = (1 - c.alpha) / a0;
    return f;
}

Biquad Biquad::HighPass(double rate, double hz, double q) {
    const auto c = Prepare(rate, hz, q);
    Biquad f;
    const double a0 = 1 + c.alpha;
    f.b0_ = (1 + c.cw) / 2 / a0;
    f.b1_ = -(1 + c.cw) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2 * c.cw / a0;
    f.a2_ = (1 - c.alpha) / a0;
    return f;
}

Biquad Biquad::BandPass(double rate, double hz, double q) {
    const auto c = Prepare(rate, hz, q);
    Biquad f;
    const double a0 = 1 + c.alpha;
    f.b0_ = c.alpha / a0;
    f.b1_ = 0;
    f.b2_ = -c.alpha / a0;
    f.a1_ = -2 * c.cw / a0;
    f.a2_ = (1 - c.alpha) / a0;
    return f;
}

double Biquad::Run(double x) {
    // History shifts only after y is formed, so each call consumes exactly one sample in order.
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

void BandLimit(Signal& x, double rate, double hz) {
    // At rate 22050 the limit is 9922.5, so a 10000 Hz cutoff leaves x untouched.
    if (hz >= 0.45 * rate) return;
    for (int pass = 0; pass < 2; ++pass) {
        // A fresh filter each pass: two second-order stages in series give the steeper slope, and
        // the second pass starts from silent state.
        Biquad f = Biquad::LowPass(rate, hz);
        for (double& v : x) v = f.Run(v);
    }
}

void HighPass(Signal& x, double rate, double hz) {
    Biquad f = Biquad::HighPass(rate, hz);
    for (double& v : x) v = f.Run(v);
}

Signal PeriodicNoise(std::size_t length, std::uint64_t seed, double rate, double low_hz, double high_hz) {
    Noise noise(seed);
    Signal white(length);
    for (double& v : white) v = noise.Uniform();
    // Run the filters over three turns of the loop and keep the last: the
    // filters' state has settled, so the result wraps without a seam.
    Biquad hp = Biquad::HighPass(rate, low_hz);
    Biquad lp1 = Biquad::LowPass(rate, high_hz);
    Biquad lp2 = Biquad::LowPass(rate, high_hz);
    Signal out(length);
    for (int turn = 0; turn < 3; ++turn)
        for (std::size_t i = 0; i < length; ++i) out[i] = lp2.Run(lp1.Run(hp.Run(white[i])));
    return out;
}

namespace {

std::uint8_t Quantise(double v) {
    // 1.0 gives 255, -1.0 gives 1 and 0 gives 128; the clamp keeps byte 0 out even for values
    // below -1.
    const long q = std::lround(127.0 * v) + 128;
    return static_cast<std::uint8_t>(std::clamp(q, 1L, 255L));
}

void Normalise(Signal& x) {
    double peak = 0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    if (peak > 0)
        for (double& v : x) v /= peak;
}

}  // namespace

namespace {

// Settings such as a decay time of 0 can make a recipe divide by zero; such
// samples come out silent rather than as undefined bytes.
void Sanitise(Signal& x) {
    for (double& v : x)
        if (!std::isfinite(v)) v = 0;
}

}  // namespace

Sample FinishOneShot(Signal x, double rate) {
    Sanitise(x);
    HighPass(x, rate, 20);
    Sanitise(x);
    const std::size_t fade = std::min(x.size(), static_cast<std::size_t>(0.008 * rate));
    // The last sample is scaled by 0 and the one fade samples from the end by (fade-1)/fade; at
    // rate 22050, fade is 176.
    for (std::size_t i = 0; i < fade; ++i) x[x.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
    Normalise(x);
    Sample s;
    s.data.reserve(x.size() + 160);
    for (double v : x) s.data.push_back(Quantise(v));
    s.data.insert(s.data.end(), 160, 128);
    return s;
}

Sample FinishLoop(Signal x, std::size_t loop_start) {
    Sanitise(x);
    if (x.size() < 2) x.assign(2, 0.0);
    // Leaves at least one sample of attack and one of loop: with size 1000, loop_start 0 becomes 1
    // and 5000 becomes 999.
    loop_start = std::clamp<std::size_t>(loop_start, 1, x.size() - 1);
    double mean = 0;
    for (std::size_t i = loop_start; i < x.size(); ++i) mean += x[i];
    mean /= static_cast<double>(x.size() - loop_start);
    for (double& v : x) v -= mean;
    Normalise(x);
    Sample s;
    for (double v : x) s.data.push_back(Quantise(v));
    s.loop = true;
    s.loop_start = static_cast<std::uint32_t>(loop_start);
    s.loop_end = static_cast<std::uint32_t>(x.size());
    return s;
}

double SoftClip(double x, double drive) { return std::tanh(drive * x) / std::tanh(drive); }

Signal Resample(const std::vector<float>& in, double ratio) {
    if (in.empty()) return {};
    // 1000 input frames at ratio 0.5 get a 516-frame buffer; only the frames the converter reports
    // as generated are returned.
    std::vector<float> out(static_cast<std::size_t>(std::ceil(static_cast<double>(in.size()) * ratio)) + 16);
    SRC_DATA job{};
    job.data_in = in.data();
    job.input_frames = static_cast<long>(in.size());
    job.data_out = out.data();
    job.output_frames = static_cast<long>(out.size());
    job.src_ratio = ratio;
    if (const int failed = src_simple(&job, SRC_SINC_BEST_QUALITY, 1))
        throw std::runtime_error(std::string("resampling failed: ") + src_strerror(failed));
    return Signal(out.begin(), out.begin() + job.output_frames_gen);
}

std::vector<std::uint8_t> QuantiseDithered(const Signal& x, std::uint64_t seed) {
    Noise noise(seed);
    std::vector<std::uint8_t> bytes(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Half the sum of two uniforms is triangular on -1..1, so the dither moves a value at most
        // one step either way.
        const double dither = 0.5 * (noise.Uniform() + noise.Uniform());
        // Other values map as in Quantise plus dither: 0.5 with dither 0.3 gives lround(63.8) +
        // 128 = 192.
        const long q = x[i] == 0 ? 128 : std::lround(127.0 * x[i] + dither) + 128;
        bytes[i] = static_cast<std::uint8_t>(std::clamp(q, 1L, 255L));
    }
    return bytes;
}

}  // namespace instruments
