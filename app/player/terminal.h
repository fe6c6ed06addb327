#pragma once
// An interactive terminal taken over for a full-screen display: keys come
// one by one without echo, the picture is drawn on the alternate screen
// with the cursor hidden, and everything is given back on every way out:
// a normal end, Ctrl+C, SIGTERM, a hang-up, a crash signal, and around a
// Ctrl+Z stop (the screen comes back on SIGCONT). Only VT100/xterm
// sequences are used; Ctrl+C still interrupts.
#include <string>
#include <string_view>
#include <vector>

namespace term {

enum class Key { kPause, kNext, kPrevious, kSeekBack, kSeekForward, kLouder, kSofter, kLoop, kQuit };

// The keys in bytes read from the terminal: space, n, p, l, q, + (or =), -,
// the arrow keys (CSI and SS3 forms), and ESC on its own. Other bytes and
// unknown sequences are skipped.
std::vector<Key> ParseKeys(std::string_view bytes);

class Terminal {
public:
    Terminal() = default;
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Both standard input and output are terminals.
    static bool Interactive();
    // Takes the terminal; false with `error` when it cannot (one taker only).
    bool Enter(std::string& error);
    void Leave();
    bool Active() const { return active_; }

    // Columns and rows (80 x 24 when the terminal does not say).
    void Size(int& columns, int& rows) const;
    // The size changed, or the screen came back after a stop, since the
    // last call: the whole picture is to be drawn again.
    bool NeedsRedraw();
    // Whatever keys are waiting, without waiting; after `wait_ms` at most
    // when none is.
    std::vector<Key> ReadKeys(int wait_ms = 0);
    void Write(std::string_view text) const;

private:
    bool active_ = false;
};

}  // namespace term
