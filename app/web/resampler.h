#pragma once
// The card's output to the rate of the browser's audio: cubic (Hermite)
// interpolation between the card's samples, stereo out. The cards' rates
// (the SB's DSP rate, the GUS's voice-count rate) lie below the usual 44.1
// or 48 kHz output, so this only ever fills in between samples and needs
// no low-pass of its own; the card's own output stage has done that.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace web_front {

class Resampler {
public:
    // A new input or output rate starts afresh from silence.
    void Configure(int input_rate, int output_rate);
    int InputRate() const { return input_rate_; }
    // Appends the output frames for `frames` input frames (mono or
    // stereo, 16-bit) to `out` as interleaved stereo floats in -1..1.
    void Process(const std::int16_t* samples, int channels, std::size_t frames, std::vector<float>& out);

private:
    int input_rate_ = 0;
    int output_rate_ = 0;
    double step_ = 1;      // input frames per output frame
    double position_ = 3;  // of the next output frame, in frames of `buffer_`
    // The last three input frames of the previous block, then the block.
    std::vector<float> buffer_ = std::vector<float>(6, 0.0f);
};

}  // namespace web_front
