/*
 * Turns the card's 16-bit blocks into a sound file through libsndfile. Open only proves the path
 * can be written, and the first Write opens the real file with that block's rate and channel
 * count. Later blocks are converted to that layout and gathered in pending_ until a whole block of
 * kBlockFrames is handed over. WAV headers are rewritten every kHeaderEvery frames, and Close
 * writes what is left, making a silent mono file when no sound came.
 */
#include "app/runner/sound_file.h"

#include "app/runner/file_extension.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace runner {

namespace {

// A file without any sound: mono at 44100 Hz, no data.
constexpr int kEmptyRate = 44100;
// WAV headers are rewritten this often, so a run that is killed still
// leaves a file whose header covers nearly all of its data.
constexpr std::uint64_t kHeaderEvery = 65536;
// The card hands over a few hundred frames at a time; libsndfile writes
// each call straight to the file, so they are gathered into blocks this
// long first. A whole number of blocks makes up kHeaderEvery.
constexpr std::size_t kBlockFrames = 16384;
// Four blocks of 16384 make 65536 frames, so a header update falls just after a full block has
// been flushed.
static_assert(kHeaderEvery % kBlockFrames == 0);

// WAV, and any value not listed, takes the fall-through to 16-bit PCM in a WAV container.
int MajorFormat(SoundFormat format) {
    switch (format) {
    case SoundFormat::kFlac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundFormat::kOgg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundFormat::kWav: break;
    }
    return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
}

}  // namespace

std::optional<SoundFormat> SoundFormatFor(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == "wav") return SoundFormat::kWav;
    if (ext == "flac") return SoundFormat::kFlac;
    if (ext == "ogg" || ext == "oga") return SoundFormat::kOgg;
    return std::nullopt;
}

// Equal layouts are copied whole; otherwise channels is 1 or 2, as Write checks. Example: a stereo
// frame of 1000 and -200 into mono gives (1000 + -200) / 2 = 400, summed in int so the sum cannot
// overflow int16_t.
void AppendInLayout(std::vector<std::int16_t>& out, int out_channels, const std::int16_t* samples, int channels,
                    std::size_t frames) {
    if (channels == out_channels) {
        out.insert(out.end(), samples, samples + frames * static_cast<std::size_t>(channels));
    } else if (channels == 1) {
        for (std::size_t f = 0; f < frames; ++f) out.insert(out.end(), 2, samples[f]);
    } else {
        for (std::size_t f = 0; f < frames; ++f) out.push_back(static_cast<std::int16_t>((samples[f * 2] + samples[f * 2 + 1]) / 2));
    }
}

SoundFileWriter::~SoundFileWriter() { Close(); }

bool SoundFileWriter::Open(const std::string& path, SoundFormat format, std::string& error) {
    Close();
    // Opening with "wb" creates or empties the file now; libsndfile opens it again in Start.
    std::FILE* probe = std::fopen(path.c_str(), "wb");
    if (probe == nullptr) {
        error = "cannot write " + path;
        return false;
    }
    std::fclose(probe);
    path_ = path;
    format_ = format;
    rate_hz_ = channels_ = 0;
    frames_ = header_frames_ = 0;
    error_.clear();
    return true;
}

bool SoundFileWriter::Start(int rate_hz, int channels) {
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = channels;
    info.format = MajorFormat(format_);
    file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) {
        Fail(sf_strerror(nullptr));
        return false;
    }
    rate_hz_ = rate_hz;
    channels_ = channels;
    pending_.clear();
    // Room for one whole block in the file's layout, so gathering does not reallocate.
    pending_.reserve(kBlockFrames * static_cast<std::size_t>(channels));
    return true;
}

void SoundFileWriter::Flush() {
    if (file_ == nullptr || pending_.empty()) return;
    const auto wanted = static_cast<sf_count_t>(pending_.size() / static_cast<std::size_t>(channels_));
    if (error_.empty() && sf_writef_short(file_, pending_.data(), wanted) != wanted) Fail(sf_strerror(file_));
    pending_.clear();
}

void SoundFileWriter::Fail(const std::string& what) {
    // Only the first failure is kept; it is the one Close reports.
    if (error_.empty()) error_ = "cannot write " + path_ + ": " + what;
}

void SoundFileWriter::Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) {
    // Blocks with no frames, a bad rate or more than two channels are dropped, and after the first
    // failure nothing more is written.
    if (path_.empty() || !error_.empty() || frames == 0 || rate_hz <= 0 || (channels != 1 && channels != 2)) return;
    if (file_ == nullptr && !Start(rate_hz, channels)) return;
    const auto per_frame = static_cast<std::size_t>(channels_);
    while (frames > 0 && error_.empty()) {
        // Example: a stereo file with 16000 frames pending and 1000 arriving gives room 384; those
        // fill the block, which is flushed, and the next pass takes the other 616.
        const std::size_t room = kBlockFrames - pending_.size() / per_frame;
        const std::size_t take = std::min(frames, room);
        AppendInLayout(pending_, channels_, samples, channels, take);
        samples += take * static_cast<std::size_t>(channels);
        frames -= take;
        frames_ += take;
        if (pending_.size() == kBlockFrames * per_frame) Flush();
        // Flushing first makes the header count only frames that have reached libsndfile.
        if (format_ == SoundFormat::kWav && frames_ - header_frames_ >= kHeaderEvery) {
            Flush();
            header_frames_ = frames_;
            sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        }
    }
}

bool SoundFileWriter::Close(std::string& error) {
    if (path_.empty()) return true;
    // A run that produced no sound still leaves a valid empty file at 44100 Hz mono.
    if (file_ == nullptr && error_.empty()) Start(kEmptyRate, 1);
    Flush();
    if (file_ != nullptr && sf_close(file_) != 0) Fail("the file could not be finished");
    file_ = nullptr;
    path_.clear();
    if (error_.empty()) return true;
    error = error_;
    return false;
}

bool SoundFileWriter::Close() {
    std::string ignored;
    return Close(ignored);
}

}  // namespace runner
