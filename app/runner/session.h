#pragma once
// One run of the disk on an emulated PC, as the command line asked for it:
// the machine built from the runner options and the environment, scripted
// keys, screen shots, the sound recording and what the program prints.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/runner/audio_fan_out.h"
#include "app/runner/demo_script.h"
#include "app/runner/machine_config.h"
#include "app/runner/options.h"
#include "app/runner/program_run.h"
#include "app/runner/screen_capture.h"
#include "app/runner/sound_file.h"
#include "app/runner/video_progress.h"
#include "app/runner/video_capture.h"
#include "pc/machine.h"

namespace runner {

// The line the runner adds on stderr when the program ended on a PC
// without a sound card; empty when the PC has one.
std::string NoCardNotice(const pc::MachineConfig& config);

// The default data directory: "data" next to the executable.
std::filesystem::path DefaultDataDir(const char* argv0);

class Session {
public:
    explicit Session(const RunnerOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Builds the machine and arms the scripted events; false with `error`
    // on a bad setting (missing data directory, unwritable WAV or video
    // file).
    bool Prepare(const std::filesystem::path& default_data_dir, std::string& error);
    // Runs the program to its end (or the machine's end) and finishes the
    // captures; when the program ended on a PC without a sound card, says
    // so on stderr. Returns the runner's exit status.
    int Run();
    // The same with another program piece in place of the disk (the players).
    int Run(const std::function<void()>& piece);

    pc::Machine& Machine() { return *machine_; }
    const RunResult& Result() const { return result_; }
    // The PNG files the run wrote.
    const std::vector<std::string>& ShotsWritten() const { return shots_written_; }

private:
    void TakeShot(const ShotRequest& shot);
    void FinishVideo();

    RunnerOptions options_;
    std::unique_ptr<pc::Machine> machine_;
    SoundFileWriter wav_;
    std::unique_ptr<VideoCapture> video_;  // while --video records
    std::unique_ptr<VideoProgress> progress_;
    AudioFanOut audio_;
    std::unique_ptr<pc::Timer> key_timer_;
    std::unique_ptr<pc::Timer> shot_timer_;
    std::unique_ptr<DemoPlayer> demo_;
    std::vector<std::string> shots_written_;
    std::size_t next_key_ = 0;
    std::size_t next_shot_ = 0;
    std::optional<VgaFont> font_;
    bool font_tried_ = false;
    RunResult result_;
    int status_ = 0;
};

}  // namespace runner
