// Renders keep their exact samples: each case plays a module (or the disk's
// headless tour) on one card for a fixed time and compares a hash of the
// PCM samples the WAV holds (never its header) with the recorded one. Any
// change to the mixing, the voice engine, the scheduler or the output path
// that alters one sample shows here.
//
// Re-recording: TAVREN_PRINT_RENDER_HASHES=1 prints each case's row as it
// belongs in the table below. The rows of the disk's own songs and of the
// tour change whenever a song's score or instruments change; the corpus rows
// change only with a deliberate fix to the sound, which its commit names.
// Corpus rows are skipped when the corpus is not on this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_machine.h"

namespace {

namespace fs = std::filesystem;

enum class Source { kCorpus, kDiskSong, kTour };

struct RenderCase {
    const char* name;  // corpus or data-directory file; "tour" for the disk's tour
    Source source;
    const char* card;  // "gus" or "sb": the other card is taken out
    int seconds;       // virtual seconds rendered (the tour runs to its end)
    std::uint64_t hash;
};

// clang-format off
constexpr RenderCase kCases[] = {
    // Corpus: 32, 16, 8 and 4 channels (the GF1 at 32, 20, 14 and 14 voices).
    {"a740g-call_me_an_angel.s3m", Source::kCorpus, "gus", 30, 0x53A124DA56AA83ECull},
    {"a740g-call_me_an_angel.s3m", Source::kCorpus, "sb", 30, 0xAABB216E51B18E1Dull},
    {"a740g-Shared_Dig.s3m", Source::kCorpus, "gus", 20, 0x210EE26CB667D233ull},
    {"libxmp-inside_out.s3m", Source::kCorpus, "gus", 30, 0xCAA0622E695FF900ull},
    {"libxmp-inside_out.s3m", Source::kCorpus, "sb", 30, 0x6655C750711CDA45ull},
    {"a740g-inspiration.s3m", Source::kCorpus, "gus", 20, 0x7DDA0FC93224CC68ull},
    {"a740g-inspiration.s3m", Source::kCorpus, "sb", 20, 0xD3DDE71E731F9BD8ull},
    // The disk's songs (change with their scores).
{"kq-amber.s3m", Source::kDiskSong, "gus", 30, 0x8AC38457291B1D35ull},
{"kq-amber.s3m", Source::kDiskSong, "sb", 30, 0xC44555568A0DA32Bull},
{"kq-colds.s3m", Source::kDiskSong, "gus", 30, 0x0855FA0AF8BB672Bull},
{"kq-colds.s3m", Source::kDiskSong, "sb", 30, 0x95354CBF1AD734BEull},
{"kq-moonw.s3m", Source::kDiskSong, "gus", 30, 0xF42AFD482EC0D8DFull},
{"kq-moonw.s3m", Source::kDiskSong, "sb", 30, 0x03122A2B2F48B59Full},
{"kq-fever.s3m", Source::kDiskSong, "gus", 30, 0x8D745F52CC947405ull},
{"kq-fever.s3m", Source::kDiskSong, "sb", 30, 0xB0FB4E1E2AE383F3ull},
{"kq-redgr.s3m", Source::kDiskSong, "gus", 30, 0x7B0F993788C0F765ull},
{"kq-redgr.s3m", Source::kDiskSong, "sb", 30, 0xABCC870A7D08B18Eull},
{"kq-salth.s3m", Source::kDiskSong, "gus", 30, 0x77D668E7ADB181B2ull},
{"kq-salth.s3m", Source::kDiskSong, "sb", 30, 0xDB7F3CCE7B837A70ull},
    // The headless tour (changes with the songs it plays).
{"tour", Source::kTour, "gus", 0, 0xB62BC0A2B86EB57Eull},
{"tour", Source::kTour, "sb", 0, 0x2C6BDEA62B33B9B7ull},
};
// clang-format on

// FNV-1a over the bytes of the WAV's data chunk. Empty when the file is
// not a RIFF WAVE with a data chunk.
bool HashWavSamples(const fs::path& path, std::uint64_t& hash, std::size_t& bytes) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return false;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::size_t size = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | static_cast<std::size_t>(b[at + 7]) << 24;
        const std::size_t body = at + 8;
        if (std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4)) == "data") {
            const std::size_t end = std::min(b.size(), body + size);
            hash = 0xCBF29CE484222325ull;
            for (std::size_t i = body; i < end; ++i) hash = (hash ^ b[i]) * 0x100000001B3ull;
            bytes = end - body;
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

std::string CommandFor(const RenderCase& c, const fs::path& wav) {
    const std::string other = std::string(c.card) == "gus" ? " --no-sb" : " --no-gus";
    if (c.source == Source::kTour)
        return "'" + std::string(TAVREN_BINARY_DIR) + "/tavren' --headless --demo --data '" + TAVREN_DATA_DIR + "'" + other +
               " --wav '" + wav.string() + "'";
    const fs::path song = c.source == Source::kCorpus ? fs::path(TAVREN_CORPUS_DIR) / "s3m" / "songs" / c.name
                                                      : fs::path(TAVREN_DATA_DIR) / c.name;
    return "'" + std::string(TAVREN_BINARY_DIR) + "/tavren-play' --headless --card " + c.card + other + " --until " +
           std::to_string(c.seconds) + " --wav '" + wav.string() + "' '" + song.string() + "'";
}

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name << " on the " << c.card; }

class RenderHash : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderHash, SamplesAreTheRecordedOnes) {
    const RenderCase& c = GetParam();
    if (c.source == Source::kCorpus && !fs::exists(fs::path(TAVREN_CORPUS_DIR) / "s3m" / "songs" / c.name))
        GTEST_SKIP() << "no corpus at " << TAVREN_CORPUS_DIR;
    testing_support::TempDir dir;
    const fs::path wav = dir.path / "render.wav";
    const std::string command = CommandFor(c, wav) + " > '" + (dir.path / "out.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::uint64_t hash = 0;
    std::size_t bytes = 0;
    ASSERT_TRUE(HashWavSamples(wav, hash, bytes)) << wav;
    EXPECT_GT(bytes, 0u);
    if (const char* print = std::getenv("TAVREN_PRINT_RENDER_HASHES"); print && std::string(print) == "1") {
        const char* source = c.source == Source::kCorpus ? "kCorpus" : c.source == Source::kDiskSong ? "kDiskSong" : "kTour";
        std::printf("    {\"%s\", Source::%s, \"%s\", %d, 0x%016llXull},\n", c.name, source, c.card, c.seconds,
                    static_cast<unsigned long long>(hash));
    }
    EXPECT_EQ(hash, c.hash) << "the samples of " << c.name << " on the " << c.card << " changed (" << bytes << " bytes)";
}

std::string CaseName(const testing::TestParamInfo<RenderCase>& info) {
    std::string name = info.param.name;
    name = name.substr(0, name.find('.'));
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name + "_" + info.param.card;
}

INSTANTIATE_TEST_SUITE_P(EachRender, RenderHash, testing::ValuesIn(kCases), CaseName);

}  // namespace
