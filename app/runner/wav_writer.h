#pragma once
// A 16-bit PCM WAV file. The header's sizes are brought up to date as the
// data grows and at Close, which the runner calls however the run ends.
#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/audio_sink.h"

namespace runner {

class WavWriter : public pc::AudioSink {
public:
    WavWriter() = default;
    ~WavWriter() override;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path);
    // The format of the file is that of the first block; later blocks at
    // another rate are written as they are (the SB changes rate only when the
    // program asks for another one).
    void Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) override;
    bool Close();
    std::uint64_t Frames() const { return frames_; }
    int Rate() const { return rate_hz_; }
    int Channels() const { return channels_; }

private:
    void WriteHeader();
    // Samples whose channel count differs from the file's, or a big-endian host.
    void WriteConverted(int channels, const std::int16_t* samples, std::size_t frames);
    std::FILE* file_ = nullptr;
    int rate_hz_ = 0;
    int channels_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t header_frames_ = 0;
};

}  // namespace runner
