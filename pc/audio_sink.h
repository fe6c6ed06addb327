#pragma once
// Where a sound card's output goes: the runner's WAV writer or the SDL
// audio queue. Samples are signed 16-bit, interleaved when stereo, at the
// card's own output rate (which the card may change between calls).
#include <cstddef>
#include <cstdint>

namespace pc {

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) = 0;
};

}  // namespace pc
