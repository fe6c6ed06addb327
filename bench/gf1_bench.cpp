// The GF1's render: every active voice sounding (8-bit and 16-bit loops,
// interpolating, panned), mixed and held to the 44.1 kHz DAC, with 14
// voices (44,100 frames a second) and 32 (19,293); either ramping up and
// down all the time (a volume step every frame) or holding their volume
// as a note mostly does. The counter is voice-samples made per second of
// host time; real time needs 617,400 a second whatever the voice count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pc/audio_sink.h"
#include "pc/gf1.h"
#include "pc/machine.h"

namespace {

struct Discard : pc::AudioSink {
    void Write(int, int, const std::int16_t* samples, std::size_t frames) override {
        if (frames) last = samples[0];
    }
    std::int16_t last = 0;
};

constexpr std::uint16_t kBase = 0x240;

void Write8(pc::Machine& m, std::uint8_t reg, std::uint8_t value) {
    m.Out8(kBase + 0x103, reg);
    m.Out8(kBase + 0x105, value);
}
void Write16(pc::Machine& m, std::uint8_t reg, std::uint16_t value) {
    m.Out8(kBase + 0x103, reg);
    m.Out16(kBase + 0x104, value);
}
void Address(pc::Machine& m, std::uint8_t reg, std::uint32_t a) {
    Write16(m, reg, static_cast<std::uint16_t>((a >> 7) & 0x1FFF));
    Write16(m, static_cast<std::uint8_t>(reg + 1), static_cast<std::uint16_t>((a & 0x7F) << 9));
}

void Gf1Render(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const bool ramping = state.range(1) != 0;
    pc::MachineConfig config;
    pc::Machine m(config);
    Discard sink;
    m.SetAudioSink(&sink);
    Write8(m, 0x4C, 7);
    m.Out8(kBase, 0x08);
    Write8(m, 0x0E, static_cast<std::uint8_t>(0xC0 | (voices - 1)));
    // 64 KB of sample data.
    for (std::uint32_t a = 0; a < 0x10000; ++a) {
        Write16(m, 0x43, static_cast<std::uint16_t>(a));
        Write8(m, 0x44, 0);
        m.Out8(kBase + 0x107, static_cast<std::uint8_t>((a * 37) ^ (a >> 5)));
    }
    for (int v = 0; v < voices; ++v) {
        m.Out8(kBase + 0x102, static_cast<std::uint8_t>(v));
        const std::uint32_t start = 0x100u * static_cast<std::uint32_t>(v);
        const bool sixteen = v % 4 == 3;
        const std::uint32_t first = sixteen ? start / 2 : start;
        Address(m, 0x02, first);
        Address(m, 0x04, first + 0x3000);
        Address(m, 0x0A, first);
        Write16(m, 0x01, static_cast<std::uint16_t>(0x200 + 0x57 * v));
        Write8(m, 0x0C, static_cast<std::uint8_t>(v % 16));
        Write8(m, 0x06, 0x01);
        Write8(m, 0x07, 0x80);
        Write8(m, 0x08, 0xF0);
        Write16(m, 0x09, 0xA000);
        Write8(m, 0x0D, ramping ? 0x18 : 0x03);  // ramps bouncing between 0x800 and 0xF00, or none
        Write8(m, 0x00, static_cast<std::uint8_t>(sixteen ? 0x0C : 0x08));
    }
    const int rate = m.gus->OutputRate();
    std::int64_t frames = 0;
    for (auto _ : state) {
        m.AdvanceBy(10 * pc::kMillisecond);
        m.FlushAudio();
        frames += rate / 100;
    }
    benchmark::DoNotOptimize(sink.last);
    state.counters["voice_samples_per_s"] = benchmark::Counter(static_cast<double>(frames) * voices, benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(frames) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(Gf1Render)->ArgsProduct({{14, 32}, {0, 1}})->ArgNames({"voices", "ramping"})->Unit(benchmark::kMicrosecond);

}  // namespace
