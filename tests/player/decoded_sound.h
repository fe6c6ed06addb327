#pragma once
// A sound file read back through libsndfile as 16-bit samples, for the
// tests of the renders and of the writer behind them.
#include <sndfile.h>

#include <filesystem>
#include <vector>

namespace player_test {

struct Decoded {
    bool ok = false;  // every frame the header promises was read
    int rate = 0;
    int channels = 0;
    std::vector<short> samples;  // what could be read, interleaved
};

inline Decoded Decode(const std::filesystem::path& path) {
    Decoded d;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return d;
    d.rate = info.samplerate;
    d.channels = info.channels;
    d.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_short(f, d.samples.data(), info.frames);
    d.samples.resize(static_cast<std::size_t>(read * info.channels));
    d.ok = read == info.frames;
    sf_close(f);
    return d;
}

}  // namespace player_test
