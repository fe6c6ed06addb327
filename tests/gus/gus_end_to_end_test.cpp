// The UltraSound from outside: tavren-play --card gus on small fixtures
// (pitch, restarts, one-shots, pan), song switches made inside the
// interrupt, and the disk itself on the GUS, on too small a GUS and
// without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>

#include "devices/gus_driver.h"
#include "devices/gus_upload.h"
#include "frame/file_access.h"
#include "frame/host.h"
#include "pc/gf1.h"
#include "tests/expected_texts.h"
#include "tests/gus/gf1_card.h"
#include "tests/music/music_fixture.h"
#include "tests/test_machine.h"
#include "tools/s3m/s3m_writer.h"

namespace {

using testing_support::TempDir;
using testing_support::TestPc;

constexpr int kRate = 44100;
// Speed 6 at tempo 125: a row is 6 ticks of 20 ms.
constexpr std::size_t kRowFrames = 6 * kRate / 50;

struct StereoWav {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> left;
    std::vector<std::int16_t> right;
};

StereoWav ReadWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    StereoWav w;
    if (b.size() < 44) return w;
    w.rate = static_cast<int>(b[24] | b[25] << 8 | b[26] << 16 | b[27] << 24);
    w.channels = b[22];
    const std::size_t step = w.channels == 2 ? 4 : 2;
    for (std::size_t i = 44; i + step <= b.size(); i += step) {
        w.left.push_back(static_cast<std::int16_t>(b[i] | b[i + 1] << 8));
        if (w.channels == 2) w.right.push_back(static_cast<std::int16_t>(b[i + 2] | b[i + 3] << 8));
    }
    return w;
}

// Plays one song with tavren-play on the GUS and returns its recording.
StereoWav PlayOnGus(const s3m::Module& song) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = s3m::Write(song);
    const auto path = dir.Write("fixture.s3m", std::string(bytes.begin(), bytes.end()));
    const auto wav = dir.path / "out.wav";
    const std::string command = std::string("'") + TAVREN_BINARY_DIR + "/tavren-play' --headless --card gus --wav '" + wav.string() +
                                "' '" + path.string() + "' > '" + (dir.path / "log.txt").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadWav(wav);
}

s3m::Instrument Instrument(std::vector<std::uint8_t> data, bool loop) {
    s3m::Instrument i;
    i.name = "fixture";
    i.data = std::move(data);
    i.loop = loop;
    i.loop_end = loop ? static_cast<std::uint32_t>(i.data.size()) : 0;
    return i;
}

s3m::Module Song(s3m::Instrument instrument, const char* row0, int other_row = -1, const char* other = nullptr) {
    s3m::Module m;
    m.title = "gus fixture";
    m.orders = {0};
    m.instruments = {std::move(instrument)};
    m.patterns.resize(1);
    m.patterns[0].Text(0, row0);
    if (other) m.patterns[0].Text(other_row, other);
    return m;
}

// A constant level: with it, every change of the output is the volume's.
std::vector<std::uint8_t> Level(std::size_t n) { return std::vector<std::uint8_t>(n, 228); }

std::size_t Onset(const std::vector<std::int16_t>& s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    return i;
}

int MaxAbs(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    int m = 0;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i) m = std::max(m, std::abs(int{s[i]}));
    return m;
}

int MaxStep(const std::vector<std::int16_t>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    int m = 0;
    for (std::size_t i = from + 1; i < std::min(to, s.size()); ++i) m = std::max(m, std::abs(s[i] - s[i - 1]));
    return m;
}

// The ramps run at rate 0x3F: 63 units of the 12-bit log volume per output
// frame at 14 voices. The gain is (256 + mantissa) x 2^exponent, linear
// inside an octave, so one frame's step changes it by at most 63/256 of
// itself: on a constant level A the output moves by at most A x 63/256
// between neighbouring samples (plus rounding), where a cut would move by A.
double RampStepBound(int level) { return level * 63.0 / 256.0 + 2.0; }

