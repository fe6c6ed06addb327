// tavren-play: any S3M files through the disk's music library, on the
// same emulated PC and runner as the disk: live on the sound device with a
// terminal screen, or rendered to a sound file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/player/live_player.h"
#include "app/player/terminal.h"
#include "app/runner/module_info.h"
#include "app/runner/player.h"
#include "app/runner/player_options.h"
#include "app/runner/session.h"
#include "app/runner/silent_run.h"

namespace {

int DescribeFiles(const std::vector<std::string>& files) {
    bool any = false;
    for (const auto& file : files) {
        std::string text;
        const bool ok = runner::DescribeModule(file, text);
        any = any || ok;
        // Line by line: a file name's own bytes never reach the terminal raw.
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            std::fprintf(ok ? stdout : stderr, "%s\n", player_ui::Printable(text.substr(start, end - start)).c_str());
    }
    return any ? 0 : 1;
}

void Shuffle(runner::PlayerOptions& options) {
    std::mt19937 random(options.seed ? *options.seed : std::random_device{}());
    std::shuffle(options.files.begin(), options.files.end(), random);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = runner::ParsePlayerOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "tavren-play: %s\n", error.c_str());
        return 2;
    }
    if (options->runner.help) {
        std::fputs(runner::PlayerHelpText().c_str(), stdout);
        return 0;
    }
    if (options->info) return DescribeFiles(options->files);
    if (options->shuffle) Shuffle(*options);

    runner::PlayerSettings settings;
    settings.files = options->files;
    settings.card = options->card;
    settings.amplification = options->amplification;
    settings.rate = options->rate;
    settings.loop_list = options->loop;
    // Each song's playing time, from a silent run before the machine starts.
    for (const auto& file : settings.files) {
        const runner::SilentRunResult measured = runner::MeasureSong(file);
        settings.lengths.push_back(measured.ended ? std::optional<double>(measured.length_s) : std::nullopt);
    }

    runner::Session session(options->runner);
    if (!session.Prepare(runner::DefaultDataDir(argv[0]), error)) {
        std::fprintf(stderr, "tavren-play: %s\n", error.c_str());
        return 2;
    }
    const bool live = !options->runner.headless;
    const bool screen = live && term::Terminal::Interactive();
    runner::PlayerState state;
    settings.state = &state;
    settings.terminal = isatty(STDOUT_FILENO) != 0;
    if (screen) settings.out = nullptr;
    // A render shows its progress on stderr when someone watches there.
    settings.render_progress = options->runner.headless && !options->runner.wav_path.empty() && isatty(STDERR_FILENO) != 0;
    if (settings.render_progress && settings.terminal) settings.status = false;

    player_ui::LivePlayer front;
    if (live) {
        if (!front.Open(options->runner.latency_ms, error)) {
            std::fprintf(stderr, "tavren-play: no sound device (%s); render instead with --out FILE.wav (or .flac, .ogg)\n",
                         error.c_str());
            return 1;
        }
        if (!front.Attach(session.Machine(), settings, state, screen, error)) {
            std::fprintf(stderr, "tavren-play: %s\n", error.c_str());
            return 1;
        }
    }
    const std::vector<std::string> dos_names = runner::MapPlayerFiles(session.Machine(), settings.files);
    runner::PlayerReport report;
    const int status = session.Run([&] { runner::PlayFiles(settings, dos_names, report); });
    front.Detach();
    return status != 0 ? status : (report.started.empty() ? 1 : 0);
}
