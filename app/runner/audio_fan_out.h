#pragma once
// One sound card's output to several listeners at once: a WAV recording
// and a video beside it, or beside the sound device.
#include <algorithm>
#include <vector>

#include "pc/audio_sink.h"

namespace runner {

class AudioFanOut : public pc::AudioSink {
public:
    void Add(pc::AudioSink* sink) {
        if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
    }
    void Remove(pc::AudioSink* sink) { sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end()); }
    bool Empty() const { return sinks_.empty(); }
    void Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) override {
        for (pc::AudioSink* sink : sinks_) sink->Write(rate_hz, channels, samples, frames);
    }

private:
    std::vector<pc::AudioSink*> sinks_;
};

}  // namespace runner
