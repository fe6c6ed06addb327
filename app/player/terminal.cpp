/*
 * Takes over the terminal for a full-screen picture and gives it back, keeping in file-scope
 * globals the settings that signal handlers must reach. Enter saves the current termios, derives a
 * raw copy, installs handlers for ending signals, stop, continue and resize, then switches to the
 * alternate screen; Leave undoes all of it. g_taken tells handlers whether there is a terminal to
 * restore, and g_redraw carries resize and continue events to NeedsRedraw. ReadKeys polls standard
 * input and turns the bytes into keys through ParseKeys.
 */
#include "app/player/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace term {

namespace {

// What the signal handlers need, set up before any of them is installed.
constexpr char kEnterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
// Reverses kEnterSequence: attributes reset, cursor shown, then the alternate screen left so the
// earlier text returns.
constexpr char kLeaveSequence[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
termios g_saved{};
termios g_raw{};
volatile sig_atomic_t g_taken = 0;
volatile sig_atomic_t g_redraw = 0;

// Installed with SA_RESETHAND, so each handler runs once and the re-raised signal gets its default
// action.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[sizeof kEndSignals / sizeof kEndSignals[0]]{};
struct sigaction g_previous_tstp{}, g_previous_cont{}, g_previous_winch{};

void WriteAll(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, text, size);
        // Retries on an interrupt; any other error or a zero-byte write gives up rather than loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: write(2) and tcsetattr(3) only.
void GiveBack() {
    WriteAll(kLeaveSequence, sizeof kLeaveSequence - 1);
    // TCSAFLUSH drops input not yet read, so keys meant for the player do not reach the shell.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
}

void TakeAgain() {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_raw);
    WriteAll(kEnterSequence, sizeof kEnterSequence - 1);
}

// An ending signal: the terminal back as it was, then the signal's own
// action (the handler was installed to run once).
void OnEndSignal(int signal) {
    const int saved_errno = errno;
    if (g_taken) GiveBack();
    g_taken = 0;
    errno = saved_errno;
    // The disposition is already back to default, so this raise ends the process as the signal
    // would have.
    raise(signal);
}

void OnStop(int) {
    const int saved_errno = errno;
    if (g_taken) GiveBack();
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // The default action is restored so the raise really stops the process; OnContinue puts OnStop
    // back.
    sigaction(SIGTSTP, &dfl, nullptr);
    raise(SIGTSTP);
    errno = saved_errno;
}

void Install(int signal, void (*handler)(int), int flags, struct sigaction* previous) {
    struct sigaction sa{};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(signal, &sa, previous);
}

void OnContinue(int) {
    const int saved_errno = errno;
    if (g_taken) {
        TakeAgain();
        // Needed because OnStop left SIGTSTP at its default action.
        Install(SIGTSTP, OnStop, SA_RESTART, nullptr);
    }
    g_redraw = 1;
    errno = saved_errno;
}

void OnResize(int) { g_redraw = 1; }

}  // namespace

std::vector<Key> ParseKeys(std::string_view b) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const char c = b[i];
        if (c == '\x1b') {
            if (i + 1 >= b.size()) {
                keys.push_back(Key::kQuit);  // ESC on its own
                continue;
            }
            // ESC followed by anything but '[' or 'O' counts as quit, and the next byte is parsed
            // on its own: "\x1bq" gives two kQuit.
            if (b[i + 1] != '[' && b[i + 1] != 'O') {
                keys.push_back(Key::kQuit);
                continue;
            }
            // A control sequence: parameters and intermediates up to the final byte.
            std::size_t j = i + 2;
            while (j < b.size() && (static_cast<unsigned char>(b[j]) < 0x40 || static_cast<unsigned char>(b[j]) > 0x7E)) ++j;
            // An unfinished sequence at the end of one read ends parsing; the bytes after it are
            // dropped.
            if (j >= b.size()) break;
            // Parameters are skipped, so "\x1b[C", "\x1bOC" and "\x1b[1;5C" all seek forward;
            // other final bytes are ignored.
            if (b[j] == 'C') keys.push_back(Key::kSeekForward);
            else if (b[j] == 'D') keys.push_back(Key::kSeekBack);
            i = j;
            continue;
        }
        switch (c) {
        case ' ': keys.push_back(Key::kPause); break;
        case 'n': case 'N': keys.push_back(Key::kNext); break;
        case 'p': case 'P': keys.push_back(Key::kPrevious); break;
        case 'l': case 'L': keys.push_back(Key::kLoop); break;
        case 'q': case 'Q': keys.push_back(Key::kQuit); break;
        case '+': case '=': keys.push_back(Key::kLouder); break;
        case '-': case '_': keys.push_back(Key::kSofter); break;
        default: break;
        }
    }
    return keys;
}

