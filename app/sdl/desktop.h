#pragma once
// The desktop front end on a running machine: at each vertical retrace of
// the emulated VGA (a timer of its own on the machine's clock, so a program
// that waits in Pause or polls the status port still costs nothing) it
// queues the card's audio, sleeps until the wall clock has caught up with
// the virtual clock, turns the window's events into BIOS keys and the
// emulator keys people know, and presents the picture at the display's pace.
//
//   Alt+Enter   full screen and back to the window's size
//   Alt+Pause   pause: picture, sound and virtual time stand still
//   Ctrl+F5     the emulated picture as a PNG (shown at 4:3)
//   Ctrl+F6     start or stop a WAV recording of the card's output
//   Ctrl+Alt+F5 start or stop a lossless video (picture and sound)
//   closing     switches the machine off at once
#include <SDL.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/runner/audio_fan_out.h"
#include "app/runner/sound_file.h"
#include "app/runner/video_recorder.h"
#include "app/sdl/live_audio.h"
#include "app/runner/frame_grabber.h"
#include "app/sdl/window_view.h"
#include "pc/machine.h"

namespace sdl_front {

struct DesktopSettings {
    int scale = 0;  // window size as a multiple of 320 x 240; 0: 1280 x 960
    bool fullscreen = false;
    int latency_ms = 40;
    std::filesystem::path capture_dir = ".";
};

struct DesktopStats {
    std::int64_t frames = 0;
    std::int64_t presents = 0;
    // Wall clock minus virtual clock since the start: the most it was
    // behind after a frame's sleep, and the most the machine ran ahead
    // before it.
    pc::VirtualTime most_behind = 0;
    pc::VirtualTime most_ahead = 0;
    // Frames by how far the wall clock was behind after the sleep, in
    // whole milliseconds (the last bucket holds everything beyond).
    std::array<std::int64_t, 64> behind_ms{};
    pc::VirtualTime last_offset = 0;
};

class Desktop {
public:
    // The typematic figures of a PC keyboard's power-on default.
    static constexpr pc::VirtualTime kTypematicDelay = 500 * pc::kMillisecond;
    static constexpr int kTypematicRateTenths = 109;  // 10.9 keys a second
    static constexpr std::int64_t kMessageShownFor = 3 * pc::kSecond;

    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Opens the window (the video subsystem must work) and the sound
    // device (without one: a one-line notice, and the disk runs silent).
    bool Open(const DesktopSettings& settings, std::string& error);
    // Takes over the machine's audio (passing it on to the sink that was
    // there) and starts following its retraces.
    void Attach(pc::Machine& machine);
    void Detach();
    // After the program ended: keeps its last screen up until a key or the
    // window's close.
    void Linger();

    bool Closed() const { return closed_; }
    const DesktopStats& Stats() const { return stats_; }
    WindowView& View() { return view_; }
    AudioOutput& Audio() { return live_.Output(); }
    const WallPacer& Pacer() const { return live_.Pacer(); }
    std::string Title() const;

private:
    enum class Mode { kRunning, kPaused, kEnded };

    void OnRetrace(pc::VirtualTime t);
    void PresentIfDue(pc::VirtualTime t);
    // One window event; false when it was the machine's switch-off.
    bool HandleEvent(const SDL_Event& e, Mode mode);
    void KeyDown(const SDL_KeyboardEvent& key, Mode mode);
    void OnTypematic(pc::VirtualTime due);
    void PauseUntilResumed(pc::VirtualTime t);
    void SavePicture();
    void ToggleRecording();
    void ToggleVideo();
    // The recordings that listen to the card beside the sound device.
    void ListenersChanged();
    void Notify(const std::string& message);
    void RefreshTitle();
    std::filesystem::path NextCaptureName(const char* extension) const;

    // First member, so SDL closes after the window and the device.
    struct SdlLibrary {
        bool started = false;
        ~SdlLibrary() {
            if (started) SDL_Quit();
        }
    } sdl_;
    DesktopSettings settings_;
    WindowView view_;
    LiveAudio live_;
    runner::FrameGrabber grabber_;
    pc::Machine* machine_ = nullptr;
    runner::SoundFileWriter recording_;
    std::filesystem::path recording_path_;
    bool recording_on_ = false;
    runner::VideoRecorder video_;
    runner::AudioFanOut listeners_;
    std::unique_ptr<pc::Timer> frame_timer_;
    std::unique_ptr<pc::Timer> typematic_timer_;
    SDL_Scancode held_ = SDL_SCANCODE_UNKNOWN;
    Uint16 modifiers_ = KMOD_NONE;  // as the last key event left them
    pc::VirtualTime held_since_ = 0;
    std::int64_t held_repeats_ = 0;
    Mode mode_ = Mode::kRunning;
    bool closed_ = false;
    bool resume_ = false;
    bool dismissed_ = false;
    std::int64_t present_credit_ = 0;
    std::int64_t last_tick_wall_ = 0;
    std::int64_t present_period_ = 0;
    std::string message_;
    std::int64_t message_until_ = 0;
    std::string shown_title_;
    DesktopStats stats_;
};

}  // namespace sdl_front
