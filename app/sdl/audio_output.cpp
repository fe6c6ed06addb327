#include "app/sdl/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "app/sdl/wall_pacer.h"

namespace sdl_front {

namespace {
// A card block that starts this much after the audio queued so far leaves
// a gap (the card was silent); smaller differences are rounding.
constexpr pc::VirtualTime kBlockSlack = 1 * pc::kMillisecond;
// At the end of a frame, a card that has given nothing for this long is
// silent: its time is queued as silence. More than a frame, so a card that
// hands over its output in blocks of up to this length is not mistaken for
// a silent one; less than the latency, so the queue keeps its level.
constexpr pc::VirtualTime kFrameSlack = 25 * pc::kMillisecond;
// Queue level smoothing per frame (about a third of a second at 70 Hz).
constexpr double kLevelSmoothing = 0.05;
}  // namespace

AudioOutput::~AudioOutput() { Close(); }

void AudioOutput::Close() {
    if (device_) SDL_CloseAudioDevice(device_);
    for (SRC_STATE*& resampler : resamplers_) {
        if (resampler) src_delete(resampler);
        resampler = nullptr;
    }
    device_ = 0;
}

bool AudioOutput::Open(int latency_ms, pc::VirtualTime start, std::string& error) {
    latency_ms_ = latency_ms;
    int src_error = 0;
    for (int channels = 1; channels <= 2; ++channels) {
        resamplers_[channels - 1] = src_new(SRC_SINC_FASTEST, channels, &src_error);
        if (!resamplers_[channels - 1]) {
            error = src_strerror(src_error);
            Close();
            return false;
        }
    }
    start_ = covered_ = start;
    if (!OpenDevice(kPreferredRate, error)) {
        Close();
        return false;
    }
    return true;
}

bool AudioOutput::OpenDevice(int rate, std::string& error) {
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // A device buffer of about a third of the latency: the queue's level
    // moves in steps small enough to hold it at the target, and the device
    // wakes its thread no more often than that needs.
    const auto latency_frames = static_cast<std::int64_t>(rate) * latency_ms_ / 1000;
    int buffer = 64;
    while (buffer < 8192 && buffer * 2 <= latency_frames / 3) buffer *= 2;
    want.samples = static_cast<Uint16>(buffer);
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        error = SDL_GetError();
        return false;
    }
    device_rate_ = have.freq;
    buffer_frames_ = have.samples;
    target_frames_ = static_cast<std::uint32_t>(static_cast<std::int64_t>(device_rate_) * latency_ms_ / 1000);
    level_known_ = false;
    QueueSilence(target_frames_);
    ledger_.reset_frames += target_frames_;
    SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
    return true;
}

void AudioOutput::FollowCardRate(int rate) {
    followed_card_ = true;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    std::string error;
    if (!OpenDevice(rate, error) && !OpenDevice(kPreferredRate, error)) return;
    // Only silence was queued, and it went with the old device: the time
    // it stood for is counted again at the new rate.
    const std::uint64_t reset = ledger_.reset_frames;
    ledger_ = AudioLedger{};
    ledger_.reset_frames = reset;
    ledger_.gap_frames = DeviceFramesFor(covered_) - DeviceFramesFor(start_);
}

std::uint32_t AudioOutput::QueuedFrames() const { return device_ ? SDL_GetQueuedAudioSize(device_) / 4 : 0; }

std::uint64_t AudioOutput::DeviceFramesFor(pc::VirtualTime t) const {
    return static_cast<std::uint64_t>(static_cast<VirtualTimeWide>(t) * device_rate_ / pc::kSecond);
}

void AudioOutput::QueueSilence(std::uint64_t frames) {
    if (!device_ || frames == 0) return;
    pcm_.assign(static_cast<std::size_t>(frames) * 2, 0);
    SDL_QueueAudio(device_, pcm_.data(), static_cast<Uint32>(pcm_.size() * sizeof(std::int16_t)));
}

void AudioOutput::QueueResampled(const float* samples, int channels, std::size_t frames) {
    const auto width = static_cast<std::size_t>(channels);
    const double ratio = static_cast<double>(device_rate_) / input_rate_;
    SRC_DATA data{};
    data.data_in = samples;
    data.input_frames = static_cast<long>(frames);
    data.src_ratio = ratio;
    out_.resize((static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio)) + 256) * width);
    while (true) {
        data.data_out = out_.data();
        data.output_frames = static_cast<long>(out_.size() / width);
        if (src_process(resamplers_[channels - 1], &data) != 0) return;
        if (data.output_frames_gen > 0) {
            const auto made = static_cast<std::size_t>(data.output_frames_gen);
            pcm_.resize(made * 2);
            src_float_to_short_array(out_.data(), pcm_.data(), static_cast<int>(made * width));
            // Mono doubled from the back, so no sample is overwritten before it is read.
            if (channels == 1)
                for (std::size_t f = made; f-- > 0;) pcm_[f * 2] = pcm_[f * 2 + 1] = pcm_[f];
            SDL_QueueAudio(device_, pcm_.data(), static_cast<Uint32>(pcm_.size() * sizeof(std::int16_t)));
            ledger_.card_frames += made;
        }
        data.data_in += data.input_frames_used * channels;
        data.input_frames -= data.input_frames_used;
        if (data.input_frames <= 0 && data.output_frames_gen == 0) break;
    }
}

