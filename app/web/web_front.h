#pragma once
// The disk in a browser tab, on a running machine. As in the desktop
// window, a timer of its own follows the emulated VGA's vertical retrace;
// there the front end hands the changed picture to the page, the card's
// output (resampled to the audio context's rate) to the audio worklet,
// and gives the browser its turn: the whole program's stack is put aside
// by Asyncify for an emscripten_sleep and taken up again after it, so the
// program's waits (retrace polling, Pause) never block the page.
//
// Live mode paces virtual time against the audio clock: the machine runs
// a little ahead of what the worklet plays and sleeps off the rest. It
// first runs to the first picture and waits there for the visitor's click
// (browsers allow sound only after one); the sound from the machine's
// start plays first, while the picture waits. Test mode runs flat out, with a
// short yield now and then so the page stays alive.
#include <emscripten/html5.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/runner/frame_grabber.h"
#include "app/web/resampler.h"
#include "app/web/web_settings.h"
#include "pc/machine.h"

namespace web_front {

class WebFront {
public:
    // How far virtual time runs ahead of the audio the worklet plays.
    static constexpr pc::VirtualTime kLead = 80 * pc::kMillisecond;
    // Behind by more than this (a hidden tab's throttled timers): start
    // again from now rather than race to catch up.
    static constexpr pc::VirtualTime kGiveUpBehind = 250 * pc::kMillisecond;
    // The first picture (under "click to start"): the first one drawn that
    // stands still this long, or what shows at the limit.
    static constexpr pc::VirtualTime kSettled = 500 * pc::kMillisecond;
    static constexpr pc::VirtualTime kFirstPictureBy = 4 * pc::kSecond;
    // Test mode gives the browser a turn after this much wall time.
    static constexpr double kTestSliceMs = 50;

    WebFront(const WebSettings& settings, std::optional<runner::VgaFont> font);
    ~WebFront();
    WebFront(const WebFront&) = delete;
    WebFront& operator=(const WebFront&) = delete;

    void Attach(pc::Machine& machine);
    void Detach();

private:
    class Sink;

    void OnRetrace(pc::VirtualTime t);
    void ShowPicture(pc::VirtualTime t);
    void WaitForStart();
    void Pace(pc::VirtualTime t);
    void OnShot(pc::VirtualTime t);
    void OnScriptedKey(pc::VirtualTime t);
    void CardOutput(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames);
    static EM_BOOL OnKeyDown(int type, const EmscriptenKeyboardEvent* e, void* self);

    WebSettings settings_;
    runner::FrameGrabber grabber_;
    pc::Machine* machine_ = nullptr;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<pc::Timer> frame_timer_;
    std::unique_ptr<pc::Timer> shot_timer_;
    std::unique_ptr<pc::Timer> key_timer_;
    std::size_t next_shot_ = 0;
    std::size_t next_key_ = 0;
    std::vector<std::uint32_t> rgba_;
    bool drawn_ = false;  // something other than a black screen was shown
    pc::VirtualTime last_change_ = 0;
    bool first_picture_ = false;
    bool started_ = false;
    // Pacing: virtual time `anchor_virtual_` belongs to clock reading
    // `anchor_clock_ms_`.
    pc::VirtualTime anchor_virtual_ = 0;
    double anchor_clock_ms_ = 0;
    double slice_start_ms_ = 0;
    Resampler resampler_;
    std::vector<float> resampled_;
    // The card's output before the audio context exists (up to the click).
    struct Block {
        int rate_hz;
        int channels;
        std::vector<std::int16_t> samples;
    };
    std::vector<Block> held_;
};

}  // namespace web_front
