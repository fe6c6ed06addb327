/*
 * Drives a machine in real time from a timer on its virtual clock that fires every 10 ms: each
 * frame steps the sound device, then, on a screen run, handles keys, may block in a pause loop,
 * and redraws every fourth frame or on request. Some keys change only this player (pause, volume);
 * the song loop and the file commands go into the shared PlayerState, and the file commands act
 * once the machine runs again. Open comes before Attach, and Attach before any frame. Detach, also
 * run by the destructor, stops the timer first and then releases audio and terminal.
 */
#include "app/player/live_player.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "app/runner/cp437.h"
#include "app/runner/module_info.h"
#include "pc/gf1.h"
#include "pc/sb_dsp.h"

namespace player_ui {

namespace {
constexpr int kVolumeStep = 10;
constexpr int kMostVolume = 200;
}  // namespace

LivePlayer::~LivePlayer() { Detach(); }

bool LivePlayer::Open(int latency_ms, std::string& error) {
    // SDL would turn Ctrl+C and SIGTERM into a quit event that only a
    // window reads: here they end the program, the terminal given back.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return live_.Open(latency_ms, error);
}

bool LivePlayer::Attach(pc::Machine& machine, const runner::PlayerSettings& settings, runner::PlayerState& state, bool screen,
                        std::string& error) {
    // The terminal is taken before anything is stored, so a failure leaves the player detached and
    // a later Detach does nothing.
    if (screen && !terminal_.Enter(error)) return false;
    machine_ = &machine;
    settings_ = &settings;
    state_ = &state;
    screen_ = screen;
    live_.Attach(machine);
    // The callback captures `this`. The timer is owned here and reset in Detach before the
    // pointers are cleared, so no frame follows a detach.
    frame_timer_ = std::make_unique<pc::Timer>(machine.scheduler, [this](pc::VirtualTime t) { OnFrame(t); });
    frame_timer_->Arm(machine.Now() + kFrame);
    return true;
}

void LivePlayer::Detach() {
    if (!machine_) return;
    // The timer goes first so that no OnFrame can run against released audio.
    frame_timer_.reset();
    live_.Detach();
    machine_ = nullptr;
    if (screen_) {
        terminal_.Leave();
        // What went wrong during the run stays readable after the screen.
        for (const auto& line : state_->messages) std::printf("%s\n", Printable(line).c_str());
        std::fflush(stdout);
    }
}

void LivePlayer::OnFrame(pc::VirtualTime t) {
    live_.Step(t);
    if (screen_) {
        for (const term::Key key : terminal_.ReadKeys()) Handle(key, t);
        // The pause loop blocks inside the timer callback, so the machine's virtual time stands
        // still until the pause ends.
        if (paused_) PauseUntilResumed(t);
        // With kFramesPerPicture 4 and 10 ms frames, frames 4, 8, 12 draw, one picture per 40 ms
        // of virtual time; a resize or a return from a stop adds a draw.
        if (++frames_ % kFramesPerPicture == 0 || terminal_.NeedsRedraw()) Draw(false);
    }
    // Rearmed from `t` rather than from the machine's clock, so the frames keep an even 10 ms
    // spacing.
    frame_timer_->Arm(t + kFrame);
}

void LivePlayer::Handle(term::Key key, pc::VirtualTime) {
    runner::PlayerState& s = *state_;
    switch (key) {
    case term::Key::kPause:
        // While paused, space only flags resume_, which ends the wait in PauseUntilResumed; while
        // playing, it sets paused_, acted on in OnFrame after all keys are handled.
        if (paused_) resume_ = true;
        else paused_ = true;
        return;
    case term::Key::kNext: s.command = runner::PlayerCommand::kNext; break;
    case term::Key::kPrevious: s.command = runner::PlayerCommand::kPrevious; break;
    case term::Key::kSeekBack: s.command = runner::PlayerCommand::kSeekBack; break;
    case term::Key::kSeekForward: s.command = runner::PlayerCommand::kSeekForward; break;
    case term::Key::kQuit: s.command = runner::PlayerCommand::kStop; break;
    case term::Key::kLoop: s.loop_song = !s.loop_song; return;
    case term::Key::kLouder:
    case term::Key::kSofter:
        // Steps of 10 within 0..200: 100 becomes 110, a gain of 1.1; at 200 louder stays 200.
        volume_percent_ = std::clamp(volume_percent_ + (key == term::Key::kLouder ? kVolumeStep : -kVolumeStep), 0, kMostVolume);
        live_.SetGain(static_cast<float>(volume_percent_) / 100.0f);
        return;
    }
    // A command for the program: it acts once the machine runs again.
    if (paused_) resume_ = true;
}

void LivePlayer::PauseUntilResumed(pc::VirtualTime t) {
    live_.Pause(true, t);
    resume_ = false;
    Draw(true);
    while (!resume_) {
        // Waits up to 100 ms a pass so the loop does not spin; when the key just read resumed
        // play, the picture is drawn unpaused.
        const auto keys = terminal_.ReadKeys(100);
        for (const term::Key key : keys) Handle(key, t);
        if (!keys.empty() || terminal_.NeedsRedraw()) Draw(!resume_);
    }
    paused_ = false;
    live_.Pause(false, t);
}

ScreenFacts LivePlayer::Facts(bool paused) const {
    const runner::PlayerState& s = *state_;
    ScreenFacts f;
    f.index = s.current;
    f.count = settings_->files.size();
    // A current index beyond the lists leaves the file name and total time unset.
    if (s.current < settings_->files.size()) f.file = settings_->files[s.current];
    if (s.current < settings_->lengths.size()) f.total_s = settings_->lengths[s.current];
    f.paused = paused;
    f.loop_song = s.loop_song;
    f.loop_list = settings_->loop_list;
    f.volume_percent = volume_percent_;
    if (!s.messages.empty()) f.message = s.messages.back();
    if (CardType == CardGus && machine_->gus) {
        f.card = "GUS";
        f.rate_hz = machine_->gus->OutputRate();
        f.voices = machine_->gus->ActiveVoices();
    } else if (CardType == CardSb && machine_->sb) {
        f.card = "SB, mono";
        f.rate_hz = machine_->sb->RateHz();
    }
    const ModuleRecord* m = s.module;
    // Without a module, `playing` stays false and the screen shows the between-songs line.
    if (m == nullptr) return f;
    f.playing = true;
    f.title = runner::Cp437TextToUtf8(m->title);
    f.channels = m->channelCount;
    f.order = m->playedOrder;
    f.order_count = m->orderCount;
    f.pattern = m->playedPattern;
    f.row = m->playedRow;
    f.speed = m->speed;
    f.tempo = m->tempo;
    f.elapsed_s = static_cast<double>(machine_->Now() - s.song_start) / pc::kSecond;
    if (ChannelArray != nullptr) {
        for (int c = 0; c < std::min<int>(m->channelCount, kChannelCount); ++c)
            f.levels.push_back(ChannelLevel{ChannelArray[c].vuLevel, ChannelArray[c].voiceActive != 0});
    }
    f.samples = samples_;
    return f;
}

void LivePlayer::Draw(bool paused) {
    const runner::PlayerState& s = *state_;
    // Sample names are reread only when songs_started has changed, not for every picture.
    if (s.module != nullptr && samples_for_ != s.songs_started) {
        samples_for_ = s.songs_started;
        samples_.clear();
        for (const auto& sample : runner::SamplesOf(*s.module)) samples_.push_back(sample.name);
    }
    int columns = 80, rows = 24;
    terminal_.Size(columns, rows);
    terminal_.Write(ScreenUpdate(ComposeScreen(Facts(paused), columns, rows)));
}

}  // namespace player_ui
