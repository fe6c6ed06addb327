/*
 * Connects a machine's audio to the AudioOutput and paces the machine to the wall clock. Attach
 * puts a Sink in front of the machine's previous audio sink; that Sink forwards each block to the
 * device, to the recorder and to the previous sink. Step runs once per retrace: it flushes the
 * audio, fills gaps, applies the clock trim and sleeps. Pause stops the device and, on resume,
 * re-anchors the pacer.
 */
#include "app/sdl/live_audio.h"

#include <SDL.h>

#include "app/sdl/quiet_stderr.h"

namespace sdl_front {

// The machine's audio goes to the sound device, to a recording when one
// runs, and on to whatever took it before (the --wav writer).
class LiveAudio::Sink : public pc::AudioSink {
public:
    explicit Sink(LiveAudio& live) : live_(live) {}
    void Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) override {
        // Stamps the block with the machine's present time, taken as the block's end.
        live_.audio_.WriteAt(live_.machine_->Now(), rate_hz, channels, samples, frames);
        if (live_.recorder_) live_.recorder_->Write(rate_hz, channels, samples, frames);
        if (live_.previous_sink_) live_.previous_sink_->Write(rate_hz, channels, samples, frames);
    }

private:
    LiveAudio& live_;
};

LiveAudio::LiveAudio() = default;

LiveAudio::~LiveAudio() {
    Detach();
    audio_.Close();
    // audio_started_ is set only when both the start and Open succeed, so the subsystem is quit
    // exactly once.
    if (audio_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool LiveAudio::Open(int latency_ms, std::string& error) {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // The start of 0 is provisional; Attach sets the real start through StartAt.
    if (!audio_.Open(latency_ms, 0, error)) {
        // On failure the subsystem is quit again, leaving SDL as it was before.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    audio_started_ = true;
    return true;
}

void LiveAudio::Attach(pc::Machine& machine) {
    machine_ = &machine;
    previous_sink_ = machine.Audio();
    sink_ = std::make_unique<Sink>(*this);
    machine.SetAudioSink(sink_.get());
    // The audio count and the pacer begin at the same virtual moment.
    audio_.StartAt(machine.Now());
    pacer_.Anchor(machine.Now());
}

void LiveAudio::Detach() {
    if (!machine_) return;
    // The previous sink is put back only if ours is still installed, so a sink installed since
    // then stays.
    if (machine_->Audio() == sink_.get()) machine_->SetAudioSink(previous_sink_);
    machine_ = nullptr;
}

pc::VirtualTime LiveAudio::Step(pc::VirtualTime t) {
    // Flushing first delivers the card's output up to t before FrameDone fills uncovered time with
    // silence; the trim is applied only while a device is open.
    machine_->FlushAudio();
    audio_.FrameDone(t);
    if (audio_.IsOpen()) pacer_.SetTrim(audio_.ClockTrim(), t);
    // Negated, so a positive result is how far the virtual clock ran ahead before the sleep.
    const pc::VirtualTime ahead = -pacer_.Offset(t);
    pacer_.SleepUntil(t);
    return ahead;
}

void LiveAudio::Pause(bool paused, pc::VirtualTime t) {
    audio_.SetPaused(paused);
    if (!paused) pacer_.Anchor(t);
}

}  // namespace sdl_front
