/*
 * Drives one emulated run from the runner options. Prepare builds the machine and puts the WAV and
 * video sinks behind one fan-out. It also arms two scheduler timers that walk the time-sorted key
 * and shot lists, plus the optional demo tour. Run then executes the program or a piece, reports
 * how it ended, closes the captures and prints a drawn text screen. Run needs a successful
 * Prepare, since it uses the machine.
 */
#include "app/runner/session.h"

#include "app/runner/frame_grabber.h"
#include "frame/start_up.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace runner {

std::filesystem::path DefaultDataDir(const char* argv0) {
    std::error_code ec;
    // The /proc link names the real executable even when it was started through a symlink or PATH.
    // Without it, argv0 made absolute is used, or "." when argv0 is null.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0 ? argv0 : ".", ec);
    return exe.parent_path() / "data";
}

Session::Session(const RunnerOptions& options) : options_(options) {}

Session::~Session() {
    // A run that never ran still leaves a finished video file.
    if (video_ && video_->Recording()) {
        // The audio sink is detached before the video stops, so the machine no longer feeds a
        // capture that is being finished.
        machine_->SetAudioSink(nullptr);
        std::string ignored;
        video_->Stop(ignored);
    }
    // The timers and the demo player are released first, in this order, while the machine they
    // were made with still exists.
    key_timer_.reset();
    shot_timer_.reset();
    demo_.reset();
}

bool Session::Prepare(const std::filesystem::path& default_data_dir, std::string& error) {
    auto config = MachineConfigFor(options_, default_data_dir, error);
    if (!config) return false;
    machine_ = std::make_unique<pc::Machine>(std::move(*config));
    machine_->SetPrinter([](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    });
    if (!options_.wav_path.empty()) {
        if (!wav_.Open(options_.wav_path, options_.record_format, error)) return false;
        audio_.Add(&wav_);
    }
    if (!options_.video_path.empty()) {
        video_ = MakeVideoCapture();
        if (!video_) {
            error = "this program does not record videos";
            return false;
        }
        if (options_.headless) {
            progress_ = std::make_unique<VideoProgress>(options_.video_path);
            video_->SetProgress([this](pc::VirtualTime done) { progress_->Update(done); });
        }
        if (!video_->Start(*machine_, options_.video_path, options_.video, error)) return false;
        audio_.Add(video_.get());
    }
    if (!audio_.Empty()) machine_->SetAudioSink(&audio_);
    auto& keys = options_.keys;
    // Stable sorting keeps keys with the same time in command-line order. One timer then chains
    // through the list: each firing types key next_key_ and arms the next key's time.
    std::stable_sort(keys.begin(), keys.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.at < b.at; });
    key_timer_ = std::make_unique<pc::Timer>(machine_->scheduler, [this](pc::VirtualTime) {
        const auto& k = options_.keys[next_key_++];
        machine_->TypeKey(k.key.scan_code, k.key.character);
        if (next_key_ < options_.keys.size()) key_timer_->Arm(options_.keys[next_key_].at);
    });
    if (!keys.empty()) key_timer_->Arm(keys.front().at);

    auto& shots = options_.shots;
    std::stable_sort(shots.begin(), shots.end(), [](const ShotRequest& a, const ShotRequest& b) { return a.at < b.at; });
    // Shots use the same chain. next_shot_ marks the first shot not yet taken, which Run checks at
    // the end.
    shot_timer_ = std::make_unique<pc::Timer>(machine_->scheduler, [this](pc::VirtualTime) {
        TakeShot(options_.shots[next_shot_++]);
        if (next_shot_ < options_.shots.size()) shot_timer_->Arm(options_.shots[next_shot_].at);
    });
    if (!shots.empty()) shot_timer_->Arm(shots.front().at);
    if (options_.demo) {
        DemoPlayer::ShotTaker take_shot;
        if (!options_.demo_shot_dir.empty()) {
            take_shot = [this](const std::string& label) {
                // Demo shots are numbered by how many PNG files have been written so far, scripted
                // ones included: after two writes, label "menu" gives 3-menu.png.
                const auto path = std::filesystem::path(options_.demo_shot_dir) /
                                  (std::to_string(shots_written_.size() + 1) + "-" + label + ".png");
                TakeShot({machine_->Now(), path.string()});
            };
        }
        demo_ = std::make_unique<DemoPlayer>(*machine_, DemoTour(), std::move(take_shot));
    }
    if (options_.until) machine_->PowerOffAt(*options_.until);
    return true;
}

void Session::TakeShot(const ShotRequest& shot) {
    std::string error;
    Picture picture;
    if (machine_->vga.Mode() == pc::VideoMode::kGraphics320x200) {
        picture = CaptureGraphics(*machine_);
    } else {
        // The font is loaded at most once. If loading fails, the message is printed once and later
        // text-mode shots are skipped without changing the status.
        if (!font_tried_) {
            font_tried_ = true;
            font_ = LoadSystemVgaFont(error);
            if (!font_) std::fprintf(stderr, "tavren: %s; text-mode shots are not taken\n", error.c_str());
        }
        if (!font_) return;
        const bool blink_on = BlinkOn(machine_->Now());
        picture = CaptureText(*machine_, *font_, true, blink_on);
    }
    // A failed write sets exit status 1 but the run goes on; only shots actually written are
    // listed.
    if (!WritePng(picture, shot.path, error)) {
        std::fprintf(stderr, "tavren: %s\n", error.c_str());
        status_ = 1;
        return;
    }
    shots_written_.push_back(shot.path);
}

std::string NoCardNotice(const pc::MachineConfig& config) {
    if (config.gus.present || config.sb.present) return {};
    return "tavren: no sound card was found: --no-gus and --no-sb took both out (ULTRASND and BLASTER say where "
           "the cards sit)\n";
}

void Session::FinishVideo() {
    if (!video_ || !video_->Recording()) return;
    std::string error;
    if (video_->Stop(error)) {
        if (progress_) progress_->Done(video_->Length());
        return;
    }
    if (progress_) progress_->Abandon();
    std::fprintf(stderr, "tavren: %s\n", error.c_str());
    status_ = 1;
}

int Session::Run() {
    const int status = Run([] { ProgramMain(); });
    // The notice is printed only when the program left through DOS exit, not on power off or a
    // halt.
    if (result_.end == RunEnd::kProgramExit) std::fputs(NoCardNotice(machine_->Config()).c_str(), stderr);
    return status;
}

int Session::Run(const std::function<void()>& piece) {
    result_ = RunOnMachine(*machine_, piece);
    if (result_.end == RunEnd::kHalted) std::fprintf(stderr, "tavren: run ended: %s\n", result_.halt_reason.c_str());
    // Only the first unreached shot is named.
    if (next_shot_ < options_.shots.size())
        std::fprintf(stderr, "tavren: the run ended before the shot at %s\n", options_.shots[next_shot_].path.c_str());
    FinishVideo();
    std::string error;
    if (!wav_.Close(error)) {
        std::fprintf(stderr, "tavren: %s\n", error.c_str());
        status_ = 1;
    }
    if (machine_->vga.Mode() == pc::VideoMode::kText80x25 && TextScreenDrawn(*machine_)) {
        // Colour escapes are used only when stdout is a terminal, so redirected output gets plain
        // text.
        const std::string text = TextScreenToString(*machine_, isatty(STDOUT_FILENO) != 0);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    // How the run ended (exit, power off, halt) does not change the status; only capture and file
    // failures do.
    return status_;
}

}  // namespace runner
