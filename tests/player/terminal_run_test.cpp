// tavren-play on a pseudo-terminal, with SDL's dummy sound driver: the
// screen as a person sees it, the time at the wall clock's pace, the
// meters, the keys, and the terminal given back however the program ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <thread>

#include "tests/player/player_fixture.h"
#include "tests/test_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLeave[] = "\x1b[?1049l";

class PtyPlayer {
public:
    explicit PtyPlayer(const std::vector<std::string>& files) {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 24;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            const std::string program = std::string(TAVREN_BINARY_DIR) + "/tavren-play";
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& f : files) argv.push_back(const_cast<char*>(f.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~PtyPlayer() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool Started() const { return pid_ > 0; }

    // Reads what the program wrote for `seconds`.
    void Pump(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[65536];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    void Signal(int signal) { kill(pid_, signal); }

    // The last whole picture: from a cursor-home sequence to the clearing
    // of what lies below it, line by line, without the line-clearing sequences.
    std::vector<std::string> Screen() const {
        const std::size_t last = output_.rfind("\x1b[J");
        const std::size_t home = last == std::string::npos ? last : output_.rfind("\x1b[H", last);
        if (home == std::string::npos) return {};
        std::string picture = output_.substr(home + 3, last - home - 3);
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = picture.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(std::regex_replace(picture.substr(start, end - start), std::regex("\x1b\\[[KJ]"), ""));
        lines.push_back(std::regex_replace(picture.substr(start), std::regex("\x1b\\[[KJ]"), ""));
        return lines;
    }
    std::string ScreenText() const {
        std::string all;
        for (const auto& line : Screen()) all += line + "\n";
        return all;
    }
    // The song time shown, in seconds.
    std::optional<double> Time() const {
        std::smatch m;
        const std::string text = ScreenText();
        if (!std::regex_search(text, m, std::regex("\n(\\d+):(\\d\\d)\\.(\\d) / "))) return std::nullopt;
        return std::stoi(m[1]) * 60 + std::stoi(m[2]) + std::stoi(m[3]) / 10.0;
    }
    std::string Meters() const {
        std::string meters;
        for (const auto& line : Screen())
            if (std::regex_search(line, std::regex("^ ?\\d+ "))) meters += line + "\n";
        return meters;
    }
    // Waits for the end; the raw wait status.
    int Wait(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (Clock::now() < end) {
            Pump(0.05);
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                Pump(0.1);
                return status;
            }
        }
        return -1;
    }
    termios Modes() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }
    const std::string& Output() const { return output_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string output_;
};

struct Songs {
    testing_support::TempDir dir;
    std::vector<std::string> files;
    Songs() {
        for (const auto& [name, title] : {std::pair{"first.s3m", std::string("Caf\x82 \x01")}, std::pair{"second.s3m", std::string("Second")}}) {
            const auto bytes = s3m::Write(player_test::MeterSong(title, 3));
            files.push_back(dir.Write(name, std::string(bytes.begin(), bytes.end())).string());
        }
    }
};

TEST(PlayerTerminal, ScreenRunsInRealTimeAndTheKeysAct) {
    Songs songs;
    PtyPlayer player(songs.files);
    ASSERT_TRUE(player.Started());
    player.Pump(1.5);
    const std::string first = player.ScreenText();
    ASSERT_NE(first.find("1/2"), std::string::npos) << player.Output();
    EXPECT_NE(first.find("\u201cCafé ☺\u201d"), std::string::npos) << first;
    EXPECT_NE(first.find("Card GUS, 44100 Hz, 14 voices"), std::string::npos) << first;

    // Five seconds of wall clock are five seconds of song time.
    const auto t0 = player.Time();
    const auto wall0 = Clock::now();
    ASSERT_TRUE(t0) << first;
    std::set<std::string> meters;
    for (int i = 0; i < 25; ++i) {
        player.Pump(0.2);
        meters.insert(player.Meters());
    }
    const auto t1 = player.Time();
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    ASSERT_TRUE(t1);
    // The time shown is cut to tenths and drawn a screen refresh late, at
    // both ends: that much beside the 5 % the pacing may take.
    EXPECT_NEAR(*t1 - *t0, wall, wall * 0.05 + 0.15) << "song time against wall time";
    EXPECT_GE(meters.size(), 5u) << "the meters stand still";

    // Space: the time stands while paused, and goes on after.
    player.Type(" ");
    player.Pump(0.3);
    const auto paused_at = player.Time();
    player.Pump(1.5);
    EXPECT_EQ(player.Time(), paused_at);
    EXPECT_NE(player.ScreenText().find("paused"), std::string::npos);
    player.Type(" ");
    player.Pump(1.0);
    ASSERT_TRUE(player.Time() && paused_at);
    EXPECT_GT(*player.Time(), *paused_at + 0.5);

    // +: the output a step louder.
    player.Type("+");
    player.Pump(0.3);
    EXPECT_NE(player.ScreenText().find("volume 110%"), std::string::npos) << player.ScreenText();

    // n: the next file, its time from the start.
    player.Type("n");
    player.Pump(1.0);
    const std::string second = player.ScreenText();
    EXPECT_NE(second.find("2/2"), std::string::npos) << second;
    EXPECT_NE(second.find("\u201cSecond\u201d"), std::string::npos) << second;
    ASSERT_TRUE(player.Time());
    EXPECT_LT(*player.Time(), 1.5);

    // q: the terminal as it was, and a clean exit.
    player.Type("q");
    const int status = player.Wait(5);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(player.Output().rfind(kLeave), std::string::npos);
    EXPECT_NE(player.Output().find("\x1b[?25h", player.Output().rfind("\x1b[H")), std::string::npos) << "the cursor is shown again";
    const termios modes = player.Modes();
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_lflag & ICANON);
}

TEST(PlayerTerminal, SignalsGiveTheTerminalBack) {
    Songs songs;
    for (const int signal : {SIGINT, SIGTERM, SIGSEGV}) {
        SCOPED_TRACE(strsignal(signal));
        PtyPlayer player({songs.files[0]});
        ASSERT_TRUE(player.Started());
        player.Pump(1.0);
        ASSERT_FALSE(player.Screen().empty()) << player.Output();
        EXPECT_FALSE(player.Modes().c_lflag & ECHO);
        player.Signal(signal);
        const int status = player.Wait(5);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_NE(player.Output().rfind(kLeave), std::string::npos);
        const termios modes = player.Modes();
        EXPECT_TRUE(modes.c_lflag & ECHO);
        EXPECT_TRUE(modes.c_lflag & ICANON);
    }
}

}  // namespace
