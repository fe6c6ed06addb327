/*
 * Drives the desktop window for an attached machine. A retrace timer on the machine's scheduler
 * calls OnRetrace once per emulated frame, which lets LiveAudio queue the sound and sleep to the
 * wall clock, records pacing statistics, drains window events and presents the grabbed picture
 * when display credit allows. Key presses become BIOS keys typed into the machine, and a second
 * timer replays the held key as typematic repeats. Pause and the ended state run event loops of
 * their own that block until resumed or dismissed. WAV and video recordings join a fan-out that
 * LiveAudio feeds, and notices appear in the window title.
 */
#include "app/sdl/desktop.h"

#include <algorithm>
#include <cstdio>

#include "app/sdl/quiet_stderr.h"
#include "app/sdl/sdl_keys.h"

namespace sdl_front {

namespace {

constexpr const char* kTitle = "tavren";

// On failure the error is printed and the empty optional is passed on to the grabber, so text mode
// draws black and Open does not fail.
std::optional<runner::VgaFont> LoadFontOrSay() {
    std::string error;
    auto font = runner::LoadSystemVgaFont(error);
    if (!font) std::fprintf(stderr, "tavren: %s; text mode shows a black screen\n", error.c_str());
    return font;
}

}  // namespace

// The font is loaded once, when the Desktop is built, before Open runs.
Desktop::Desktop() : grabber_(LoadFontOrSay()) {}

Desktop::~Desktop() {
    // Detach goes first: through the toggles it stops and saves any running recording or video,
    // and it hands the machine's audio back to the sink that was there before.
    Detach();
    recording_.Close();
}

bool Desktop::Open(const DesktopSettings& settings, std::string& error) {
    settings_ = settings;
    {
        // The quiet scope covers only SDL start-up and the window; the sound notice further down
        // still reaches stderr.
        QuietStderr quiet;
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("no display: ") + SDL_GetError();
            return false;
        }
        // Set as soon as SDL has started, so SdlLibrary's destructor calls SDL_Quit even if the
        // window below fails to open.
        sdl_.started = true;
        // Scale 3, for example, gives a 960 x 720 window; scale 0 gives 1280 x 960.
        const int width = settings.scale > 0 ? 320 * settings.scale : 1280;
        const int height = settings.scale > 0 ? 240 * settings.scale : 960;
        if (!view_.Open(kTitle, width, height, settings.fullscreen, error)) return false;
    }
    shown_title_ = kTitle;
    // Keys are read by position; no input method is wanted over the window.
    SDL_StopTextInput();
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(view_.Window());
    // A failed query or a refresh rate of 0 falls back to 60 Hz; a negative display index means
    // display 0 is asked.
    const int refresh = SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0
                            ? mode.refresh_rate
                            : 60;
    // At 60 Hz one present costs pc::kSecond / 60 of credit, truncated by integer division.
    present_period_ = pc::kSecond / refresh;
    std::string audio_error;
    // A missing device is not an error: Open still returns true, and LiveAudio skips the clock
    // trim while its output is closed.
    if (!live_.Open(settings.latency_ms, audio_error)) std::fprintf(stderr, "tavren: no sound device (%s); the disk runs silent\n", audio_error.c_str());
    return true;
}

void Desktop::Attach(pc::Machine& machine) {
    machine_ = &machine;
    live_.Attach(machine);
    // Both timers call back into this Desktop; Detach resets them, so no callback outlives the
    // attachment.
    frame_timer_ = std::make_unique<pc::Timer>(machine.scheduler, [this](pc::VirtualTime t) { OnRetrace(t); });
    typematic_timer_ = std::make_unique<pc::Timer>(machine.scheduler, [this](pc::VirtualTime t) { OnTypematic(t); });
    // The first tick falls on the next retrace start; OnRetrace re-arms the timer each time.
    frame_timer_->Arm(pc::Vga::NextRetraceStart(machine.Now()));
    last_tick_wall_ = WallPacer::WallNow();
    // Starting with a full period of credit lets the first retrace present at once.
    present_credit_ = present_period_;
    // The first Grab after attaching redraws the whole picture.
    grabber_.Invalidate();
}

