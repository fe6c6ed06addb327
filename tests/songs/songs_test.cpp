// The six songs as built into the data directory: their headers, their
// length and channel count as the player's own tracer measures them, and (once
// the card paths are there) what they sound like through the SB and the GUS.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/test_machine.h"

namespace {

namespace fs = std::filesystem;

struct Song {
    const char* title;
    const char* file;
    const char* score;
};

constexpr std::array<Song, 6> kSongs = {{
    {"Amber Road", "kq-amber.s3m", "amber_road.score"},
    {"Cold Signal", "kq-colds.s3m", "cold_signal.score"},
    {"Moonwake", "kq-moonw.s3m", "moonwake.score"},
    {"Fever Glass", "kq-fever.s3m", "fever_glass.score"},
    {"Red and Grey", "kq-redgr.s3m", "red_and_grey.score"},
    {"Salt and Honey", "kq-salth.s3m", "salt_and_honey.score"},
}};

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int ScoreChannels(const Song& song) {
    std::ifstream in(fs::path(TAVREN_SOURCE_DIR) / "content/songs" / song.score);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("channels ", 0) == 0) return std::stoi(line.substr(9));
    return -1;
}

unsigned U16(const std::vector<std::uint8_t>& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }

std::string RunCommand(const std::string& command, int& status) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    status = pclose(pipe.release());
    return out;
}

fs::path FindTool(const std::string& name) {
    for (const fs::path& dir : {fs::path(TAVREN_BINARY_DIR), fs::path(TAVREN_BINARY_DIR) / "tools"})
        if (fs::exists(dir / name)) return dir / name;
    return {};
}

TEST(Songs, HeadersAreWhatTheDiskExpects) {
    for (const Song& song : kSongs) {
        const auto b = ReadFile(fs::path(TAVREN_DATA_DIR) / song.file);
        ASSERT_GT(b.size(), 0x60u) << song.file;
        EXPECT_LT(b.size(), 400u * 1024) << song.file << ": the loader takes the image from the low pool first";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), song.title);
        EXPECT_EQ(std::string(b.begin() + 0x2C, b.begin() + 0x30), "SCRM");
        EXPECT_EQ(b[0x33], 176) << song.file;
        const unsigned orders = U16(b, 0x20), instruments = U16(b, 0x22);
        EXPECT_LE(orders, 253u) << song.file;
        int enabled = 0;
        for (int c = 0; c < 32; ++c) enabled += b[0x40 + static_cast<std::size_t>(c)] <= 15;
        EXPECT_EQ(enabled, ScoreChannels(song)) << song.file;
        // Samples: 8-bit only, and all of them in the card memory the disk leaves free.
        std::uint32_t card = 0;
        for (unsigned i = 0; i < instruments; ++i) {
            const std::size_t h = U16(b, 0x60 + orders + 2 * i) * 16u;
            ASSERT_LT(h + 0x50, b.size());
            EXPECT_EQ(b[h], 1);
            EXPECT_EQ(b[h + 0x1F] & 4, 0) << song.file << " instrument " << i;
            EXPECT_LE(b[h + 0x1C], 64);
            const std::uint32_t length = U16(b, h + 0x10) | U16(b, h + 0x12) << 16;
            card += 32 * ((length + 1) / 32 + 1);
        }
        EXPECT_LE(card, 450u * 1024) << song.file;
    }
}

TEST(Songs, ChannelCountsSpreadOverWhatTheCardsHandle) {
    std::vector<int> counts;
    for (const Song& song : kSongs) counts.push_back(ScoreChannels(song));
    EXPECT_NE(std::find(counts.begin(), counts.end(), 4), counts.end());
    EXPECT_NE(std::find(counts.begin(), counts.end(), 32), counts.end());
    EXPECT_NE(std::find_if(counts.begin(), counts.end(), [](int c) { return c >= 16 && c < 32; }), counts.end());
}

// The music library's tracer loads each song and plays it through to its end.
TEST(Songs, LoadAndLastTwoAndAHalfToFiveMinutes) {
    const fs::path tracer = FindTool("s3mtrace");
    if (tracer.empty()) GTEST_SKIP() << "s3mtrace is not built in this tree";
    const std::regex line(R"((\d+):(\d\d) (\d+) channels)");
    for (const Song& song : kSongs) {
        int status = 0;
        const std::string out = RunCommand(tracer.string() + " --length " + (fs::path(TAVREN_DATA_DIR) / song.file).string(), status);
        EXPECT_EQ(status, 0) << song.file << ": " << out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, line)) << song.file << ": " << out;
        const int seconds = std::stoi(m[1]) * 60 + std::stoi(m[2]);
        EXPECT_GE(seconds, 150) << song.file;
        EXPECT_LE(seconds, 300) << song.file;
        EXPECT_EQ(std::stoi(m[3]), ScoreChannels(song)) << song.file;
    }
}

