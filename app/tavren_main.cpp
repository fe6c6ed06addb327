// tavren: the music disk on its emulated PC.
#include <cstdio>
#include <string>
#include <vector>

#include "app/runner/options.h"
#include "app/runner/session.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = runner::ParseRunnerOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "tavren: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(runner::RunnerHelpText("tavren").c_str(), stdout);
        return 0;
    }
    runner::Session session(*options);
    if (!session.Prepare(runner::DefaultDataDir(argv[0]), error)) {
        std::fprintf(stderr, "tavren: %s\n", error.c_str());
        return 2;
    }
    return session.Run();
}