void Desktop::Detach() {
    if (!machine_) return;
    frame_timer_.reset();
    typematic_timer_.reset();
    // The toggles need machine_, so they run before it is cleared.
    if (recording_on_) ToggleRecording();
    if (video_.Recording()) ToggleVideo();
    live_.Detach();
    machine_ = nullptr;
}

std::string Desktop::Title() const { return shown_title_; }

void Desktop::OnRetrace(pc::VirtualTime t) {
    ++stats_.frames;
    // Step returns how far the virtual clock was ahead of the wall clock before its sleep; the
    // pacer's offset after the sleep is how far it is behind.
    stats_.most_ahead = std::max(stats_.most_ahead, live_.Step(t));
    const pc::VirtualTime offset = live_.Pacer().Offset(t);
    stats_.most_behind = std::max(stats_.most_behind, offset);
    stats_.last_offset = offset;
    // Negative offsets fall into bucket 0 and anything from 63 ms up into bucket 63; an offset of
    // 2.7 ms lands in bucket 2, because integer division truncates.
    ++stats_.behind_ms[static_cast<std::size_t>(std::clamp<pc::VirtualTime>(offset / pc::kMillisecond, 0, 63))];

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // A quit or a window close throws PowerOff out of the timer callback, with closed_ already
        // set.
        if (!HandleEvent(e, Mode::kRunning)) throw pc::PowerOff{};
    }
    // Alt+Pause only sets mode_; the blocking pause loop runs here, after the events, with virtual
    // time held at t.
    if (mode_ == Mode::kPaused) PauseUntilResumed(t);
    PresentIfDue(t);
    RefreshTitle();
    // Searching from t + 1 moves the timer past the retrace at t.
    frame_timer_->Arm(pc::Vga::NextRetraceStart(t + 1));
}

void Desktop::PresentIfDue(pc::VirtualTime t) {
    // Presents at the display's rate at most: credit builds up with wall
    // time and a present spends one display period of it.
    const std::int64_t wall = WallPacer::WallNow();
    // Credit is capped at two periods, so after a long stall at most one extra present is owed.
    present_credit_ = std::min(present_credit_ + (wall - last_tick_wall_), 2 * present_period_);
    last_tick_wall_ = wall;
    // One millisecond of slack lets a present through when jitter leaves the credit just short of
    // a period; a skipped present keeps its credit for the next retrace.
    if (present_credit_ < present_period_ - pc::kMillisecond) return;
    int first = 0, last = 0;
    if (grabber_.Grab(*machine_, t, first, last)) view_.Show(grabber_.Picture(), first, last);
    // Credit is spent only when something was actually presented, so an unchanged screen saves it
    // for the next change.
    if (!view_.Dirty()) return;
    view_.Present();
    ++stats_.presents;
    present_credit_ -= present_period_;
}

bool Desktop::HandleEvent(const SDL_Event& e, Mode mode) {
    switch (e.type) {
    case SDL_QUIT:
        closed_ = true;
        return false;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            closed_ = true;
            return false;
        }
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED)
            view_.Invalidate();
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Losing focus drops the held key, because its key-up would go to another window and
            // the repeats would never stop.
            held_ = SDL_SCANCODE_UNKNOWN;
            if (typematic_timer_) typematic_timer_->Cancel();
        }
        return true;
    case SDL_RENDER_TARGETS_RESET:
        view_.Invalidate();
        return true;
    case SDL_RENDER_DEVICE_RESET:
        // Lost textures mean the whole picture must be redrawn, so the grabber is invalidated too.
        view_.TexturesLost();
        grabber_.Invalidate();
        return true;
    case SDL_KEYDOWN:
        modifiers_ = e.key.keysym.mod;
        KeyDown(e.key, mode);
        return !closed_;
    case SDL_KEYUP:
        modifiers_ = e.key.keysym.mod;
        // Only the release of the held key stops the repeats; releasing another key, such as a
        // modifier, leaves them running with the new modifiers.
        if (e.key.keysym.scancode == held_) {
            held_ = SDL_SCANCODE_UNKNOWN;
            if (typematic_timer_) typematic_timer_->Cancel();
        }
        return true;
    default: return true;
    }
}

