// tavren-play: any S3M files through the disk's music library, on the
// same emulated PC and runner as the disk.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/runner/player.h"
#include "app/runner/player_options.h"
#include "app/runner/session.h"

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
    runner::Session session(options->runner);
    if (!session.Prepare(runner::DefaultDataDir(argv[0]), error)) {
        std::fprintf(stderr, "tavren-play: %s\n", error.c_str());
        return 2;
    }
    runner::PlayerSettings settings;
    settings.files = options->files;
    settings.card = options->card;
    settings.amplification = options->amplification;
    settings.rate = options->rate;
    settings.terminal = isatty(STDOUT_FILENO) != 0;
    const std::vector<std::string> dos_names = runner::MapPlayerFiles(session.Machine(), settings.files);
    runner::PlayerReport report;
    const int status = session.Run([&] { runner::PlayFiles(settings, dos_names, report); });
    return status != 0 ? status : (report.started.empty() ? 1 : 0);
}
