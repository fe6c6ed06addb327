#pragma once
// The Linux command line of the front ends: GNU long options for the
// runner; every other argument goes to the program as its DOS command tail.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/runner/key_script.h"
#include "app/runner/sound_format.h"
#include "app/runner/video_format.h"
#include "pc/virtual_time.h"

namespace runner {

struct ShotRequest {
    pc::VirtualTime at = 0;
    std::string path;
};

struct RunnerOptions {
    bool help = false;
    bool headless = false;
    std::string data_dir;  // empty: the data next to the executable
    std::vector<KeyEvent> keys;
    std::optional<pc::VirtualTime> until;
    std::vector<ShotRequest> shots;
    std::string wav_path;
    SoundFormat record_format = SoundFormat::kWav;  // of the file at wav_path
    std::string video_path;
    VideoFormat video;  // its size 0 x 0 until the kind's default is chosen
    bool no_gus = false;
    bool no_sb = false;
    std::uint32_t gus_memory_kb = 1024;
    // Window options (the desktop front end).
    int scale = 0;
    bool fullscreen = false;
    int latency_ms = 40;
    bool demo = false;
    // Where the tour's screen shots go (the fallback without a display);
    // empty: the tour takes none. Not a command-line option.
    std::string demo_shot_dir;
    std::string program_tail;
};

// Parses argv[1..]; on a bad option returns nullopt and sets `error` to a
// one-line message.
std::optional<RunnerOptions> ParseRunnerOptions(const std::vector<std::string>& args, std::string& error);

std::string RunnerHelpText(const std::string& program_name);

// A headless run with nothing that ends it (no --until, no ESC in --keys,
// no tour) waits for keys at full speed for ever: one line for stderr that
// says so and how to end it; empty for any other run.
std::string EndlessRunNotice(const RunnerOptions& options);

}  // namespace runner