void Desktop::KeyDown(const SDL_KeyboardEvent& key, Mode mode) {
    const SDL_Scancode code = key.keysym.scancode;
    const Uint16 mod = key.keysym.mod;
    const bool alt = (mod & KMOD_ALT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    // Host auto-repeat is ignored for every key, hotkeys included.
    if (key.repeat) return;  // the emulated keyboard makes its own repeats
    if (alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)) {
        view_.ToggleFullscreen();
        return;
    }
    // In running mode this asks OnRetrace to pause; inside the pause loop it sets resume_, which
    // ends that loop.
    if (alt && code == SDL_SCANCODE_PAUSE) {
        if (mode == Mode::kRunning) mode_ = Mode::kPaused;
        else if (mode == Mode::kPaused) resume_ = true;
        return;
    }
    // Checked before Ctrl+F5, which would otherwise match this combination too.
    if (ctrl && alt && code == SDL_SCANCODE_F5) {
        ToggleVideo();
        return;
    }
    if (ctrl && code == SDL_SCANCODE_F5) {
        SavePicture();
        return;
    }
    if (ctrl && code == SDL_SCANCODE_F6) {
        ToggleRecording();
        return;
    }
    // Once the program has ended, any key that is not a hotkey dismisses the window.
    if (mode == Mode::kEnded) {
        dismissed_ = true;
        return;
    }
    if (mode != Mode::kRunning) return;
    const auto bios = BiosKeyForPress(code, mod);
    if (!bios) return;
    machine_->TypeKey(bios->scan_code, bios->character);
    held_ = code;
    // The press time anchors the repeat schedule on the virtual clock.
    held_since_ = machine_->Now();
    held_repeats_ = 0;
    typematic_timer_->Arm(held_since_ + kTypematicDelay);
}

void Desktop::OnTypematic(pc::VirtualTime) {
    // A timer that fires after a release or a focus loss does nothing and is not re-armed.
    if (held_ == SDL_SCANCODE_UNKNOWN) return;
    // The keyboard sends the make code again; the BIOS reads the shift
    // state as it is now.
    const Uint16 modifiers = modifiers_;
    if (const auto bios = BiosKeyForPress(held_, modifiers)) {
        const runner::BiosKey key = *bios;
        machine_->TypeKey(key.scan_code, key.character);
    }
    ++held_repeats_;
    // Repeats are counted from the press, not from the last repeat, so rounding does not build up:
    // after the third repeat the next is due 500 ms + 30/109 s, about 775 ms, after the press.
    const pc::VirtualTime next = held_since_ + kTypematicDelay + held_repeats_ * 10 * pc::kSecond / kTypematicRateTenths;
    typematic_timer_->Arm(next);
}

// Runs inside the retrace callback, so the machine's thread blocks and virtual time stands still
// at t; the held key is dropped.
void Desktop::PauseUntilResumed(pc::VirtualTime t) {
    live_.Pause(true, t);
    if (typematic_timer_) typematic_timer_->Cancel();
    held_ = SDL_SCANCODE_UNKNOWN;
    resume_ = false;
    RefreshTitle();
    while (!resume_) {
        SDL_Event e;
        // The 100 ms timeout lets the title refresh, for example when a notice expires, even when
        // no events arrive.
        if (SDL_WaitEventTimeout(&e, 100)) {
            if (!HandleEvent(e, Mode::kPaused)) throw pc::PowerOff{};
        }
        if (view_.Dirty()) {
            view_.Present();
            ++stats_.presents;
        }
        RefreshTitle();
    }
    mode_ = Mode::kRunning;
    // The pacer is re-anchored at t and the present clock restarted, so wall time spent paused is
    // not treated as lag to catch up.
    live_.Pause(false, t);
    last_tick_wall_ = WallPacer::WallNow();
    RefreshTitle();
}

void Desktop::Linger() {
    // Does nothing if the window was closed or SDL never started.
    if (closed_ || !sdl_.started) return;
    mode_ = Mode::kEnded;
    // The device is paused directly because no more retraces will run.
    live_.Output().SetPaused(true);
    if (machine_) {
        int first = 0, last = 0;
        if (grabber_.Grab(*machine_, machine_->Now(), first, last)) view_.Show(grabber_.Picture(), first, last);
    }
    view_.Present();
    RefreshTitle();
    while (!dismissed_ && !closed_) {
        SDL_Event e;
        // Here a false from HandleEvent means the window closed; the loop ends without throwing.
        if (SDL_WaitEventTimeout(&e, 100) && !HandleEvent(e, Mode::kEnded)) break;
        if (view_.Dirty()) view_.Present();
        RefreshTitle();
    }
}

