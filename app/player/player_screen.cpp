#include "app/player/player_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace player_ui {

namespace {

constexpr const char* kFull = "\u2588";   // full block
constexpr const char* kLight = "\u2591";  // light shade
constexpr const char* kDot = "\u00b7";    // a voice that sounds below the meter's first step
constexpr int kHeaderLines = 6;
constexpr int kFooterLines = 2;
// Below this width the sample list would squeeze the meters.
constexpr int kSampleListWidth = 120;
constexpr int kSampleColumn = 34;

// Length of the UTF-8 sequence that starts with `lead`, or 0 for a byte
// that cannot start one.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

std::string Repeat(const char* piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// m:ss.t: tenths show the time moving between two pictures.
std::string Time(double seconds) {
    // Whole tenths gone by; the allowance takes up the rounding of a sum of
    // tick times, so a 3:00 song reads 3:00.0 as --info says, not 2:59.9.
    const long tenths = static_cast<long>(std::max(0.0, seconds) * 10 + 1e-3);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

std::string Meter(const ChannelLevel& c, int width) {
    const int filled = std::clamp(c.level * width / 64, 0, width);
    if (filled == 0) return (c.active ? std::string(kDot) : std::string(" ")) + std::string(static_cast<std::size_t>(width - 1), ' ');
    return Repeat(kFull, filled) + std::string(static_cast<std::size_t>(width - filled), ' ');
}

std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

std::string Printable(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int n = SequenceLength(lead);
        bool ok = n > 0 && i + static_cast<std::size_t>(n) <= bytes.size();
        for (int k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0xC0) == 0x80;
        // C0 and C1 controls and DEL: never passed to the terminal.
        if (ok && n == 1 && (lead < 0x20 || lead == 0x7F)) ok = false;
        if (ok && n == 2 && lead == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0) ok = false;
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        out.append(bytes, i, static_cast<std::size_t>(n));
        i += static_cast<std::size_t>(n);
    }
    return out;
}

int Columns(const std::string& text) {
    int n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string FitColumns(const std::string& text, int columns) {
    if (columns <= 0) return {};
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const int n = std::max(1, SequenceLength(static_cast<unsigned char>(text[i])));
        if (used == columns) break;
        out.append(text, i, static_cast<std::size_t>(n));
        i += static_cast<std::size_t>(n);
        ++used;
    }
    out.append(static_cast<std::size_t>(columns - used), ' ');
    return out;
}

std::vector<std::string> ComposeScreen(const ScreenFacts& f, int columns, int rows) {
    // The last column stays empty: a character there leaves the cursor
    // waiting to wrap, where clearing the line's end would take it away.
    columns = std::max(columns, 20) - 1;
    rows = std::max(rows, kHeaderLines + kFooterLines + 1);
    const bool sample_list = columns >= kSampleListWidth && !f.samples.empty();
    const int left = sample_list ? columns - kSampleColumn - 1 : columns;

    std::vector<std::string> lines;
    lines.push_back(Format("tavren-play  %zu/%zu  ", f.index + 1, f.count) + Printable(f.file));
    lines.push_back(f.playing ? "\u201c" + Printable(f.title) + "\u201d" : std::string("(between songs)"));
    std::string card = f.card;
    if (f.rate_hz > 0) card += Format(", %d Hz", f.rate_hz);
    if (f.voices > 0) card += Format(", %d voices", f.voices);
    lines.push_back("Card " + card + Format("    Channels %d", f.channels));
    lines.push_back(Format("Order %u/%u  Pattern %u  Row %2u    Speed %u  Tempo %u", f.order, f.order_count, f.pattern, f.row, f.speed,
                           f.tempo));
    std::string times = Time(f.elapsed_s) + " / " + (f.total_s ? Time(*f.total_s) : std::string("no end"));
    if (f.paused) times += "  paused";
    const int bar = left - Columns(times) - 4;
    if (bar >= 10) {
        const double share = f.total_s && *f.total_s > 0 ? std::clamp(f.elapsed_s / *f.total_s, 0.0, 1.0) : 0.0;
        const int filled = static_cast<int>(share * bar);
        times += "  [" + Repeat(kFull, filled) + Repeat(kLight, bar - filled) + "]";
    }
    lines.push_back(times);
    lines.emplace_back();

    // The meters, in as many columns as the rows need.
    const int meter_rows = rows - kHeaderLines - kFooterLines;
    const int channels = static_cast<int>(f.levels.size());
    const int meter_columns = std::max(1, (channels + meter_rows - 1) / meter_rows);
    const int per_column = channels == 0 ? 0 : (channels + meter_columns - 1) / meter_columns;
    const int cell = left / meter_columns;
    const int meter_width = std::max(1, cell - 4);
    for (int r = 0; r < meter_rows; ++r) {
        std::string line;
        for (int c = 0; c < meter_columns; ++c) {
            const int ch = c * per_column + r;
            if (r >= per_column || ch >= channels) break;
            line += FitColumns(Format("%2d ", ch + 1) + Meter(f.levels[static_cast<std::size_t>(ch)], meter_width), cell);
        }
        lines.push_back(line);
    }
    if (sample_list) {
        // Beside the header and the meters: one sample a row, as many as fit.
        const std::size_t shown = std::min(f.samples.size(), static_cast<std::size_t>(rows - kFooterLines - 1));
        for (std::size_t i = 1; i < lines.size(); ++i) lines[i] = FitColumns(lines[i], left);
        // Appended in two steps: GCC 12 at -O3 reads `" " + string` as an
        // overlapping copy (a false restrict report).
        for (std::size_t i = 0; i < shown; ++i) {
            lines[i + 1] += ' ';
            lines[i + 1] += FitColumns(Format("%02zu ", i + 1) + Printable(f.samples[i]), kSampleColumn);
        }
    }
    lines.push_back(Printable(f.message));
    lines.push_back(Format("space pause  n/p file  \u2190/\u2192 seek  +/- volume %d%%  l loop %s  q quit", f.volume_percent,
                           f.loop_song ? "song" : (f.loop_list ? "list" : "off")));
    for (auto& line : lines) {
        line = FitColumns(line, columns);
        line.erase(line.find_last_not_of(' ') + 1);
    }
    return lines;
}

std::string ScreenUpdate(const std::vector<std::string>& lines) {
    std::string out = "\x1b[H";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        out += "\x1b[K";
        // No line feed after the last line: it would scroll the screen.
        if (i + 1 < lines.size()) out += "\r\n";
    }
    return out + "\x1b[J";
}

}  // namespace player_ui
