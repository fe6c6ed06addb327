#pragma once
// The sound card's output on the desktop's sound device. The card's blocks
// (SB: mono at the DSP rate; GUS: stereo from its 44.1 kHz DAC) go to the
// device as they are when the device runs at the card's rate (it is opened
// at 44.1 kHz, and once more at the card's rate when the card's first sound
// comes at another), otherwise resampled once, with libsamplerate, at the
// fixed ratio of the two rates; either way they are queued a set time ahead
// of the picture. The virtual clock is paced to the wall clock, so the audio
// of each emulated frame is queued as that frame is shown; time in which
// the card gave nothing is queued as silence, so the queue never runs dry
// while a card is silent or absent.
//
// The device's crystal and the wall clock drift apart by some parts per
// million: the queue's level is held at the target by trimming the pace of
// the virtual clock (ClockTrim, for the WallPacer) by at most 100 ppm, so
// the sound itself is never stretched. A queue that still runs dry or
// grows past twice the target (a device that keeps no time, a host that
// stalled) is set back to the target at once.
#include <samplerate.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/audio_sink.h"
#include "pc/virtual_time.h"

namespace sdl_front {

struct AudioLedger {
    std::uint64_t card_frames = 0;     // device frames made from the card's output
    std::uint64_t passed_frames = 0;   // of those, the ones that went to the device unresampled
    std::uint64_t gap_frames = 0;      // device frames of silence where the card gave nothing
    std::uint64_t reset_frames = 0;    // silence queued when the queue was set back (not the card's time)
    std::uint64_t dropped_frames = 0;  // frames thrown away when the queue was set back
    int underruns = 0;
    int overflows = 0;
};

class AudioOutput : public pc::AudioSink {
public:
    // The rate asked of the device: the GF1's DAC rate, so the GUS's
    // output needs no resampling.
    static constexpr int kPreferredRate = 44100;

    AudioOutput() = default;
    ~AudioOutput() override;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default device (the audio subsystem must be initialised).
    // `start` is the virtual time from which the card's audio is counted.
    bool Open(int latency_ms, pc::VirtualTime start, std::string& error);
    bool IsOpen() const { return device_ != 0; }
    // The card's audio is counted from virtual time `start` on.
    void StartAt(pc::VirtualTime start) { start_ = covered_ = start; }
    int DeviceRate() const { return device_rate_; }
    int BufferFrames() const { return buffer_frames_; }
    std::uint32_t QueuedFrames() const;

    // A block of the card's output that ends at virtual time `now`.
    void WriteAt(pc::VirtualTime now, int rate_hz, int channels, const std::int16_t* samples, std::size_t frames);
    // The emulated frame at `now` is done: silence for any time the card
    // left uncovered, then the queue's level is checked.
    void FrameDone(pc::VirtualTime now);
    // The machine stands still (pause): the device stops and keeps its queue.
    void SetPaused(bool paused);

    // Scales what goes to the device (the output volume).
    void SetGain(float gain) { gain_ = gain; }
    float Gain() const { return gain_; }
    void Close();

    // Unused: the front end calls WriteAt, which knows the time.
    void Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) override;

    const AudioLedger& Ledger() const { return ledger_; }
    // How much longer (positive) or shorter a virtual second should last
    // on the wall clock to hold the queue at its target, as a fraction.
    double ClockTrim() const { return trim_; }
    // Virtual time the queued audio has reached.
    pc::VirtualTime Covered() const { return covered_; }

private:
    bool OpenDevice(int rate, std::string& error);
    // Opens the device again at `rate` (only silence has been queued yet);
    // at the preferred rate if it will not open at that one, and not at all
    // if it will not open again.
    void FollowCardRate(int rate);
    void QueueSilence(std::uint64_t frames);
    // `frames` of `channels` (1 or 2) interleaved samples, resampled with
    // that many channels (mono is resampled once, then doubled).
    void QueueResampled(const float* samples, int channels, std::size_t frames);
    void QueueUnchanged(const std::int16_t* samples, int channels, std::size_t frames);
    std::uint64_t DeviceFramesFor(pc::VirtualTime span) const;

    std::uint32_t device_ = 0;
    int latency_ms_ = 40;
    bool paused_ = false;
    bool followed_card_ = false;
    int device_rate_ = 0;
    int buffer_frames_ = 0;
    std::uint32_t target_frames_ = 0;
    SRC_STATE* resamplers_[2] = {nullptr, nullptr};  // mono, stereo
    int input_rate_ = 0;
    int input_channels_ = 0;
    double trim_ = 0;
    float gain_ = 1.0f;
    double level_average_ = 0;
    bool level_known_ = false;
    pc::VirtualTime start_ = 0;
    pc::VirtualTime covered_ = 0;
    std::vector<float> in_;
    std::vector<float> out_;
    std::vector<std::int16_t> pcm_;
    AudioLedger ledger_;
};

}  // namespace sdl_front
