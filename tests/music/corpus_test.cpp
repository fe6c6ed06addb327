// Every module of the shared S3M corpus (real songs, player test modules,
// fuzzer finds) loads and plays ten minutes of ticks without a fault; the
// sanitizer build checks every read. Files without the S3M signature must
// be refused. Skipped when the corpus is not on this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/s3mtrace/trace_run.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusModules() {
    std::vector<fs::path> files;
    const fs::path root = fs::path(TAVREN_CORPUS_DIR) / "s3m";
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (e.is_regular_file() && ext == ".s3m") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool HasS3mSignature(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char sig[4] = {};
    in.seekg(44);
    return static_cast<bool>(in.read(sig, 4)) && std::string(sig, 4) == "SCRM";
}

TEST(MusicCorpus, EveryModulePlaysTenMinutesOfTicks) {
    const auto files = CorpusModules();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREN_CORPUS_DIR;
    s3mtrace::RunLimits limits;
    limits.max_seconds = 600;
    limits.stop_at_song_end = false;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const auto r = s3mtrace::Run(file, limits, nullptr);
        EXPECT_EQ(r.error.empty(), r.loaded) << r.error;
        EXPECT_EQ(r.loaded, HasS3mSignature(file));
        if (r.loaded) {
            EXPECT_GE(r.played_s, 599.0);
        }
    }
}

}  // namespace
