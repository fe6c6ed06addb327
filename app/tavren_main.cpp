// tavren: the music disk on its emulated PC, in a window where there is a
// display, headless otherwise.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/runner/options.h"
#include "app/runner/session.h"
#include "app/runner/video_recorder.h"
#include "app/sdl/run_window.h"

namespace {

// Any setup failure returns 2, as in the other paths here; the endless-run notice goes to stderr
// only once the data is prepared.
int RunHeadless(const runner::RunnerOptions& options, const char* argv0) {
    std::string error;
    runner::Session session(options);
    if (!session.Prepare(runner::DefaultDataDir(argv0), error)) {
        std::fprintf(stderr, "tavren: %s\n", error.c_str());
        return 2;
    }
    std::fputs(runner::EndlessRunNotice(options).c_str(), stderr);
    return session.Run();
}

// Where the tour's files go without a display: ./tavren-demo, or the
// temporary directory when the current one cannot be written.
std::filesystem::path DemoOutputDir() {
    // The error_code overloads keep failures from throwing; the current directory is tried first,
    // then the temporary one.
    std::error_code ec;
    for (const auto& base : {std::filesystem::current_path(ec), std::filesystem::temp_directory_path(ec)}) {
        const auto dir = base / "tavren-demo";
        std::filesystem::create_directories(dir, ec);
        const auto probe = dir / ".probe";
        // The result of create_directories is not trusted; only a file actually created proves the
        // directory writable, and the probe is removed again.
        if (std::FILE* f = std::fopen(probe.c_str(), "wb")) {
            std::fclose(f);
            std::filesystem::remove(probe, ec);
            return dir;
        }
    }
    // Empty when neither place can be written; main then runs the tour without files.
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    runner::InstallVideoRecorder();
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
    // An explicit headless run never probes for a display.
    if (options->headless) return RunHeadless(*options, argv[0]);

    std::string why;
    if (sdl_front::DisplayAvailable(why)) return sdl_front::RunInWindow(*options, runner::DefaultDataDir(argv[0]));

    // No display: the tour, headless, into files.
    const auto dir = DemoOutputDir();
    // The fallback rewrites the options: the tour runs headless, writing a WAV and screenshots
    // into dir unless a WAV path was already given.
    options->headless = true;
    options->demo = true;
    if (!dir.empty()) {
        if (options->wav_path.empty()) options->wav_path = (dir / "demo.wav").string();
        options->demo_shot_dir = dir.string();
    }
    std::fprintf(stderr, "tavren: no window (%s); playing --headless --demo%s\n", why.c_str(),
                 dir.empty() ? " without files (nowhere to write them)" : (" into " + dir.string()).c_str());
    std::string data_error;
    runner::Session session(*options);
    if (!session.Prepare(runner::DefaultDataDir(argv[0]), data_error)) {
        std::fprintf(stderr, "tavren: %s\n", data_error.c_str());
        return 2;
    }
    const int status = session.Run();
    std::string written = options->wav_path;
    // The WAV path and every shot the session reports are joined into one comma-separated line.
    for (const auto& shot : session.ShotsWritten()) written += (written.empty() ? "" : ", ") + shot;
    if (!written.empty()) std::fprintf(stderr, "tavren: wrote %s\n", written.c_str());
    return status;
}
