#pragma once
// tavren-play's terminal picture: what is playing and where, as lines of
// text that fit the terminal's width and height (80 x 24 at the least; a
// wide terminal also lists the samples). All text is UTF-8; the lines hold
// no control characters, so a file name cannot drive the terminal.
#include <optional>
#include <string>
#include <vector>

namespace player_ui {

struct ChannelLevel {
    int level = 0;        // the channel's meter level, 0..64
    bool active = false;  // the card's voice sounds
};

struct ScreenFacts {
    std::string file;  // as the user named it (any bytes)
    std::size_t index = 0;
    std::size_t count = 0;
    std::string title;  // UTF-8
    bool playing = false;
    std::string card;  // "GUS", "SB"
    int rate_hz = 0;
    int voices = 0;
    int channels = 0;
    unsigned order = 0, order_count = 0, pattern = 0, row = 0, speed = 0, tempo = 0;
    double elapsed_s = 0;
    std::optional<double> total_s;
    std::vector<ChannelLevel> levels;
    std::vector<std::string> samples;  // UTF-8, one per instrument
    int volume_percent = 100;
    bool paused = false;
    bool loop_song = false;
    bool loop_list = false;
    std::string message;  // the latest line about the list
};

std::vector<std::string> ComposeScreen(const ScreenFacts& facts, int columns, int rows);
// The picture as one write: cursor home, each line written over the last
// picture's and cleared to its end, everything below the last line cleared.
// Nothing is erased first, so nothing flickers.
std::string ScreenUpdate(const std::vector<std::string>& lines);

// Bytes as the terminal may show them: valid UTF-8 kept, control bytes
// and broken sequences shown as '?'.
std::string Printable(const std::string& bytes);
// `text` (printable UTF-8) cut or padded with blanks to `columns` columns.
std::string FitColumns(const std::string& text, int columns);
// Display columns of printable UTF-8 (one per character).
int Columns(const std::string& text);

}  // namespace player_ui
