#pragma once
// Modules and notes for the UltraSound driver's tests: an S3M image made
// with the team's writer and put into the pools as the loader would, the
// channel records, and notes set on a channel the way the sequencer sets
// them.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/host.h"
#include "music/music.h"
#include "tools/s3m/s3m_writer.h"

namespace gus_test {

inline s3m::Instrument Sample(std::vector<std::uint8_t> data, bool loop = false, std::uint32_t loop_start = 0,
                              std::uint32_t loop_end = 0) {
    s3m::Instrument i;
    i.name = "sample";
    i.data = std::move(data);
    i.loop = loop;
    i.loop_start = loop_start;
    i.loop_end = loop_end;
    return i;
}

// Unsigned 8-bit samples as S3M holds them.
inline std::vector<std::uint8_t> Constant(std::size_t n, std::uint8_t value) { return std::vector<std::uint8_t>(n, value); }
inline std::vector<std::uint8_t> Ramp(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}
inline std::vector<std::uint8_t> SineCycle(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(128 + std::lround(100 * std::sin(2 * 3.14159265358979 * static_cast<double>(i) / static_cast<double>(n))));
    return v;
}

inline std::vector<std::uint8_t> ImageWith(const std::vector<s3m::Instrument>& instruments, int channels = 4) {
    s3m::Module m;
    m.title = "gus test";
    m.channel_settings = s3m::Module::DefaultChannels(channels);
    m.orders = {0};
    m.instruments = instruments;
    m.patterns.resize(1);
    return s3m::Write(m);
}

// The image in the high pool and the record fields the driver reads. Call
// inside a run.
inline ModuleRecord LoadImage(const std::vector<std::uint8_t>& bytes, std::uint8_t channels = 4) {
    ModuleRecord m{};
    m.image = HostAllocHigh(static_cast<std::uint32_t>(bytes.size()));
    std::memcpy(m.image, bytes.data(), bytes.size());
    m.imageSize = static_cast<std::uint32_t>(bytes.size());
    m.format = 1;
    m.orderCount = static_cast<std::uint16_t>(bytes[0x20] | (bytes[0x21] << 8));
    m.instrumentCount = static_cast<std::uint16_t>(bytes[0x22] | (bytes[0x23] << 8));
    m.globalVolume = 64;
    m.initialGlobalVolume = 64;
    m.initialSpeed = 6;
    m.channelCount = channels;
    m.speed = 6;
    m.tempo = 125;
    m.initialTempo = 125;
    return m;
}

inline void TakeChannels() {
    ChannelArray = reinterpret_cast<ChannelRecord*>(HostAllocHigh(sizeof(ChannelRecord) * kChannelCount));
    for (int c = 0; c < kChannelCount; ++c) {
        ChannelArray[c] = ChannelRecord{};
        ChannelArray[c].index = static_cast<std::uint8_t>(c);
        ChannelArray[c].instrument = 255;
        ChannelArray[c].panning = 7;
    }
}

// What the sequencer does for a note: the values, then the flags, in one
// step the interrupt cannot split.
inline void SetNote(int channel, std::uint8_t instrument, std::uint32_t period, std::uint8_t volume, std::uint8_t panning,
                    std::uint16_t offset = 0) {
    InterruptGuard cli;
    ChannelRecord& ch = ChannelArray[channel];
    ch.instrument = instrument;
    ch.period = period;
    ch.outPeriod = period;
    ch.volume = volume;
    ch.outVolume = volume;
    ch.panning = panning;
    ch.sampleOffset = offset;
    ch.updateFlags = static_cast<std::uint8_t>(ch.updateFlags | UpdRestart | UpdVolume | UpdPeriod | UpdPanning);
}

// The instrument header of 1-based instrument n in an image.
inline std::uint8_t* HeaderOf(const ModuleRecord& m, int n) {
    const std::uint32_t at = 0x60u + m.orderCount + 2u * static_cast<std::uint32_t>(n - 1);
    return m.image + (m.image[at] | (m.image[at + 1] << 8)) * 16u;
}
inline const std::uint8_t* DataOf(const ModuleRecord& m, int n) {
    const std::uint8_t* h = HeaderOf(m, n);
    return m.image + (h[0x0E] | (h[0x0F] << 8)) * 16u;
}

}  // namespace gus_test
