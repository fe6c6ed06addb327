// tavren-play end to end: the executable on a sine fixture, and the player
// piece in process for song switches.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

#include "app/runner/player.h"
#include "app/runner/player_options.h"
#include "tests/player/player_fixture.h"
#include "tests/test_machine.h"
#include "tools/s3m/s3m_writer.h"

namespace {

using testing_support::TempDir;
using testing_support::TestPc;
using player_test::Sine;

// Serialises a module with the S3M writer into a string for TempDir::Write.
std::string Bytes(const s3m::Module& m) {
    const std::vector<std::uint8_t> b = s3m::Write(m);
    return std::string(b.begin(), b.end());
}

// C-5 for rows 0-15 and 32-47, cut for rows 16-31 and 48-63.
s3m::Module SineSong() {
    s3m::Module m;
    m.title = "sine";
    m.orders = {0};
    m.instruments = {Sine()};
    m.patterns.resize(1);
    m.patterns[0].Text(0, "C-5 01 64 ...").Text(16, "^^^ .. .. ...").Text(32, "C-5 01 64 ...").Text(48, "^^^ .. .. ...");
    return m;
}

// One row and a break: the song ends after a few ticks.
s3m::Module ShortSong(const std::string& title) {
    s3m::Module m;
    m.title = title;
    m.initial_speed = 1;
    m.orders = {0};
    m.instruments = {Sine()};
    m.patterns.resize(1);
    m.patterns[0].Text(0, "C-5 01 64 C00");
    return m;
}

struct Wav {
    int rate = 0;
    std::vector<std::int16_t> samples;
};

// Assumes the 44-byte canonical header: the rate is the little-endian dword at 24 and samples are
// little-endian 16-bit words from 44 on; a file under 44 bytes gives rate 0 and no samples, and an
// odd last byte is dropped.
Wav ReadWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav w;
    if (bytes.size() < 44) return w;
    const auto u8 = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    w.rate = static_cast<int>(u8(24) | u8(25) << 8 | u8(26) << 16 | u8(27) << 24);
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) w.samples.push_back(static_cast<std::int16_t>(u8(i) | u8(i + 1) << 8));
    return w;
}

// Frequency of the strongest bin of a Hann-windowed FFT of 2^k samples.
double StrongestFrequency(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n, int rate) {
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) a[i] = s[from + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n)));
    // Reorders the windowed samples by bit-reversed index so the butterflies below can run in
    // place.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Radix-2 butterflies, doubling the span each pass up to n.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    // The search skips bin 0, the constant part, and stops below n / 2.
    std::size_t best = 1;
    for (std::size_t i = 1; i < n / 2; ++i)
        if (std::abs(a[i]) > std::abs(a[best])) best = i;
    return static_cast<double>(best) * rate / static_cast<double>(n);
}

TEST(TavrenPlay, SineFixtureSoundsAtItsPitchAndItsSilentRowsAreSilent) {
    TempDir dir;
    const auto song = dir.Write("a sine song.s3m", Bytes(SineSong()));
    const auto wav = dir.path / "out.wav";
    const auto log = dir.path / "out.txt";
    // Runs the built executable through the shell with every path quoted, sending stdout and
    // stderr to the log.
    const std::string command = std::string("'") + TAVREN_BINARY_DIR + "/tavren-play' --headless --card sb --wav '" + wav.string() +
                                "' '" + song.string() + "' > '" + log.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::stringstream printed;
    printed << std::ifstream(log).rdbuf();
    EXPECT_NE(printed.str().find("\"sine\", 4 channels"), std::string::npos) << printed.str();

    const Wav w = ReadWav(wav);
    ASSERT_EQ(w.rate, 43478);
    // Leading zero samples come before any sound, so measuring starts at the first non-zero one.
    std::size_t start = 0;
    while (start < w.samples.size() && w.samples[start] == 0) ++start;
    // Speed 6 at tempo 125: 6 ticks of 869 samples a row.
    const std::size_t row = 6 * 869;
    // Sixty rows after the start must exist so the checks on rows 32 to 63 have data.
    ASSERT_GT(w.samples.size(), start + 60 * row) << "the song played to its end";
    // C-5 at 8363 Hz: 14,317,056 / 856 = 16,725 bytes a second, 64 bytes a cycle.
    const double expected = 16725.0 / 64;
    // 65536 samples from start + 1000 end at 66536, inside rows 0 to 15, which last 16 * 5214 =
    // 83424 samples; the 1% tolerance of about 2.6 Hz spans several 0.66 Hz bins.
    const double measured = StrongestFrequency(w.samples, start + 1000, 65536, w.rate);
    EXPECT_NEAR(measured, expected, expected * 0.01);
    for (int first_row : {16, 48}) {
        // The 600 samples at each edge of a 16-row span are left out, and the loop also stops at
        // the end of the file.
        for (std::size_t i = start + first_row * row + 600; i < start + (first_row + 16) * row - 600 && i < w.samples.size(); ++i)
            ASSERT_EQ(w.samples[i], 0) << "row " << first_row << " + " << (i - start - first_row * row);
    }
    int sounding = 0;
    for (std::size_t i = start + 32 * row + 600; i < start + 48 * row - 600; ++i) sounding += w.samples[i] != 0;
    // Over 15 rows' worth of the 16 rows, less the edges, must be non-zero.
    EXPECT_GT(sounding, 15 * static_cast<int>(row));
}

