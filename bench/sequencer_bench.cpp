// SeqTick on the largest song of the corpus (or of the built data when the
// corpus is absent): ticks per second and packed pattern bytes decoded per
// second, and the heap allocations a tick makes (there must be none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "app/runner/program_run.h"
#include "frame/file_access.h"
#include "frame/host.h"
#include "music/music.h"
#include "music/sequencer.h"
#include "pc/machine.h"

// Every allocation of the benchmark program is counted, so the tick loop
// can show that it makes none.
namespace {
std::atomic<long> heap_allocations{0};
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++heap_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

constexpr int kTicksPerPass = 3000;  // a minute of song at tempo 125

fs::path LargestSong() {
    fs::path best;
    std::uintmax_t best_size = 0;
    std::error_code ec;
#ifdef TAVREN_CORPUS_DIR
    for (const auto& e : fs::directory_iterator(fs::path(TAVREN_CORPUS_DIR) / "s3m" / "songs", ec))
        if (e.is_regular_file() && e.file_size() > best_size) best = e.path(), best_size = e.file_size();
#endif
    if (best.empty())
        for (const auto& e : fs::directory_iterator(TAVREN_DATA_DIR, ec))
            if (e.path().extension() == ".s3m" && e.file_size() > best_size) best = e.path(), best_size = e.file_size();
    return best;
}

// Packed bytes of the row at `p`: entries up to and including the closing 0.
std::uint32_t RowBytes(const ModuleRecord& m, const std::uint8_t* p) {
    const std::uint8_t* end = m.image + m.imageSize;
    const std::uint8_t* at = p;
    while (at < end && *at != 0) {
        const std::uint8_t flag = *at++;
        at += (flag & 0x20 ? 2 : 0) + (flag & 0x40 ? 1 : 0) + (flag & 0x80 ? 2 : 0);
    }
    return static_cast<std::uint32_t>((at < end ? at + 1 : end) - p);
}

void BM_SeqTick(benchmark::State& state) {
    const fs::path song = LargestSong();
    if (song.empty()) {
        state.SkipWithError("no song to play");
        return;
    }
    pc::MachineConfig config;
    config.data_dir = song.parent_path();
    pc::Machine machine(config);
    machine.dos.MapName("BENCH.S3M", song);
    runner::RunOnMachine(machine, [&] {
        TransferBuffer = HostAllocLow(kTransferBufferSize);
        ChannelArray = reinterpret_cast<ChannelRecord*>(HostAllocHigh(sizeof(ChannelRecord) * kChannelCount));
        ModuleRecord module{};
        if (!MusLoadModule("BENCH.S3M", &module, 0)) {
            state.SkipWithError("the song does not load");
            return;
        }
        // The bytes one pass decodes, counted once outside the timing.
        std::uint64_t bytes_per_pass = 0;
        SeqResetPlayback(&module);
        for (int t = 0; t < kTicksPerPass; ++t) {
            const std::uint8_t* row = module.rowPointer;
            const bool decodes = module.ticksLeft == 1 && module.patternDelay == 0 && row != nullptr;
            if (decodes) bytes_per_pass += RowBytes(module, row);
            SeqTick(&module);
        }
        const long allocations_before = heap_allocations.load();
        for (auto _ : state) {
            SeqResetPlayback(&module);
            for (int t = 0; t < kTicksPerPass; ++t) {
                SeqTick(&module);
                for (int c = 0; c < kChannelCount; ++c) ChannelArray[c].updateFlags = 0;
            }
            benchmark::DoNotOptimize(ChannelArray[0].outPeriod);
        }
        const long allocated = heap_allocations.load() - allocations_before;
        const auto passes = static_cast<double>(state.iterations());
        state.counters["ticks/s"] = benchmark::Counter(passes * kTicksPerPass, benchmark::Counter::kIsRate);
        state.counters["channels"] = module.channelCount;
        state.counters["allocations/tick"] =
            static_cast<double>(allocated) / (passes * kTicksPerPass);
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes_per_pass) * state.iterations());
        state.SetLabel(song.filename().string());
    });
}
BENCHMARK(BM_SeqTick)->Unit(benchmark::kMicrosecond);

}  // namespace
