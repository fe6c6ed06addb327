#pragma once
// Building blocks of the instrument maker: a fixed noise source, filters, and
// the last steps that turn a floating-point signal into 8-bit sample bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace instruments {

inline constexpr double kPi = 3.14159265358979323846;
// Every pitched sample holds middle C at its own rate: note C-4 plays it as stored.
inline constexpr double kMiddleC = 261.6255653005986;

// splitmix64: the same numbers on every machine and library version.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Bits();
    double Uniform();  // -1 .. 1
private:
    std::uint64_t state_;
};

// Second-order filter (the usual cookbook shapes).
class Biquad {
public:
    static Biquad LowPass(double rate, double hz, double q = 0.7071);
    static Biquad HighPass(double rate, double hz, double q = 0.7071);
    static Biquad BandPass(double rate, double hz, double q);
    double Run(double x);

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

using Signal = std::vector<double>;

// Low-pass at `hz` with a steep slope; nothing is done when hz is near Nyquist.
void BandLimit(Signal& x, double rate, double hz);
void HighPass(Signal& x, double rate, double hz);
// Noise of `length` samples that repeats seamlessly, filtered within the band.
Signal PeriodicNoise(std::size_t length, std::uint64_t seed, double rate, double low_hz, double high_hz);

// A finished 8-bit sample: 128 is silence.
struct Sample {
    std::vector<std::uint8_t> data;
    bool loop = false;
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;
    std::uint32_t c2 = 8363;
    std::string source;  // for sampled sounds: preset, sample, root key and tuning
};

// One-shot: DC removed, faded over its last 8 ms, peak at full scale, then 160
// bytes of silence (the GUS ramps down over the last 128, the SB stops dead).
Sample FinishOneShot(Signal x, double rate);
// Looped: x[loop_start..end) repeats, and x is periodic around the seam
// (x[loop_start-1] equals x[end-1]); the loop's mean is taken off all of x.
Sample FinishLoop(Signal x, std::size_t loop_start);

double SoftClip(double x, double drive);

// Resampled by `ratio` (output rate / input rate) with the best sinc
// converter, which also low-passes below the new Nyquist when it downsamples.
Signal Resample(const std::vector<float>& in, double ratio);
// Bytes for x (peak 1 = full scale) with TPDF dither of +-1 step from a fixed
// seed, so the same signal gives the same bytes; exact zeros stay 128.
std::vector<std::uint8_t> QuantiseDithered(const Signal& x, std::uint64_t seed);

}  // namespace instruments