// --- renders through the two cards ----------------------------------------

struct Render {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};

bool ReadWav(const fs::path& path, Render& r) {
    const auto b = ReadFile(path);
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at) + 4);
        const std::uint32_t size = U16(b, at + 4) | U16(b, at + 6) << 16;
        if (id == "fmt ") {
            r.channels = static_cast<int>(U16(b, at + 10));
            r.rate = static_cast<int>(U16(b, at + 12) | U16(b, at + 14) << 16);
        } else if (id == "data") {
            for (std::size_t p = at + 8; p + 1 < b.size() && p < at + 8 + size; p += 2)
                r.samples.push_back(static_cast<std::int16_t>(U16(b, p)));
            return r.rate > 0 && r.channels > 0;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// Longest run, in seconds, of 50 ms windows whose peak stays under -40 dB.
double LongestSilence(const Render& r) {
    const std::size_t window = static_cast<std::size_t>(r.rate / 20) * static_cast<std::size_t>(r.channels);
    double longest = 0, run = 0;
    for (std::size_t at = 0; at + window <= r.samples.size(); at += window) {
        int peak = 0;
        for (std::size_t i = at; i < at + window; ++i) peak = std::max(peak, std::abs(static_cast<int>(r.samples[i])));
        run = peak < 328 ? run + 0.05 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// A click is a lone discontinuity: a second difference far above the
// high-frequency level of the 10 ms around it. Noise and bright tones raise
// that level with them; a voice started or stopped without a ramp does not.
std::size_t Clicks(const Render& r) {
    const std::size_t step = static_cast<std::size_t>(r.channels);
    const std::size_t frames = r.samples.size() / step;
    const std::size_t half = static_cast<std::size_t>(r.rate / 200);
    std::size_t clicks = 0;
    for (std::size_t c = 0; c < step; ++c) {
        std::vector<double> d2(frames, 0.0), sums(frames + 1, 0.0);
        for (std::size_t i = 2; i < frames; ++i)
            d2[i] = r.samples[i * step + c] - 2.0 * r.samples[(i - 1) * step + c] + r.samples[(i - 2) * step + c];
        for (std::size_t i = 0; i < frames; ++i) sums[i + 1] = sums[i] + d2[i] * d2[i];
        for (std::size_t i = half; i + half < frames; ++i) {
            const double v = std::fabs(d2[i]);
            if (v < 4000) continue;
            const double local = std::sqrt(std::max(0.0, sums[i + half] - sums[i - half] - v * v) / static_cast<double>(2 * half - 1));
            clicks += v > 8 * (local + 1);
        }
    }
    return clicks;
}

bool RenderSong(const std::string& card, const Song& song, const fs::path& wav, Render& render) {
    const fs::path player = FindTool("tavren-play");
    if (player.empty()) return false;
    int status = 0;
    const std::string out = RunCommand(player.string() + " --card " + card + " --headless --wav " + wav.string() + " " +
                                    (fs::path(TAVREN_DATA_DIR) / song.file).string() + " 2>&1",
                                status);
    EXPECT_EQ(status, 0) << out;
    return ReadWav(wav, render);
}

// Start and end of each stretch of sound, split where the output stays under
// -40 dB for half a second or more (the disk's song switch dims for about 2 s).
std::vector<std::pair<double, double>> SoundStretches(const Render& r) {
    const std::size_t window = static_cast<std::size_t>(r.rate / 20) * static_cast<std::size_t>(r.channels);
    std::vector<std::pair<double, double>> out;
    int quiet = 0;
    bool in_sound = false;
    for (std::size_t at = 0; at + window <= r.samples.size(); at += window) {
        const double t = static_cast<double>(at / static_cast<std::size_t>(r.channels)) / r.rate;
        int peak = 0;
        for (std::size_t i = at; i < at + window; ++i) peak = std::max(peak, std::abs(static_cast<int>(r.samples[i])));
        if (peak >= 328) {
            if (!in_sound) out.push_back({t, t});
            in_sound = true;
            quiet = 0;
            out.back().second = t + 0.05;
        } else if (in_sound && ++quiet >= 10) {
            in_sound = false;
        }
    }
    return out;
}

int TracedSeconds(const Song& song) {
    const fs::path tracer = FindTool("s3mtrace");
    int status = 0;
    const std::string out = RunCommand(tracer.string() + " --length " + (fs::path(TAVREN_DATA_DIR) / song.file).string(), status);
    return std::stoi(out.substr(0, out.find(':'))) * 60 + std::stoi(out.substr(out.find(':') + 1, 2));
}

// The disk itself on the Sound Blaster at its default amplification: the six
// songs follow each other, each sounding from start to end without a gap, and
// the 8-bit output does not clip. Mixed at 11 kHz to keep the run short; the
// mixer's arithmetic, and so its clipping, is the same at every rate.
TEST(SongRenders, TheDiskPlaysTheSixSongsThroughOnTheSoundBlaster) {
    const fs::path disk = FindTool("tavren");
    if (disk.empty() || FindTool("s3mtrace").empty()) GTEST_SKIP() << "tavren or s3mtrace is not built in this tree";
    int total = 0;
    std::vector<int> lengths;
    for (const Song& song : kSongs) total += lengths.emplace_back(TracedSeconds(song));
    testing_support::TempDir dir;
    const fs::path wav = dir.path / "disk.wav";
    int status = 0;
    const std::string out = RunCommand(disk.string() + " --headless --data " + std::string(TAVREN_DATA_DIR) + " --until " +
                                           std::to_string(total + 6 * 3 + 5) + " --wav " + wav.string() + " -- -c2 -m11025 2>&1",
                                       status);
    ASSERT_EQ(status, 0) << out;
    Render r;
    ASSERT_TRUE(ReadWav(wav, r));
    const auto stretches = SoundStretches(r);
    ASSERT_GE(stretches.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        // A stretch shorter than its song means a gap of silence inside it.
        EXPECT_NEAR(stretches[i].second - stretches[i].first, lengths[i], 3.0) << kSongs[i].file;
        if (i > 0) {
            EXPECT_LT(stretches[i].first - stretches[i - 1].second, 3.5) << "switch to " << kSongs[i].file;
        }
    }
    std::size_t clipped = 0;
    for (std::int16_t v : r.samples) clipped += v <= -32768 || v >= 32512;  // bytes 0 and 255
    EXPECT_LT(static_cast<double>(clipped), 0.001 * static_cast<double>(r.samples.size()));
}

TEST(SongRenders, NoLongSilenceAndNoClippingOnTheSoundBlaster) {
    if (FindTool("tavren-play").empty()) GTEST_SKIP() << "tavren-play is not built in this tree";
    testing_support::TempDir dir;
    for (const Song& song : kSongs) {
        Render r;
        ASSERT_TRUE(RenderSong("sb", song, dir.path / "sb.wav", r)) << song.file;
        EXPECT_LE(LongestSilence(r), 2.0) << song.file;
        // The SB's 8-bit output at the default amplification: bytes 0 and 255 are clipping.
        std::size_t clipped = 0;
        for (std::int16_t v : r.samples) {
            const int byte = (v >> 8) + 128;
            clipped += byte <= 0 || byte >= 255;
        }
        EXPECT_LT(static_cast<double>(clipped), 0.001 * static_cast<double>(r.samples.size())) << song.file;
    }
}

// The click measure the UltraSound test relies on, on made-up renders.
TEST(SongRenders, ClickMeasureFindsCutsNotNoise) {
    auto make = [](int kind) {
        Render r;
        r.rate = 44100;
        r.channels = 1;
        std::uint64_t seed = 12345;
        for (int i = 0; i < 44100; ++i) {
            double v = 12000 * std::sin(2 * M_PI * 220 * i / 44100.0);
            if (kind == 1 && i >= 22100) v = 0;  // a voice stopped dead near its peak
            if (kind == 2 && i >= 22050 && i < 26460) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                v += static_cast<double>(static_cast<std::int64_t>(seed >> 33) % 20000 - 10000);  // a snare's hiss
            }
            r.samples.push_back(static_cast<std::int16_t>(v));
        }
        return r;
    };
    EXPECT_EQ(Clicks(make(0)), 0u);
    EXPECT_GT(Clicks(make(1)), 0u);
    EXPECT_EQ(Clicks(make(2)), 0u);
}

TEST(SongRenders, NoLongSilenceAndNoClicksOnTheUltraSound) {
    if (FindTool("tavren-play").empty()) GTEST_SKIP() << "tavren-play is not built in this tree";
    testing_support::TempDir dir;
    for (const Song& song : kSongs) {
        Render r;
        ASSERT_TRUE(RenderSong("gus", song, dir.path / "gus.wav", r)) << song.file;
        EXPECT_LE(LongestSilence(r), 2.0) << song.file;
        EXPECT_EQ(Clicks(r), 0u) << song.file;
        std::size_t full_scale = 0;
        for (std::int16_t v : r.samples) full_scale += v == 32767 || v == -32768;
        EXPECT_EQ(full_scale, 0u) << song.file;
    }
}

}  // namespace
