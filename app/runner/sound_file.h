#pragma once
// The sound card's output as a sound file: 16-bit PCM WAV, FLAC or Ogg
// Vorbis, written with libsndfile. The file takes the rate and channel
// count of the first block; the header is brought up to date as the data
// grows and at Close, which the runner calls however the run ends. Frames
// are gathered into large blocks before they reach the file, so Frames()
// may run ahead of the file's size until the next block or Close.
#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/runner/sound_format.h"
#include "pc/audio_sink.h"

namespace runner {

// Appends `frames` frames of `channels` (1 or 2) to `out` in the layout of
// `out_channels`: a mono frame into stereo is duplicated, a stereo frame
// into mono is mixed, as a recording keeps the layout of its first block.
void AppendInLayout(std::vector<std::int16_t>& out, int out_channels, const std::int16_t* samples, int channels,
                    std::size_t frames);

class SoundFileWriter : public pc::AudioSink {
public:
    SoundFileWriter() = default;
    ~SoundFileWriter() override;
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // Creates the file at once, so a path that cannot be written is known
    // before anything plays; false with `error` then.
    bool Open(const std::string& path, SoundFormat format, std::string& error);
    bool IsOpen() const { return !path_.empty(); }
    // Later blocks at another rate are written as they are (the SB changes
    // rate only when the program asks for another one); a mono block into a
    // stereo file is duplicated, stereo into mono is mixed.
    void Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) override;
    // False with `error` when the file could not be written completely.
    bool Close(std::string& error);
    bool Close();
    std::uint64_t Frames() const { return frames_; }
    int Rate() const { return rate_hz_; }
    int Channels() const { return channels_; }

private:
    bool Start(int rate_hz, int channels);
    void Fail(const std::string& what);
    // Hands the gathered frames to libsndfile.
    void Flush();

    std::string path_;
    SoundFormat format_ = SoundFormat::kWav;
    SNDFILE* file_ = nullptr;
    int rate_hz_ = 0;
    int channels_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t header_frames_ = 0;
    std::string error_;
    // Frames taken but not yet written, in the file's channel layout.
    std::vector<std::int16_t> pending_;
};

}  // namespace runner
