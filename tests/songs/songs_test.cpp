// The six songs as built into the data directory: their headers, their
// length and channel count as the player's own tracer measures them, and (once
// the card paths are there) what they sound like through the SB and the GUS.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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
    int short_loop_percent = 5;  // the voice-time a song may spend in loops under 0.1 s
};

// Cold Signal is the chip song: its pulse waves may loop short for longer.
constexpr std::array<Song, 6> kSongs = {{
    {"Amber Road", "kq-amber.s3m", "amber_road.score"},
    {"Cold Signal", "kq-colds.s3m", "cold_signal.score", 25},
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
    const std::regex line(R"((\d+):(\d\d)(?:\.\d\d\d)? (\d+) channels)");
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

// A render as one channel: stereo is averaged as it is read (a 20-minute
// render stays near 100 MB), after each side is tested for full scale.
struct Render {
    int rate = 0;
    int channels = 1;
    std::vector<std::int16_t> samples;
    std::size_t full_scale = 0;  // samples of either side at +-32767/-32768
};

bool ReadWav(const fs::path& path, Render& r) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), 12)) return false;
    int channels = 0;
    for (;;) {
        unsigned char chunk[8];
        if (!in.read(reinterpret_cast<char*>(chunk), 8)) return false;
        const std::uint32_t size = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<std::uint32_t>(chunk[7]) << 24;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            std::vector<unsigned char> fmt(size + (size & 1));
            if (size < 16 || !in.read(reinterpret_cast<char*>(fmt.data()), static_cast<std::streamsize>(fmt.size()))) return false;
            channels = fmt[2] | fmt[3] << 8;
            r.rate = fmt[4] | fmt[5] << 8 | fmt[6] << 16;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (channels < 1 || channels > 2 || r.rate <= 0) return false;
            std::vector<unsigned char> block(65536 * static_cast<std::size_t>(channels));
            std::size_t left = size;
            while (left > 0 && in) {
                in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(std::min(left, block.size())));
                const std::size_t got = static_cast<std::size_t>(in.gcount());
                if (got == 0) break;
                left -= got;
                const std::size_t frame = 2 * static_cast<std::size_t>(channels);
                for (std::size_t p = 0; p + frame <= got; p += frame) {
                    int sum = 0;
                    for (int c = 0; c < channels; ++c) {
                        const auto v = static_cast<std::int16_t>(block[p + 2 * static_cast<std::size_t>(c)] | block[p + 2 * static_cast<std::size_t>(c) + 1] << 8);
                        r.full_scale += v == 32767 || v == -32768;
                        sum += v;
                    }
                    r.samples.push_back(static_cast<std::int16_t>(sum / channels));
                }
            }
            return true;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
}

// A click is a lone discontinuity: a second difference far above the
// high-frequency level of the 10 ms around it. Noise and bright tones raise
// that level with them; a voice started or stopped without a ramp does not.
std::size_t Clicks(const Render& r) {
    const std::vector<std::int16_t>& x = r.samples;
    const std::size_t half = static_cast<std::size_t>(r.rate / 200);
    if (x.size() < 2 * half + 3) return 0;
    auto d2 = [&](std::size_t i) -> std::int64_t { return i < 2 ? 0 : std::int64_t{x[i]} - 2 * std::int64_t{x[i - 1]} + x[i - 2]; };
    // Sum of squares over [i - half, i + half), slid along exactly in integers.
    std::int64_t sum = 0;
    for (std::size_t j = 0; j < 2 * half; ++j) sum += d2(j) * d2(j);
    std::size_t clicks = 0;
    for (std::size_t i = half; i + half < x.size(); ++i) {
        const std::int64_t v = d2(i);
        if (std::llabs(v) >= 4000) {
            const double local = std::sqrt(static_cast<double>(sum - v * v) / static_cast<double>(2 * half - 1));
            clicks += static_cast<double>(std::llabs(v)) > 8 * (local + 1);
        }
        sum += d2(i + half) * d2(i + half) - d2(i - half) * d2(i - half);
    }
    return clicks;
}


