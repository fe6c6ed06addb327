// The start of the program as the headless runner shows it: the data-file
// check, the runner's own errors, and what reaches standard output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/expected_texts.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TempDir;

// The exit status stays -1 when popen fails or the process does not end through a normal exit, so
// a crash never passes as status 0.
struct Output {
    std::string out;
    int status = -1;
};

// Runs the tavren binary with a shell command line; stdout only.
Output RunTavren(const std::string& args) {
    // Standard error goes to /dev/null, so `out` holds only what the program wrote to standard
    // output; `args` reaches the shell unquoted.
    const std::string cmd = std::string(TAVREN_BINARY_DIR) + "/tavren " + args + " 2>/dev/null";
    Output o;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return o;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) o.out.append(buf.data(), n);
    const int rc = pclose(p);
    // A run ended by a signal reports -1, not the signal number.
    o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return o;
}

const std::string& Usage() { return expected::kUsage; }

TEST(StartUp, UsageTextByteForByte) {
    // The usage text must match to the byte and the run must exit with status 0.
    const Output o = RunTavren("--headless -- -?");
    EXPECT_EQ(o.out, Usage());
    EXPECT_EQ(o.status, 0);
}

TEST(StartUp, DataFileOneByteShortOrLongIsFatal) {
    const std::string& fatal = expected::kFatalDataFile;
    for (const char* file : {"tavrdata.pkd", "kq-amber.s3m", "kq-salth.s3m"}) {
        // -1 truncates the file by one byte, +1 appends a zero byte, 0 deletes it; each case
        // starts from a fresh copy in its own TempDir, so no change carries into the next.
        for (int change : {-1, +1, 0}) {
            SCOPED_TRACE(std::string(file) + " changed by " + std::to_string(change));
            TempDir dir;
            const auto data = testing_support::CopyOfBuiltData(dir);
            const auto path = data / file;
            if (change == 0) {
                std::filesystem::remove(path);
            } else {
                const auto size = std::filesystem::file_size(path);
                if (change < 0) std::filesystem::resize_file(path, size - 1);
                else std::ofstream(path, std::ios::app | std::ios::binary) << '\0';
            }
            const Output o = RunTavren("--headless --data " + data.string());
            // Only the output is checked here: the fatal message followed by the full usage text,
            // with no status check.
            EXPECT_EQ(o.out, fatal + Usage());
        }
    }
}

TEST(StartUp, RunnerErrorsAreOneLineAndNonZero) {
    const struct {
        const char* args;
    } cases[] = {
        {"--headless --data /nonexistent/tavren"}, {"--frobnicate"}, {"--until"}, {"--until soon"},
        {"--keys 1:NOSUCHKEY"},  {"--keys 1"}, {"--gus-memory 300"}, {"--shot 5"},
    };
    for (const auto& c : cases) {
        // The redirections apply left to right: standard error first joins the pipe, then standard
        // output goes to /dev/null, so only error text is read.
        const std::string cmd = std::string(TAVREN_BINARY_DIR) + "/tavren " + c.args + " 2>&1 >/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string err;
        std::array<char, 512> buf{};
        std::size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) err.append(buf.data(), n);
        const int rc = pclose(p);
        EXPECT_NE(WEXITSTATUS(rc), 0) << c.args;
        // Each error must be exactly one newline-terminated line that begins with "tavren: ".
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.args << ": " << err;
        EXPECT_EQ(err.rfind("tavren: ", 0), 0u) << c.args << ": " << err;
    }
}

}  // namespace