// Power of `hz` in `n` samples from `from` (Goertzel, Hann window).
double PowerAt(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n, double hz) {
    const double w = 2 * std::numbers::pi * hz / kRate;
    const double c = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        const double s0 = s[from + i] * window + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST(TavrenPlayGus, SineFixturePlaysAtItsPitch) {
    std::vector<std::uint8_t> sine;
    for (int k = 0; k < 64; ++k) sine.push_back(static_cast<std::uint8_t>(std::lround(128 + 100 * std::sin(2 * std::numbers::pi * k / 64))));
    const StereoWav w = PlayOnGus(Song(Instrument(sine, true), "C-5 01 64 ..."));
    ASSERT_EQ(w.rate, kRate);
    ASSERT_EQ(w.channels, 2);
    const std::size_t start = Onset(w.left);
    ASSERT_GT(w.left.size(), start + 10000 + 65536);
    // C-5 at 8363 Hz: 14,317,056 / 856 bytes a second, 64 bytes a cycle.
    const double expected = 14317056.0 / 856 / 64;
    double best = 0;
    double best_power = -1;
    for (double hz = expected * 0.95; hz < expected * 1.05; hz += 0.1) {
        const double p = PowerAt(w.left, start + 10000, 65536, hz);
        if (p > best_power) {
            best_power = p;
            best = hz;
        }
    }
    EXPECT_NEAR(best, expected, expected * 0.01);
}

TEST(TavrenPlayGus, ANoteRestartedOnASoundingVoiceRampsDownAndUp) {
    const StereoWav w = PlayOnGus(Song(Instrument(Level(256), true), "C-5 01 64 ...", 4, "C-5 01 64 ..."));
    const std::size_t start = Onset(w.left);
    const int level = MaxAbs(w.left, start + kRowFrames, start + 3 * kRowFrames);
    ASSERT_GT(level, 4000);
    // The song's end stops the card at once (as a stop does); up to then, no step.
    const std::size_t end = start + 10 * kRowFrames;
    EXPECT_LE(MaxStep(w.left, 0, end), RampStepBound(level));
    EXPECT_LE(MaxStep(w.right, 0, end), RampStepBound(MaxAbs(w.right, 0, end)));
    // Down to silence at row 4, and up again.
    const std::size_t row4 = start + 4 * kRowFrames;
    int lowest = level;
    for (std::size_t i = row4 - kRowFrames / 4; i < row4 + kRowFrames / 4; ++i) lowest = std::min(lowest, std::abs(int{w.left[i]}));
    EXPECT_LT(lowest, level / 16);
    EXPECT_EQ(MaxAbs(w.left, row4 + kRowFrames / 2, row4 + kRowFrames), level);
}

TEST(TavrenPlayGus, AOneShotSampleEndsOnARamp) {
    // 3000 bytes at 8363 a second: 0.36 s, within the first rows.
    const StereoWav w = PlayOnGus(Song(Instrument(Level(3000), false), "C-5 01 64 ..."));
    const std::size_t start = Onset(w.left);
    const int level = MaxAbs(w.left, start + kRate / 10, start + kRate / 5);
    ASSERT_GT(level, 4000);
    EXPECT_LE(MaxStep(w.left), RampStepBound(level));
    EXPECT_EQ(MaxAbs(w.left, start + kRate / 2, w.left.size()), 0);
    EXPECT_EQ(MaxAbs(w.right, start + kRate / 2, w.right.size()), 0);
}

TEST(TavrenPlayGus, PanPutsTheSoundLeftCentreOrRight) {
    struct Case {
        std::uint8_t pan;
        bool left;
        bool right;
    } cases[] = {{0, true, false}, {7, true, true}, {15, false, true}};
    for (const Case& c : cases) {
        s3m::Module song = Song(Instrument(Level(256), true), "C-5 01 64 ...");
        song.default_pan_table = true;
        song.pan_table[0] = static_cast<std::uint8_t>(0x20 | c.pan);
        const StereoWav w = PlayOnGus(song);
        const std::size_t start = std::min(Onset(w.left), Onset(w.right));
        const int l = MaxAbs(w.left, start + kRowFrames, start + 2 * kRowFrames);
        const int r = MaxAbs(w.right, start + kRowFrames, start + 2 * kRowFrames);
        EXPECT_EQ(l > 1000, c.left) << int{c.pan};
        EXPECT_EQ(r > 1000, c.right) << int{c.pan};
        EXPECT_EQ(l == 0, !c.left) << int{c.pan};
        EXPECT_EQ(r == 0, !c.right) << int{c.pan};
        if (c.left && c.right) {
            EXPECT_NEAR(l, r, 0.1 * l) << "7 is the middle of 16 positions";
        }
    }
}

// --- song switches inside the interrupt ------------------------------------

struct SwitchLog {
    int callbacks = 0;
    int reentered = 0;
    bool in_callback = false;
    int nested_entries = 0;  // handler entries while another one runs
    std::vector<std::uint8_t> dma_after;
    std::vector<std::vector<std::uint8_t>> dram_after;
    std::vector<std::uint32_t> used_after;
};
SwitchLog* g_log = nullptr;
ModuleRecord* g_song = nullptr;

void CountingHandler() {
    if (pc::Machine::Current()->InterruptDepth() > 1) ++g_log->nested_entries;
    GusIrqHandler();
}

// What the disk's callback does: the song ends, the next one is loaded
// from disk and started, all inside the interrupt.
void SwitchSong(ModuleRecord* module) {
    if (g_log->in_callback) ++g_log->reentered;
    g_log->in_callback = true;
    ++g_log->callbacks;
    MusFreeModule(module, 1);
    EXPECT_TRUE(MusLoadModule(music_test::kSongName, g_song, LoadToCard));
    g_log->dma_after.push_back(DmaUploadEnabled);
    EXPECT_TRUE(MusStart(g_song, 0));
    const auto& dram = pc::Machine::Current()->gus->Dram();
    g_log->dram_after.emplace_back(dram.begin(), dram.begin() + 0x20000);
    g_log->used_after.push_back(CardMemoryUsed);
    g_log->in_callback = false;
}

TEST(GusSongSwitch, TheNextSongUploadsByDmaInsideTheInterruptAndCardMemoryStaysTheSame) {
    // One row and a break at speed 1: the song ends every few ticks. Three
    // samples of 6000 bytes each take several DMA chunks.
    s3m::Module song = music_test::Song({"C-5 01 64 C00"});
    song.initial_speed = 1;
    song.instruments = {music_test::Sample(6000), music_test::Sample(6000), music_test::Sample(6000)};
    music_test::MusicPc pc(s3m::Write(song), true);
    SwitchLog log;
    g_log = &log;
    pc.Run([&] {
        TransferBuffer = HostAllocLow(kTransferBufferSize);
        ASSERT_TRUE(MusInit(1, 44100, 1024));
        ASSERT_EQ(CardType, CardGus);
        pc.pc.machine->SetIrqVector(5, CountingHandler);
        ModuleRecord m{};
        g_song = &m;
        ASSERT_TRUE(MusLoadModule(music_test::kSongName, &m, LoadToCard));
        MusSetEndCallback(SwitchSong);
        ASSERT_TRUE(MusStart(&m, 0));
        while (log.callbacks < 12) pc.pc.machine->Pause();
        MusShutdown();
    });
    g_log = nullptr;
    EXPECT_EQ(log.reentered, 0) << "a nested entry called the callback again";
    EXPECT_GE(log.nested_entries, 12 * 5) << "each upload's chunks complete through nested interrupts";
    for (std::size_t i = 0; i < log.dram_after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.dma_after[i], 1) << "the upload stayed on DMA";
        EXPECT_EQ(log.used_after[i], log.used_after[0]);
        EXPECT_TRUE(log.dram_after[i] == log.dram_after[0]);
    }
}

