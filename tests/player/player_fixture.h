#pragma once
// Songs and runs for tavren-play's tests.
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tools/s3m/s3m_writer.h"

namespace player_test {

// Two cycles of a 64-byte sine; the second cycle loops.
inline s3m::Instrument Sine(const std::string& name = "sine") {
    s3m::Instrument i;
    i.name = name;
    for (int k = 0; k < 128; ++k)
        i.data.push_back(static_cast<std::uint8_t>(std::lround(128 + 100 * std::sin(2 * std::numbers::pi * k / 64))));
    i.loop = true;
    i.loop_start = 64;
    i.loop_end = 128;
    return i;
}

// `patterns` patterns of 7.68 s (speed 6, tempo 125): a held note on
// channel 1 from the first row, and notes on channels 2..4 that come and go
// at three volumes, so the meters move.
inline s3m::Module MeterSong(const std::string& title, int patterns) {
    s3m::Module m;
    m.title = title;
    m.instruments = {Sine("held"), Sine("short")};
    for (int p = 0; p < patterns; ++p) {
        m.orders.push_back(static_cast<std::uint8_t>(p));
        s3m::Pattern pattern;
        if (p == 0) pattern.Text(0, "C-5 01 48 ...");
        for (int row = 0; row < 64; row += 4) {
            static constexpr const char* kVolumes[] = {"64", "32", "16"};
            const int channel = 1 + (row / 4) % 3;
            pattern.Set(row, channel, s3m::ParseCell(std::string("E-5 02 ") + kVolumes[(row / 4) % 3] + " ..."));
            pattern.Set(row + 2, channel, s3m::ParseCell("^^^ .. .. ..."));
        }
        m.patterns.push_back(pattern);
    }
    return m;
}

// Runs a command through the shell; its output (stdout and stderr) and
// exit status.
struct Command {
    std::string output;
    int status = -1;
};

inline Command RunCommand(const std::string& command) {
    Command c;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return c;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) c.output.append(buffer, n);
    const int status = pclose(pipe);
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return c;
}

inline std::string Quoted(const std::string& s) { return "'" + s + "'"; }

inline std::string PlayerCommand() { return Quoted(std::string(TAVREN_BINARY_DIR) + "/tavren-play"); }

}  // namespace player_test
