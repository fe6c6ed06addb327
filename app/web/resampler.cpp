#include "app/web/resampler.h"

#include <cmath>

namespace web_front {

void Resampler::Configure(int input_rate, int output_rate) {
    if (input_rate == input_rate_ && output_rate == output_rate_) return;
    input_rate_ = input_rate;
    output_rate_ = output_rate;
    step_ = output_rate > 0 ? static_cast<double>(input_rate) / output_rate : 1;
    // The first output frame falls on the first input frame.
    position_ = 3;
    buffer_.assign(6, 0.0f);
}

void Resampler::Process(const std::int16_t* samples, int channels, std::size_t frames, std::vector<float>& out) {
    if (frames == 0 || input_rate_ <= 0 || output_rate_ <= 0 || (channels != 1 && channels != 2)) return;
    constexpr float kScale = 1.0f / 32768;
    buffer_.resize(6 + frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        const float left = samples[f * static_cast<std::size_t>(channels)] * kScale;
        buffer_[6 + f * 2] = left;
        buffer_[6 + f * 2 + 1] = channels == 2 ? samples[f * 2 + 1] * kScale : left;
    }
    const std::size_t total = 3 + frames;
    // Each output frame lies between buffer frames i and i + 1 and needs
    // i - 1 and i + 2 as well.
    while (true) {
        const auto i = static_cast<std::size_t>(position_);
        if (i + 2 >= total) break;
        const float f = static_cast<float>(position_ - static_cast<double>(i));
        for (std::size_t c = 0; c < 2; ++c) {
            const float xm1 = buffer_[(i - 1) * 2 + c];
            const float x0 = buffer_[i * 2 + c];
            const float x1 = buffer_[(i + 1) * 2 + c];
            const float x2 = buffer_[(i + 2) * 2 + c];
            const float c1 = 0.5f * (x1 - xm1);
            const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
            const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
            out.push_back(((c3 * f + c2) * f + c1) * f + x0);
        }
        position_ += step_;
    }
    // Keep the last three frames as the next block's history.
    for (std::size_t k = 0; k < 6; ++k) buffer_[k] = buffer_[(total - 3) * 2 + k];
    position_ -= static_cast<double>(frames);
    buffer_.resize(6);
}

}  // namespace web_front