// Start and end of each stretch of sound, split where the output stays under
// -40 dB for `split_seconds` or more (the disk's song switch dims for about 2 s).
std::vector<std::pair<double, double>> SoundStretches(const Render& r, double split_seconds = 0.5) {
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
        } else if (in_sound && ++quiet >= static_cast<int>(split_seconds * 20 + 0.5)) {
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

// One song through tavren-play on one card, the other card taken out of the
// machine. The SB mixes at 11 kHz to keep the run short: its arithmetic, and
// so its clipping, is the same at every rate.
Render RenderSong(const std::string& card, const Song& song, const fs::path& wav) {
    const std::string options = card == "sb" ? "--card sb --no-gus --rate 11025" : "--card gus --no-sb";
    int status = 0;
    const std::string out = RunCommand(FindTool("tavren-play").string() + " " + options + " --headless --wav " + wav.string() + " " +
                                           (fs::path(TAVREN_DATA_DIR) / song.file).string() + " 2>&1",
                                       status);
    EXPECT_EQ(status, 0) << out;
    Render r;
    EXPECT_TRUE(ReadWav(wav, r)) << song.file;
    return r;
}

// The song sounds from its first row to its tail: one stretch of sound,
// with no silence of two seconds or more inside it. A song fades out by its
// last row, so its last seconds may be quiet, but not more than a tail's 6 s.
void ExpectSoundsThrough(const Render& r, const Song& song, int seconds) {
    const auto stretches = SoundStretches(r, 2.0);
    ASSERT_FALSE(stretches.empty()) << song.file;
    EXPECT_EQ(stretches.size(), 1u) << song.file << ": a silence inside the song";
    EXPECT_LT(stretches.front().first, 1.0) << song.file;
    EXPECT_GE(stretches.back().second, seconds - 6.0) << song.file;
    EXPECT_LE(stretches.back().second, seconds + 2.0) << song.file;
}

// One case per song, so that the renders run side by side.
class SongRender : public testing::TestWithParam<int> {
protected:
    const Song& song() const { return kSongs[static_cast<std::size_t>(GetParam())]; }
    void SetUp() override {
        if (FindTool("tavren-play").empty() || FindTool("s3mtrace").empty()) GTEST_SKIP() << "tavren-play or s3mtrace is not built in this tree";
    }
};

TEST_P(SongRender, SoundsThroughWithoutClippingOnTheSoundBlaster) {
    testing_support::TempDir dir;
    const Render r = RenderSong("sb", song(), dir.path / "sb.wav");
    ExpectSoundsThrough(r, song(), TracedSeconds(song()));
    // The 8-bit output at the module's own amplification: bytes 0 and 255 are clipping.
    std::size_t clipped = 0;
    for (std::int16_t v : r.samples) clipped += v <= -32768 || v >= 32512;
    EXPECT_LT(static_cast<double>(clipped), 0.001 * static_cast<double>(r.samples.size()));
}

TEST_P(SongRender, SoundsThroughWithoutClicksOnTheUltraSound) {
    testing_support::TempDir dir;
    const Render r = RenderSong("gus", song(), dir.path / "gus.wav");
    ExpectSoundsThrough(r, song(), TracedSeconds(song()));
    EXPECT_EQ(r.full_scale, 0u);
    EXPECT_EQ(Clicks(r), 0u);
    // The song's own measures on the same render: dynamic range, short
    // loops, shaping per note, no hanging loops, a quiet end, its memory.
    const fs::path stats = FindTool("tavren-songstats");
    if (stats.empty()) return;
    int status = 0;
    const std::string out = RunCommand(stats.string() + " --check --loop-limit " + std::to_string(song().short_loop_percent) + " " +
                                           (fs::path(TAVREN_DATA_DIR) / song().file).string() + " " + (dir.path / "gus.wav").string() + " 2>&1",
                                       status);
    EXPECT_EQ(status, 0) << song().file << ":\n" << out;
}

INSTANTIATE_TEST_SUITE_P(EachSong, SongRender, testing::Range(0, 6), [](const testing::TestParamInfo<int>& param) {
    std::string name = kSongs[static_cast<std::size_t>(param.param)].file;
    return name.substr(3, name.find('.') - 3);
});

// The click measure, on made-up renders.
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

}  // namespace
