// A stand-in for the disk's busiest screen, run in the window in real time
// for bench/sdl_cpu.sh: a mode-13h picture whose bottom strip changes at
// every retrace (the menu's level meters), a palette fade every ten
// seconds (the song switch), and a card's output: the UltraSound's
// 44.1 kHz stereo (which the sound device takes as it is), then for the
// second half the Sound Blaster's 43,478 Hz mono (which it resamples).
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/runner/program_run.h"
#include "app/sdl/desktop.h"
#include "frame/host.h"

namespace {

void WaitRetrace() {
    while (In8(0x3DA) & 8) {
    }
    while (!(In8(0x3DA) & 8)) {
    }
}

void SetPalette(int level) {
    Out8(0x3C8, 0);
    for (int i = 0; i < 256; ++i) {
        Out8(0x3C9, static_cast<std::uint8_t>((i & 63) * (64 - level) / 64));
        Out8(0x3C9, static_cast<std::uint8_t>(((i >> 2) & 63) * (64 - level) / 64));
        Out8(0x3C9, static_cast<std::uint8_t>((63 - (i & 63)) * (64 - level) / 64));
    }
}

[[noreturn]] void BusyScreen() {
    EnableInterrupts();
    RealModeCall.eax = 0x13;
    HostRealInt(0x10, RealModeCall);
    std::uint8_t* screen = HostLinearToPtr(0xA0000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[y * 320 + x] = static_cast<std::uint8_t>((x ^ y) + y);
    SetPalette(0);
    for (std::uint32_t frame = 0;; ++frame) {
        WaitRetrace();
        // The strip: four meters of changing length.
        for (int y = 185; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const std::uint32_t meter = (frame * 7 + static_cast<std::uint32_t>(x / 80) * 13) % 80;
                screen[y * 320 + x] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(x % 80) < meter ? 200 : 16);
            }
        }
        const std::uint32_t in_cycle = frame % 700;  // every ten seconds
        if (in_cycle < 128) SetPalette(in_cycle < 64 ? static_cast<int>(in_cycle) : static_cast<int>(127 - in_cycle));
    }
}

// A card rendering up to now every 5 ms of virtual time.
class FakeCard {
public:
    FakeCard(pc::Machine& m, pc::VirtualTime switch_at) : m_(m), switch_at_(switch_at), timer_(m.scheduler, [this](pc::VirtualTime t) { Tick(t); }) {
        timer_.Arm(5 * pc::kMillisecond);
    }

private:
    void Tick(pc::VirtualTime t) {
        const bool gus = t < switch_at_;
        const int rate = gus ? 44100 : 43478;  // the DSP's time constant 233
        if (rate != rate_) {
            rate_ = rate;
            rate_start_ = last_;
            made_ = 0;
        }
        const std::int64_t want = pc::ClocksAt(t - rate_start_, rate);
        const std::size_t frames = static_cast<std::size_t>(want - made_);
        made_ = want;
        last_ = t;
        block_.resize(frames * 2);
        for (std::size_t i = 0; i < frames; ++i) {
            const auto v = static_cast<std::int16_t>(8000 * std::sin(phase_));
            phase_ += 2 * 3.14159265358979 * 440 / rate;
            block_[i * 2] = v;
            block_[i * 2 + 1] = v;
        }
        // The SB's block is mono: the first half of the stereo one.
        if (!gus)
            for (std::size_t i = 0; i < frames; ++i) block_[i] = block_[i * 2];
        if (m_.Audio() && frames) m_.Audio()->Write(rate, gus ? 2 : 1, block_.data(), frames);
        timer_.Arm(t + 5 * pc::kMillisecond);
    }
    pc::Machine& m_;
    pc::VirtualTime switch_at_;
    pc::Timer timer_;
    int rate_ = 0;
    pc::VirtualTime rate_start_ = 0;
    pc::VirtualTime last_ = 0;
    std::int64_t made_ = 0;
    double phase_ = 0;
    std::vector<std::int16_t> block_;
};

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    pc::MachineConfig config;
    config.data_dir = TAVREN_LOAD_DATA_DIR;
    pc::Machine machine(config);
    sdl_front::Desktop desktop;
    std::string error;
    if (!desktop.Open({}, error)) {
        std::fprintf(stderr, "sdl_load: %s\n", error.c_str());
        return 2;
    }
    FakeCard card(machine, seconds * pc::kSecond / 2);
    desktop.Attach(machine);
    machine.PowerOffAt(seconds * pc::kSecond);
    const double cpu_before = CpuSeconds();
    runner::RunOnMachine(machine, [] { BusyScreen(); });
    const double cpu = CpuSeconds() - cpu_before;
    const auto& s = desktop.Stats();
    const auto& l = desktop.Audio().Ledger();
    std::printf("renderer %s, %lld frames, %lld presents, behind at most %.2f ms, ahead at most %.2f ms\n",
                desktop.View().RendererName(), static_cast<long long>(s.frames), static_cast<long long>(s.presents),
                static_cast<double>(s.most_behind) / 1e6, static_cast<double>(s.most_ahead) / 1e6);
    std::printf("audio: %llu card frames, %llu gap frames, %d underruns, %d overflows at %d Hz\n",
                static_cast<unsigned long long>(l.card_frames), static_cast<unsigned long long>(l.gap_frames),
                l.underruns, l.overflows, desktop.Audio().DeviceRate());
    std::printf("cpu %.2f s in %d s: %.2f%% of one core\n", cpu, seconds, 100.0 * cpu / seconds);
    desktop.Detach();
    return 0;
}