// Plays `files` in process on card 2 and collects what the player printed and reported.
struct PlayerRun {
    TempDir dir;
    std::vector<std::string> files;
    runner::PlayerReport report;
    std::string printed;

    void Play() {
        TestPc pc;
        runner::PlayerSettings settings;
        settings.files = files;
        settings.card = 2;
        std::FILE* out = std::tmpfile();
        settings.out = out;
        const auto names = runner::MapPlayerFiles(*pc.machine, files);
        // Powers the machine off at 600 virtual seconds so a player that never returns still ends
        // the run; the check below then fails.
        pc.machine->PowerOffAt(600 * pc::kSecond);
        const auto result = pc.Run([&] { runner::PlayFiles(settings, names, report); });
        EXPECT_EQ(result.end, runner::RunEnd::kReturned);
        std::rewind(out);
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) printed.append(buffer, n);
        std::fclose(out);
    }
};

TEST(TavrenPlay, SongEndStartsTheNextFileInsideTheInterruptAndSkipsWhatCannotLoad) {
    PlayerRun run;
    run.files = {run.dir.Write("first.s3m", Bytes(ShortSong("one"))).string(),
                 run.dir.Write("broken.s3m", std::string(200, 'x')).string(),
                 (run.dir.path / "missing.s3m").string(),
                 run.dir.Write("Second Song With A Long Name.S3M", Bytes(ShortSong("two"))).string()};
    run.Play();
    // Failed files are skipped, so only files 0 and 3 start.
    EXPECT_EQ(run.report.started, (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(run.report.failed, (std::vector<std::size_t>{1, 2}));
    ASSERT_EQ(run.report.switches.size(), 2u);
    // The first song's end goes straight to file 3, past the two that failed.
    EXPECT_EQ(run.report.switches[0].next_file, 3u);
    EXPECT_TRUE(run.report.switches[0].inside_interrupt);
    EXPECT_EQ(run.report.switches[1].next_file, 4u);  // the end
    EXPECT_NE(run.printed.find("broken.s3m: cannot play: not an S3M module"), std::string::npos) << run.printed;
    EXPECT_NE(run.printed.find("missing.s3m: cannot play: no such file"), std::string::npos) << run.printed;
    EXPECT_NE(run.printed.find("\"two\", 4 channels"), std::string::npos) << run.printed;
}

TEST(TavrenPlay, ManySwitchesLeaveThePoolsAsTheFirstDid) {
    PlayerRun run;
    const std::string song = run.dir.Write("short.s3m", Bytes(ShortSong("short"))).string();
    run.files.assign(30, song);
    run.Play();
    ASSERT_EQ(run.report.switches.size(), 30u);
    const runner::SongSwitch& first = run.report.switches[0];
    // The last switch ends the list instead of starting a song, so it is left out.
    for (std::size_t i = 0; i + 1 < run.report.switches.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(run.report.switches[i].inside_interrupt);
        // Free memory in both pools at each switch must match the first, so a song switch leaves
        // nothing held.
        EXPECT_EQ(run.report.switches[i].low_free, first.low_free);
        EXPECT_EQ(run.report.switches[i].high_free, first.high_free);
    }
}

}  // namespace

namespace {

TEST(TavrenPlay, CommandLineSeparatesPlayerRunnerAndFiles) {
    std::string error;
    // Options and file names mix freely; after "--" every word is a file, so "--odd name.s3m" is
    // one, "sb" maps to card 2, and no runner program tail is left.
    const auto o = runner::ParsePlayerOptions({"--headless", "--card", "sb", "a.s3m", "--wav", "x.wav", "--amplification=64",
                                               "--rate", "22050", "--", "--odd name.s3m"},
                                              error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->card, 2);
    EXPECT_EQ(o->amplification, 64);
    EXPECT_EQ(o->rate, 22050);
    EXPECT_TRUE(o->runner.headless);
    EXPECT_EQ(o->runner.wav_path, "x.wav");
    EXPECT_EQ(o->files, (std::vector<std::string>{"a.s3m", "--odd name.s3m"}));
    EXPECT_TRUE(o->runner.program_tail.empty());
    // Rejected: an unknown card name, amplification 200, rate 0, no file at all, and --rate
    // without a value.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--card", "pas", "a.s3m"}, {"--amplification", "200", "a.s3m"}, {"--rate", "0", "a.s3m"}, {"--headless"}, {"--rate"}}) {
        EXPECT_FALSE(runner::ParsePlayerOptions(bad, error)) << bad[0];
    }
}

}  // namespace
