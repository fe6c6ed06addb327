#pragma once
// tavren-play in real time: the player's program runs on the machine while
// this front end, from a timer on the machine's clock, queues the card's
// sound on the sound device, holds the virtual clock to the wall clock,
// and, on an interactive terminal, draws the screen and takes the keys.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/player/player_screen.h"
#include "app/player/terminal.h"
#include "app/runner/player.h"
#include "app/sdl/live_audio.h"

namespace player_ui {

class LivePlayer {
public:
    // One emulated frame: sound is queued and keys are read this often.
    static constexpr pc::VirtualTime kFrame = 10 * pc::kMillisecond;
    // The screen is drawn every this many frames.
    static constexpr int kFramesPerPicture = 4;

    LivePlayer() = default;
    ~LivePlayer();
    LivePlayer(const LivePlayer&) = delete;
    LivePlayer& operator=(const LivePlayer&) = delete;

    // Opens the sound device; false with `error` when there is none.
    bool Open(int latency_ms, std::string& error);
    // Takes the terminal for the screen (when `screen`) and starts
    // following the machine. `settings` and `state` outlive the run.
    bool Attach(pc::Machine& machine, const runner::PlayerSettings& settings, runner::PlayerState& state, bool screen,
                std::string& error);
    // Gives the terminal back and prints the lines kept for after the screen.
    void Detach();

private:
    void OnFrame(pc::VirtualTime t);
    void Handle(term::Key key, pc::VirtualTime t);
    void PauseUntilResumed(pc::VirtualTime t);
    void Draw(bool paused);
    ScreenFacts Facts(bool paused) const;

    sdl_front::LiveAudio live_;
    term::Terminal terminal_;
    pc::Machine* machine_ = nullptr;
    const runner::PlayerSettings* settings_ = nullptr;
    runner::PlayerState* state_ = nullptr;
    std::unique_ptr<pc::Timer> frame_timer_;
    bool screen_ = false;
    bool paused_ = false;
    bool resume_ = false;
    int frames_ = 0;
    int volume_percent_ = 100;
    std::uint32_t samples_for_ = 0;  // the song start the sample names belong to
    std::vector<std::string> samples_;
};

}  // namespace player_ui
