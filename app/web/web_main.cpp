// tavren in a web page: the address's settings, the machine with the data
// the page packed at /data, the front end, the program.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/runner/machine_config.h"
#include "app/runner/program_run.h"
#include "app/web/page_calls.h"
#include "app/web/web_front.h"

namespace {

// The page packs the system's VGA font uncompressed at this path.
constexpr const char* kFontPath = "/font/vga8x16.psf";
constexpr const char* kDataDir = "/data";

// The whole file is read into memory. A failure is only reported; the nullopt goes on to WebFront
// as it is.
std::optional<runner::VgaFont> LoadPackedFont() {
    std::ifstream in(kFontPath, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    auto font = runner::VgaFontFromPsf(bytes.data(), bytes.size(), kFontPath, error);
    if (!font) std::fprintf(stderr, "tavren: %s; text mode shows a black screen\n", error.c_str());
    return font;
}

// The error goes to both stderr and the page. Its return value becomes main's exit status.
int Fail(const std::string& error) {
    std::fprintf(stderr, "tavren: %s\n", error.c_str());
    tavren_page_ended(("error: " + error).c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    // With no argument the query is empty. That parses to default settings: live mode with no
    // shots and no keys.
    const auto settings = web_front::ParseWebAddress(argc > 1 ? argv[1] : "", error);
    if (!settings) return Fail(error);
    auto config = runner::MachineConfigFor(settings->run, kDataDir, error);
    if (!config) return Fail(error);
    pc::Machine machine(std::move(*config));
    machine.SetPrinter([](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
    web_front::WebFront front(*settings, LoadPackedFont());
    // Attach has to come before RunProgram so the retrace, shot and key timers and the audio sink
    // are in place from the machine's first step.
    front.Attach(machine);
    const runner::RunResult result = runner::RunProgram(machine);
    // Takes the timers, the keydown callback and the sink off the machine before the end is
    // reported to the page.
    front.Detach();
    std::fflush(stdout);
    // A program that returns and one that exits both report "exit". kPowerOff comes from the
    // `until` time that Attach handed to PowerOffAt.
    switch (result.end) {
    case runner::RunEnd::kReturned:
    case runner::RunEnd::kProgramExit: tavren_page_ended("exit"); break;
    case runner::RunEnd::kPowerOff: tavren_page_ended("until"); break;
    case runner::RunEnd::kHalted: tavren_page_ended(("halt: " + result.halt_reason).c_str()); break;
    }
    // The result is 0 however the run ended; only a failure before the run returns 2.
    return 0;
}