std::filesystem::path Desktop::NextCaptureName(const char* extension) const {
    std::error_code ec;
    // Picks the first free number from 1 to 9999, such as tavren-001.png; a check that reports an
    // error counts as free, and when every name is taken a fixed unnumbered name is returned.
    for (int n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "tavren-%03d.%s", n, extension);
        const auto path = settings_.capture_dir / name;
        if (!std::filesystem::exists(path, ec)) return std::filesystem::absolute(path, ec);
    }
    return settings_.capture_dir / (std::string("tavren.") + extension);
}

void Desktop::SavePicture() {
    if (!machine_) return;
    const auto path = NextCaptureName("png");
    std::string error;
    // Capture draws a fresh picture at the current virtual time, apart from the window's.
    const runner::Picture picture = grabber_.Capture(*machine_, machine_->Now());
    if (runner::WritePng(picture, path.string(), error, true)) Notify("saved the picture as " + path.string());
    else Notify(error);
}

void Desktop::ToggleRecording() {
    if (recording_on_) {
        recording_on_ = false;
        listeners_.Remove(&recording_);
        ListenersChanged();
        // A rate of 0 gives 0.0 s instead of a division by zero; the length is read before Close.
        const double seconds = recording_.Rate() ? static_cast<double>(recording_.Frames()) / recording_.Rate() : 0.0;
        char length[32];
        std::snprintf(length, sizeof length, " (%.1f s)", seconds);
        std::string error;
        if (recording_.Close(error)) Notify("saved the recording as " + recording_path_.string() + length);
        else Notify(error);
        return;
    }
    recording_path_ = NextCaptureName("wav");
    std::string error;
    if (!recording_.Open(recording_path_.string(), runner::SoundFormat::kWav, error)) {
        Notify(error);
        return;
    }
    recording_on_ = true;
    listeners_.Add(&recording_);
    ListenersChanged();
    Notify("recording the sound to " + recording_path_.string() + " (Ctrl+F6 stops)");
}

void Desktop::ToggleVideo() {
    if (!machine_) return;
    if (video_.Recording()) {
        // Stopping brings the card's output up to now, to the video too.
        std::string error;
        const bool saved = video_.Stop(error);
        listeners_.Remove(&video_);
        ListenersChanged();
        char length[32];
        // The video's length is in virtual time, so dividing by pc::kSecond gives seconds.
        std::snprintf(length, sizeof length, " (%.1f s)", static_cast<double>(video_.Length()) / pc::kSecond);
        Notify(saved ? "saved the video as " + video_.Path() + length : error);
        return;
    }
    const auto path = NextCaptureName("mkv");
    std::string error;
    if (!video_.Start(*machine_, path.string(), runner::DefaultVideoFormat(runner::VideoKind::kLossless), error)) {
        Notify(error);
        return;
    }
    listeners_.Add(&video_);
    ListenersChanged();
    Notify("recording a video to " + path.string() + " (Ctrl+Alt+F5 stops)");
}

// With no recording running, the recorder is null and the Sink skips it.
void Desktop::ListenersChanged() { live_.SetRecorder(listeners_.Empty() ? nullptr : &listeners_); }

void Desktop::Notify(const std::string& message) {
    message_ = message;
    // The notice expires on the wall clock; the next RefreshTitle after that drops it.
    message_until_ = WallPacer::WallNow() + kMessageShownFor;
    RefreshTitle();
}

void Desktop::RefreshTitle() {
    // Only one status is shown: a live notice first, then pause, end, video and WAV, in that
    // order.
    std::string title = kTitle;
    if (!message_.empty() && WallPacer::WallNow() < message_until_) title += " - " + message_;
    else if (mode_ == Mode::kPaused) title += " - paused (Alt+Pause goes on)";
    else if (mode_ == Mode::kEnded) title += " - the program has ended (any key closes the window)";
    else if (video_.Recording()) title += " - recording a video (Ctrl+Alt+F5 stops)";
    else if (recording_on_) title += " - recording (Ctrl+F6 stops)";
    // RefreshTitle runs every frame, so SetTitle is called only when the text changes.
    if (title == shown_title_) return;
    shown_title_ = title;
    view_.SetTitle(title);
}

}  // namespace sdl_front