Terminal::~Terminal() { Leave(); }

bool Terminal::Interactive() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

bool Terminal::Enter(std::string& error) {
    if (active_ || g_taken) {
        error = "the terminal is taken already";
        return false;
    }
    if (tcgetattr(STDIN_FILENO, &g_saved) != 0) {
        error = std::string("not a terminal: ") + std::strerror(errno);
        return false;
    }
    g_raw = g_saved;
    // ISIG stays on, so Ctrl+C still signals; IXON off lets Ctrl+S and Ctrl+Q through, and VMIN
    // and VTIME zero make read return at once with what is waiting.
    g_raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    g_raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    g_raw.c_cc[VMIN] = 0;
    g_raw.c_cc[VTIME] = 0;
    // The handlers must find everything in place before they can run.
    g_redraw = 1;
    for (std::size_t i = 0; i < sizeof kEndSignals / sizeof kEndSignals[0]; ++i)
        Install(kEndSignals[i], OnEndSignal, static_cast<int>(SA_RESETHAND), &g_previous[i]);
    Install(SIGTSTP, OnStop, SA_RESTART, &g_previous_tstp);
    Install(SIGCONT, OnContinue, SA_RESTART, &g_previous_cont);
    Install(SIGWINCH, OnResize, SA_RESTART, &g_previous_winch);
    // Set after every handler is in place and before the switch, so a signal from here on finds a
    // terminal to restore.
    g_taken = 1;
    active_ = true;
    TakeAgain();
    return true;
}

void Terminal::Leave() {
    if (!active_) return;
    // Cleared before GiveBack so a handler arriving meanwhile does not restore the terminal a
    // second time.
    g_taken = 0;
    GiveBack();
    for (std::size_t i = 0; i < sizeof kEndSignals / sizeof kEndSignals[0]; ++i) sigaction(kEndSignals[i], &g_previous[i], nullptr);
    sigaction(SIGTSTP, &g_previous_tstp, nullptr);
    sigaction(SIGCONT, &g_previous_cont, nullptr);
    sigaction(SIGWINCH, &g_previous_winch, nullptr);
    active_ = false;
}

void Terminal::Size(int& columns, int& rows) const {
    winsize w{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 && w.ws_row > 0) {
        columns = w.ws_col;
        rows = w.ws_row;
    } else {
        columns = 80;
        rows = 24;
    }
}

bool Terminal::NeedsRedraw() {
    // Read and cleared together; several signals between two calls ask for a single redraw.
    if (!g_redraw) return false;
    g_redraw = 0;
    return true;
}

std::vector<Key> Terminal::ReadKeys(int wait_ms) {
    if (!active_) return {};
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0 || !(p.revents & POLLIN)) return {};
    char buffer[64];
    // At most 64 bytes a call; more waiting input is read on the next call.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return {};
    return ParseKeys(std::string_view(buffer, static_cast<std::size_t>(n)));
}

void Terminal::Write(std::string_view text) const { WriteAll(text.data(), text.size()); }

}  // namespace term