// --- the disk -----------------------------------------------------------------

TEST(DiskOnGus, PlaysOnTheUltraSoundByDefault) {
    TestPc pc;
    gus_test::Capture out;
    pc.machine->SetAudioSink(&out);
    pc.machine->PowerOffAt(8 * pc::kSecond);
    pc.RunProgram();
    EXPECT_EQ(out.rate, 44100);
    ASSERT_GT(out.Frames(), 4u * 44100);
    EXPECT_GT(*std::max_element(out.data.end() - 2 * 44100, out.data.end()), 1000) << "the last second sounds";
    EXPECT_GE(pc.machine->gus->ActiveVoices(), 14);
}

TEST(DiskOnGus, TooLittleCardMemoryStopsWithTheFatalMessage) {
    auto config = TestPc::Defaults();
    config.gus.memory_kb = 256;
    TestPc pc(config);
    pc.machine->PowerOffAt(30 * pc::kSecond);
    const auto result = pc.RunProgram();
    EXPECT_EQ(result.end, runner::RunEnd::kProgramExit);
    EXPECT_EQ(pc.printed, expected::kFatalCardMemory + expected::kUsage);
}

TEST(DiskOnGus, WithoutTheUltraSoundTheDiskPlaysOnTheSoundBlaster) {
    TempDir dir;
    const auto wav = dir.path / "sb.wav";
    const std::string command = std::string("'") + TAVREN_BINARY_DIR + "/tavren' --headless --no-gus --until 8 --wav '" + wav.string() +
                                "' > '" + (dir.path / "log.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const StereoWav w = ReadWav(wav);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 43478);  // the DSP's rate for 44100 asked
    EXPECT_GT(MaxAbs(w.left, w.left.size() / 2, w.left.size()), 1000);
}

}  // namespace