void AudioOutput::QueueUnchanged(const std::int16_t* samples, int channels, std::size_t frames) {
    pcm_.resize(frames * 2);
    const bool unity = gain_ == 1.0f;
    for (std::size_t f = 0; f < frames; ++f) {
        for (int side = 0; side < 2; ++side) {
            const std::int16_t s = samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(side % channels)];
            pcm_[f * 2 + static_cast<std::size_t>(side)] =
                unity ? s : static_cast<std::int16_t>(std::clamp(std::lrint(s * gain_), -32768L, 32767L));
        }
    }
    SDL_QueueAudio(device_, pcm_.data(), static_cast<Uint32>(pcm_.size() * sizeof(std::int16_t)));
    ledger_.card_frames += frames;
    ledger_.passed_frames += frames;
}

void AudioOutput::WriteAt(pc::VirtualTime now, int rate_hz, int channels, const std::int16_t* samples,
                          std::size_t frames) {
    if (!device_ || rate_hz <= 0 || frames == 0 || (channels != 1 && channels != 2)) return;
    // The card's first sound, at a rate the device was not opened at: the
    // device is opened again at the card's rate (a sound server takes any),
    // so the card's output need not be resampled here.
    if (rate_hz != device_rate_ && ledger_.card_frames == 0 && !followed_card_) {
        FollowCardRate(rate_hz);
        if (!device_) return;
    }
    const pc::VirtualTime span = static_cast<pc::VirtualTime>(static_cast<VirtualTimeWide>(frames) * pc::kSecond / rate_hz);
    const pc::VirtualTime start = now - span;
    if (start - covered_ > kBlockSlack) {
        ledger_.gap_frames += DeviceFramesFor(start) - DeviceFramesFor(covered_);
        QueueSilence(DeviceFramesFor(start) - DeviceFramesFor(covered_));
    }
    if (covered_ - start > kBlockSlack) {
        // Time already queued as silence: only the block's newer part is
        // still to come, or the sound would run late from here on.
        const auto late = static_cast<std::size_t>(static_cast<VirtualTimeWide>(covered_ - start) * rate_hz / pc::kSecond);
        const std::size_t skip = std::min(late, frames);
        samples += skip * static_cast<std::size_t>(channels);
        frames -= skip;
    }
    covered_ = std::max(covered_, now);
    if (frames == 0) return;
    if (rate_hz == device_rate_) {
        QueueUnchanged(samples, channels, frames);
        input_rate_ = rate_hz;
        input_channels_ = channels;
        return;
    }
    // Coming from unresampled sound, another rate or another channel
    // count, the resampler's history belongs to sound already queued.
    if (rate_hz != input_rate_ || channels != input_channels_) src_reset(resamplers_[channels - 1]);
    input_rate_ = rate_hz;
    input_channels_ = channels;
    const std::size_t count = frames * static_cast<std::size_t>(channels);
    in_.resize(count);
    const float scale = gain_ / 32768;
    for (std::size_t i = 0; i < count; ++i) in_[i] = samples[i] * scale;
    QueueResampled(in_.data(), channels, frames);
}

void AudioOutput::Write(int, int, const std::int16_t*, std::size_t) {}

void AudioOutput::FrameDone(pc::VirtualTime now) {
    if (!device_) return;
    if (now - covered_ > kFrameSlack) {
        const std::uint64_t frames = DeviceFramesFor(now) - DeviceFramesFor(covered_);
        ledger_.gap_frames += frames;
        QueueSilence(frames);
        covered_ = now;
    }
    const std::uint32_t level = QueuedFrames();
    if (level == 0) {
        // The device played everything: whatever was late is lost; start
        // again with the full latency rather than crackle on an empty queue.
        ++ledger_.underruns;
        QueueSilence(target_frames_);
        ledger_.reset_frames += target_frames_;
        level_average_ = target_frames_;
        return;
    }
    if (level > 2 * target_frames_ + static_cast<std::uint32_t>(buffer_frames_)) {
        ++ledger_.overflows;
        SDL_ClearQueuedAudio(device_);
        ledger_.dropped_frames += level;
        QueueSilence(target_frames_);
        ledger_.reset_frames += target_frames_;
        level_average_ = target_frames_;
        return;
    }
    if (!level_known_) {
        level_average_ = level;
        level_known_ = true;
    }
    level_average_ += (level - level_average_) * kLevelSmoothing;
    // Above the target: the device runs slow against the wall clock, so the
    // virtual clock slows down with it; below it, the clock speeds up. The
    // full trim at half the target off.
    const double error = (level_average_ - target_frames_) / target_frames_;
    trim_ = std::clamp(2.0 * error * WallPacer::kMaxTrim, -WallPacer::kMaxTrim, WallPacer::kMaxTrim);
}

void AudioOutput::SetPaused(bool paused) {
    paused_ = paused;
    if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

}  // namespace sdl_front
