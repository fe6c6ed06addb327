// tavren-soak: the disk run headless like `tavren --headless`, with an
// observer outside the program that looks once a virtual second for a
// finished song switch and then notes the pool levels, the card memory in
// use and the host's resident memory. Every switch must leave the pools
// and the card as the first switch left them. Prints one line a switch
// and a summary; exits 1 when a level moved or the run ended early.
// The songs differ in size, so each switch is held against the first
// switch to the same song.
#include <cstdio>
#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/runner/options.h"
#include "app/runner/session.h"
#include "frame/host.h"
#include "frame/program_settings.h"
#include "music/music.h"
#include "presentation/menu.h"

namespace {

struct Levels {
    std::uint32_t low = 0, high = 0, card = 0;
    bool operator==(const Levels&) const = default;
};

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0, pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return pages_resident * 4;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = runner::ParseRunnerOptions(args, error);
    if (!options || !options->until) {
        std::fprintf(stderr, "tavren-soak: %s\n", options ? "give --until=SECONDS" : error.c_str());
        return 2;
    }
    options->headless = true;
    runner::Session session(*options);
    if (!session.Prepare(runner::DefaultDataDir(argv[0]), error)) {
        std::fprintf(stderr, "tavren-soak: %s\n", error.c_str());
        return 2;
    }
    pc::Machine& machine = session.Machine();
    std::array<std::optional<Levels>, kSongCount + 1> first{};
    std::uint8_t seen_song = 0;
    int switches = 0, moved = 0;
    long rss_first = 0, rss_last = 0;
    pc::Timer look(machine.scheduler, [&](pc::VirtualTime due) {
        look.Arm(due + pc::kSecond);
        // Between two switches only: outside every interrupt, none half done.
        const std::uint8_t song = ProgramSettings.currentSong;
        if (machine.InterruptDepth() != 0 || SongSwitchInProgress() || song == seen_song || song > kSongCount) return;
        // The first song is the one the disk starts with, not a switch: the
        // disk is still setting up around it.
        const bool start = seen_song == 0;
        seen_song = song;
        if (start) return;
        ++switches;
        const Levels now{machine.memory.low_pool.Available(), machine.memory.high_pool.Available(), CardMemoryUsed};
        rss_last = ResidentKb();
        if (rss_first == 0) rss_first = rss_last;
        if (!first[song]) first[song] = now;
        const bool same = now == *first[song];
        moved += same ? 0 : 1;
        const ModuleRecord* module = ProgramSettings.moduleRecord;
        std::printf("switch to song %u at %.0f s: image %u bytes at %u, low pool free %u, high pool free %u, card memory used %u (DMA upload %s), host resident %ld KB%s\n",
                    song, static_cast<double>(due) / pc::kSecond, module->imageSize, HostPtrToLinear(module->image), now.low, now.high, now.card, DmaUploadEnabled ? "on" : "off", rss_last,
                    same ? "" : "  <- differs from this song's first time");
        std::fflush(stdout);
    });
    look.Arm(pc::kSecond);
    const int status = session.Run();
    const double reached = static_cast<double>(machine.Now()) / pc::kSecond;
    const bool whole = session.Result().end == runner::RunEnd::kPowerOff;
    std::printf("ran to %.0f virtual s (%s), %d switches, %d with levels that moved; host resident %ld KB at the first, %ld KB at the last\n",
                reached, whole ? "switched off at --until" : "ended early", switches, moved, rss_first, rss_last);
    if (!whole || moved != 0 || switches < 2) return 1;
    return status;
}
