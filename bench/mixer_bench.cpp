// The software mixer's throughput: MixFillBuffer on 1,024-byte buffers at
// 43,478 Hz, sequencer ticks included, for 8 and 32 sounding channels.
// Real time needs 43,478 samples a second; the counter says how many the
// host makes, and voice_samples_per_s counts each channel's samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/runner/program_run.h"
#include "devices/mixer.h"
#include "devices/sb_state.h"
#include "frame/file_access.h"
#include "frame/host.h"
#include "music/music.h"
#include "pc/machine.h"
#include "tools/s3m/s3m_writer.h"

namespace {

// `channels` channels, each holding a different note of a looped sample.
s3m::Module Chord(int channels) {
    s3m::Module m;
    m.title = "mixer bench";
    m.channel_settings = s3m::Module::DefaultChannels(channels);
    m.orders = {0};
    s3m::Instrument sample;
    // The bytes are unsigned 8-bit around 128: at most 128 + 90 + 20 = 238 and at least 128 - 90 =
    // 38, so the sum always fits in a byte.
    for (int k = 0; k < 4096; ++k) sample.data.push_back(static_cast<std::uint8_t>(128 + 90 * std::sin(k * 0.07) + (k * 37 % 21)));
    sample.loop = true;
    // The loop from 1000 to the end keeps every channel sounding for as long as the timing loop
    // runs.
    sample.loop_start = 1000;
    sample.loop_end = 4096;
    m.instruments = {sample};
    m.patterns.resize(1);
    for (int c = 0; c < channels; ++c) {
        s3m::Cell cell;
        // The low nibble c % 12 stays in 0..11. For example, channel 0 gets 0x40 and channel 13
        // gets 0x40 + 0x10 + 1 = 0x51.
        cell.note = static_cast<std::uint8_t>(0x40 + 0x10 * (c % 3) + c % 12);
        cell.instrument = 1;
        cell.volume = 40;
        m.patterns[0].Set(0, c, cell);
    }
    return m;
}

void MixFillBufferBench(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    // Each channel count gets its own directory; it is removed at the end.
    const auto dir = std::filesystem::temp_directory_path() / ("tavren-mixer-bench-" + std::to_string(channels));
    std::filesystem::create_directories(dir);
    const std::vector<std::uint8_t> bytes = s3m::Write(Chord(channels));
    std::ofstream(dir / "BENCH.S3M", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    pc::MachineConfig config;
    config.data_dir = dir;
    // Gives the program the Sound Blaster's settings through the environment.
    config.environment = {{"BLASTER", "A220 I7 D1 T6"}};
    pc::Machine machine(config);
    runner::RunOnMachine(machine, [&] {
        TransferBuffer = HostAllocLow(kTransferBufferSize);
        // A static keeps its value from the 8-channel run into the 32-channel run, so it is reset
        // first.
        static ModuleRecord module;
        module = ModuleRecord{};
        // If any step fails, the run is marked with an error and the timing loop never runs.
        if (!MusLoadModule("BENCH.S3M", &module, LoadToCard) || !MusInit(2, 44100, 1024) || !MusStart(&module, 48)) {
            state.SkipWithError("the bench module did not start");
            return;
        }
        for (auto _ : state) {
            // Each iteration mixes one 1,024-byte buffer.
            MixFillBuffer(&module, SbPlayBufferA);
            benchmark::DoNotOptimize(SbPlayBufferA[0]);
        }
        MusShutdown();
    });
    state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1024, benchmark::Counter::kIsRate);
    state.counters["voice_samples_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1024 * channels, benchmark::Counter::kIsRate);
    // For example, 100 buffers per host second gives 102,400 / 43,478, about 2.36 times real time.
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1024 / 43478.0, benchmark::Counter::kIsRate);
    // Removes the module file and its directory once the counters are set.
    std::filesystem::remove_all(dir);
}
BENCHMARK(MixFillBufferBench)->Arg(8)->Arg(32);

}  // namespace
