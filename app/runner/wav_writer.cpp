/*
 * Writes 16-bit PCM as a WAV file. Open writes a placeholder header at once, Write appends samples
 * in the format set by the first block, and WriteHeader rewrites the 44-byte header in place as
 * the data grows. Close writes the final sizes, so the header's counts are exact only after Close.
 */
#include "app/runner/wav_writer.h"

#include <bit>
#include <vector>

namespace runner {

namespace {
// Low byte first, as RIFF headers store numbers; only the low 16 bits of v are kept.
void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}
// Largest data size whose RIFF size (36 + data) still fits the 32-bit field; longer recordings
// keep this capped value.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;
}  // namespace

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    WriteHeader();
    return true;
}

void WavWriter::WriteHeader() {
    // An empty file before any sound: mono at 44100 Hz, no data.
    const int rate = rate_hz_ ? rate_hz_ : 44100;
    const int channels = channels_ ? channels_ : 1;
    // Example: 1000 stereo frames give 4000 data bytes and a RIFF size of 4036.
    const std::uint64_t data = frames_ * static_cast<std::uint64_t>(channels) * 2;
    const auto data32 = static_cast<std::uint32_t>(data > kMaxDataBytes ? kMaxDataBytes : data);
    std::uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    Put32(h + 4, 36 + data32);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, static_cast<std::uint32_t>(channels));
    Put32(h + 24, static_cast<std::uint32_t>(rate));
    Put32(h + 28, static_cast<std::uint32_t>(rate * channels * 2));
    Put16(h + 32, static_cast<std::uint32_t>(channels * 2));
    Put16(h + 34, 16);
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    Put32(h + 40, data32);
    // The end is kept so that appending resumes there; on Open it is 0, and the write leaves the
    // position at 44, just past the header.
    const long end = std::ftell(file_);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    if (end > 44) std::fseek(file_, end, SEEK_SET);
}

void WavWriter::Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) {
    if (!file_ || frames == 0) return;
    if (channels_ == 0) {
        rate_hz_ = rate_hz;
        channels_ = channels;
    }
    if (channels == channels_ && std::endian::native == std::endian::little) {
        // The samples are already the file's little-endian words.
        std::fwrite(samples, sizeof *samples, frames * static_cast<std::size_t>(channels), file_);
    } else {
        WriteConverted(channels, samples, frames);
    }
    frames_ += frames;
    // Rewriting every 65536 frames keeps the header near the true size if Close never runs,
    // without seeking back on every block.
    if (frames_ - header_frames_ >= 65536) {
        header_frames_ = frames_;
        WriteHeader();
    }
}

void WavWriter::WriteConverted(int channels, const std::int16_t* samples, std::size_t frames) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(frames * static_cast<std::size_t>(channels_) * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels_; ++c) {
            // A mono block into a stereo file is duplicated; stereo into mono is mixed.
            std::int32_t v;
            if (channels == channels_) v = samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            else if (channels == 1) v = samples[f];
            else v = (samples[f * 2] + samples[f * 2 + 1]) / 2;
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

bool WavWriter::Close() {
    if (!file_) return true;
    WriteHeader();
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

}  // namespace runner
