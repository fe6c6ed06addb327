#pragma once
// A machine played in real time: its sound card's output goes to the sound
// device (AudioOutput: at the device's rate, a short latency) and to
// whatever took the machine's audio before (a recording), and the virtual
// clock is held to the wall clock (WallPacer), trimmed by a few parts per
// million to the device's own clock so the queue keeps its level.
// The window and the terminal player both run a machine through it: each
// calls Step at the end of an emulated frame.
#include <memory>
#include <string>

#include "app/sdl/audio_output.h"
#include "app/sdl/wall_pacer.h"
#include "pc/machine.h"

namespace sdl_front {

class LiveAudio {
public:
    LiveAudio();
    ~LiveAudio();
    LiveAudio(const LiveAudio&) = delete;
    LiveAudio& operator=(const LiveAudio&) = delete;

    // Starts SDL's audio and opens the default sound device; false with
    // `error` when there is none (the machine can still be paced, silent).
    bool Open(int latency_ms, std::string& error);
    // Takes over the machine's audio and anchors the clocks at its now.
    void Attach(pc::Machine& machine);
    void Detach();
    // A second listener beside the device (the window's Ctrl+F6 recording).
    void SetRecorder(pc::AudioSink* recorder) { recorder_ = recorder; }
    // The emulated frame that ends at `t` is done: its audio is queued and
    // the wall clock is waited for. Returns the wall clock's lead over the
    // virtual clock before the wait.
    pc::VirtualTime Step(pc::VirtualTime t);
    // The machine stands still: the device stops and keeps its queue; on
    // the way back the clocks are anchored again at `t`.
    void Pause(bool paused, pc::VirtualTime t);
    // Output gain on the device only (recordings keep the card's levels).
    void SetGain(float gain) { audio_.SetGain(gain); }
    float Gain() const { return audio_.Gain(); }

    AudioOutput& Output() { return audio_; }
    const WallPacer& Pacer() const { return pacer_; }

private:
    class Sink;

    AudioOutput audio_;
    WallPacer pacer_;
    pc::Machine* machine_ = nullptr;
    std::unique_ptr<Sink> sink_;
    pc::AudioSink* previous_sink_ = nullptr;
    pc::AudioSink* recorder_ = nullptr;
    bool audio_started_ = false;
};

}  // namespace sdl_front
