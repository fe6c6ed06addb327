/*
 * Turns a Module held in memory into the bytes of an S3M file, and parses the text cell notation
 * that fills its patterns. Pattern::Text splits lines into cells for ParseCell, which uses
 * ParseNote, Decimal2 and HexDigit and throws std::invalid_argument on bad input. Write lays out a
 * 0x60-byte header, the order list, two-byte pointer tables and an optional pan table. It then
 * writes the instrument headers, the sample data and the packed patterns, each started on a
 * 16-byte boundary so its offset divided by 16 fits the pointer tables. WriteFile builds the whole
 * image with Write before it opens the file.
 */
#include "tools/s3m/s3m_writer.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace s3m {

namespace {

// Strips leading and trailing whitespace; an all-space input gives an empty string, which Text
// treats as a blank line.
std::string Trim(std::string_view s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

// Gives the value 0..15 of one hex digit in either case, or -1, which ParseCell's effect check
// rejects.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs exactly two decimal digits, so "07" gives 7 while "7" or "100" throws, with `what` named
// in the message.
int Decimal2(std::string_view t, const char* what) {
    if (t.size() != 2 || !std::isdigit(static_cast<unsigned char>(t[0])) || !std::isdigit(static_cast<unsigned char>(t[1])))
        throw std::invalid_argument(std::string("bad ") + what + " '" + std::string(t) + "'");
    return (t[0] - '0') * 10 + (t[1] - '0');
}

// Little-endian, low byte first; bits above 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Low word at `at`, high word at `at + 2`, so 0x00012345 is stored as 45 23 01 00.
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

// Pads with zeros to the next multiple of 16, because every pointer in the file is an offset
// divided by 16; a size that is already aligned is left unchanged.
void Align16(std::vector<std::uint8_t>& out) {
    while (out.size() % 16) out.push_back(0);
}

// For each row, every non-empty cell becomes a flag byte (channel in the low five bits, 0x20 for
// note and instrument, 0x40 for volume, 0x80 for effect and parameter) followed by those fields,
// and each row ends with a 0 byte. Example: channel 3 with a note and a volume gives 63, note,
// instrument, volume, then 00.
std::vector<std::uint8_t> PackPattern(const Pattern& p) {
    // Two bytes are held for the total length, which is written once the rows are packed.
    std::vector<std::uint8_t> packed(2, 0);
    for (const auto& row : p.rows) {
        for (int ch = 0; ch < 32; ++ch) {
            const Cell& c = row[ch];
            if (c.Empty()) continue;
            std::uint8_t flag = static_cast<std::uint8_t>(ch);
            // An instrument given without a note still sends the note byte, as kNoNote.
            if (c.note != kNoNote || c.instrument != 0) flag |= 0x20;
            if (c.volume != kNoVolume) flag |= 0x40;
            if (c.effect != 0) flag |= 0x80;
            packed.push_back(flag);
            if (flag & 0x20) {
                packed.push_back(c.note);
                packed.push_back(c.instrument);
            }
            if (flag & 0x40) packed.push_back(c.volume);
            if (flag & 0x80) {
                packed.push_back(c.effect);
                packed.push_back(c.param);
            }
        }
        packed.push_back(0);
    }
    // The length counts these two bytes too: an all-empty pattern is 2 + 64 row ends = 66.
    Put16(packed, 0, static_cast<std::uint32_t>(packed.size()));
    return packed;
}

}  // namespace

// Octave in the high nibble, semitone index in the low: "C#5" matches pair 1 and gives 0x51. Names
// are matched exactly, so a lower-case "c-5" throws.
std::uint8_t ParseNote(std::string_view t) {
    if (t == "..." || t == "---") return kNoNote;
    if (t == "^^^") return kNoteCut;
    static constexpr std::string_view kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (t.size() == 3 && std::isdigit(static_cast<unsigned char>(t[2]))) {
        for (int s = 0; s < 12; ++s) {
            if (kNames.substr(static_cast<std::size_t>(s) * 2, 2) == t.substr(0, 2)) return static_cast<std::uint8_t>(((t[2] - '0') << 4) | s);
        }
    }
    throw std::invalid_argument("bad note '" + std::string(t) + "'");
}

// Splits on any run of whitespace; a blank cell gives the default, empty Cell, and any count of
// fields other than four throws.
Cell ParseCell(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!current.empty()) tokens.push_back(current), current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) tokens.push_back(current);
    Cell cell;
    if (tokens.empty()) return cell;
    if (tokens.size() != 4) throw std::invalid_argument("a cell has four fields: '" + std::string(text) + "'");
    cell.note = ParseNote(tokens[0]);
    if (tokens[1] != "..") cell.instrument = static_cast<std::uint8_t>(Decimal2(tokens[1], "instrument"));
    if (tokens[2] != "..") cell.volume = static_cast<std::uint8_t>(Decimal2(tokens[2], "volume"));
    // The effect letter is case-insensitive and maps A..Z to 1..26: "a06" gives effect 1,
    // parameter 0x06.
    if (tokens[3] != "...") {
        const std::string& e = tokens[3];
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(e[0])));
        if (e.size() != 3 || letter < 'A' || letter > 'Z' || HexDigit(e[1]) < 0 || HexDigit(e[2]) < 0)
            throw std::invalid_argument("bad effect '" + e + "'");
        cell.effect = static_cast<std::uint8_t>(letter - 'A' + 1);
        cell.param = static_cast<std::uint8_t>(HexDigit(e[1]) * 16 + HexDigit(e[2]));
    }
    return cell;
}

// Bounds are checked through at(): a row outside 0..63 or a channel outside 0..31 throws
// std::out_of_range. Returns the pattern so that calls can chain.
Pattern& Pattern::Set(int row, int channel, Cell cell) {
    rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(channel)) = cell;
    return *this;
}

// Blank lines are skipped without using up a row. Cells are split on '|' and fill channels from 0
// upward, and channels that a line doesn't reach keep what they held.
Pattern& Pattern::Text(int first_row, std::string_view lines) {
    int row = first_row;
    std::size_t start = 0;
    // Uses <= so that the text after the last newline is read too; once no newline is left, end
    // becomes the size and start moves past it, which ends the loop.
    while (start <= lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string_view::npos) end = lines.size();
        const std::string line = Trim(lines.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        // Checked only for a line that has cells, so blank lines after row 63 are allowed.
        if (row < 0 || row >= 64) throw std::invalid_argument("a pattern has 64 rows");
        int channel = 0;
        std::size_t cs = 0;
        // Same <= rule: a trailing '|' yields one more, empty cell that clears the next channel.
        while (cs <= line.size()) {
            std::size_t ce = line.find('|', cs);
            if (ce == std::string::npos) ce = line.size();
            if (channel >= 32) throw std::invalid_argument("a row has at most 32 cells");
            rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)] = ParseCell(std::string_view(line).substr(cs, ce - cs));
            ++channel;
            cs = ce + 1;
        }
        ++row;
    }
    return *this;
}

// Enabled channels alternate between settings 0..7 and 8..15, counting up every two channels: n =
// 4 gives 0, 8, 1, 9. The rest stay 255, and an n above 32 is capped.
std::array<std::uint8_t, 32> Module::DefaultChannels(int n) {
    std::array<std::uint8_t, 32> s{};
    s.fill(255);
    for (int i = 0; i < n && i < 32; ++i) s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i & 1) ? 8 + (i / 2) % 8 : (i / 2) % 8);
    return s;
}

// The header holds the title (at most 28 bytes), the counts of orders, instruments and patterns,
// the flags, the "SCRM" mark, and the 32 channel settings at 0x40.
std::vector<std::uint8_t> Write(const Module& m) {
    std::vector<std::uint8_t> out(0x60, 0);
    for (std::size_t i = 0; i < 28 && i < m.title.size(); ++i) out[i] = static_cast<std::uint8_t>(m.title[i]);
    out[0x1C] = 0x1A;
    out[0x1D] = 16;
    Put16(out, 0x20, static_cast<std::uint32_t>(m.orders.size()));
    Put16(out, 0x22, static_cast<std::uint32_t>(m.instruments.size()));
    Put16(out, 0x24, static_cast<std::uint32_t>(m.patterns.size()));
    Put16(out, 0x26, m.flags);
    Put16(out, 0x28, 0x1320);
    Put16(out, 0x2A, 2);
    out[0x2C] = 'S';
    out[0x2D] = 'C';
    out[0x2E] = 'R';
    out[0x2F] = 'M';
    out[0x30] = m.global_volume;
    out[0x31] = m.initial_speed;
    out[0x32] = m.initial_tempo;
    out[0x33] = m.master_volume;
    out[0x34] = 16;
    // The 252 marker and the pan table appended after the pointer tables both depend on the same
    // flag, so the two stay in step.
    out[0x35] = m.default_pan_table ? 252 : 0;
    for (int i = 0; i < 32; ++i) out[0x40 + static_cast<std::size_t>(i)] = m.channel_settings[static_cast<std::size_t>(i)];
    out.insert(out.end(), m.orders.begin(), m.orders.end());
    // The pointer tables are reserved as zeros here and filled in once each block's aligned offset
    // is known. Positions are kept as indices because the vector keeps growing.
    const std::size_t ins_ptrs = out.size();
    out.resize(out.size() + 2 * m.instruments.size());
    const std::size_t pat_ptrs = out.size();
    out.resize(out.size() + 2 * m.patterns.size());
    if (m.default_pan_table) out.insert(out.end(), m.pan_table.begin(), m.pan_table.end());

    // All instrument headers come first, each 0x50 bytes on a 16-byte boundary and ahead of any
    // sample data, so their offsets are fixed before the data is appended.
    std::vector<std::size_t> headers;
    for (std::size_t i = 0; i < m.instruments.size(); ++i) {
        Align16(out);
        headers.push_back(out.size());
        Put16(out, ins_ptrs + 2 * i, static_cast<std::uint32_t>(out.size() / 16));
        out.resize(out.size() + 0x50, 0);
    }
    for (std::size_t i = 0; i < m.instruments.size(); ++i) {
        const Instrument& ins = m.instruments[i];
        const std::size_t h = headers[i];
        out[h] = ins.type;
        Align16(out);
        // The sample pointer takes three bytes, a high byte at 0x0D and then a low word: paragraph
        // 0x12345 is stored as 01, then 45 23.
        const std::size_t para = out.size() / 16;
        out[h + 0x0D] = static_cast<std::uint8_t>(para >> 16);
        Put16(out, h + 0x0E, static_cast<std::uint32_t>(para & 0xFFFF));
        // When length_field is set, it replaces the data size in the header, while the data
        // written stays the same.
        Put32(out, h + 0x10, ins.length_field.value_or(static_cast<std::uint32_t>(ins.data.size())));
        Put32(out, h + 0x14, ins.loop_start);
        Put32(out, h + 0x18, ins.loop_end);
        out[h + 0x1C] = ins.volume;
        // Bit 0 is the loop flag; flags_extra is ORed in beside it.
        out[h + 0x1F] = static_cast<std::uint8_t>((ins.loop ? 1 : 0) | ins.flags_extra);
        Put32(out, h + 0x20, ins.c2_speed);
        for (std::size_t k = 0; k < 27 && k < ins.name.size(); ++k) out[h + 0x30 + k] = static_cast<std::uint8_t>(ins.name[k]);
        out[h + 0x4C] = 'S';
        out[h + 0x4D] = 'C';
        out[h + 0x4E] = 'R';
        out[h + 0x4F] = 'S';
        out.insert(out.end(), ins.data.begin(), ins.data.end());
    }
    // Patterns come last, each aligned and pointed to in the same way as the instruments.
    for (std::size_t p = 0; p < m.patterns.size(); ++p) {
        Align16(out);
        Put16(out, pat_ptrs + 2 * p, static_cast<std::uint32_t>(out.size() / 16));
        const auto packed = PackPattern(m.patterns[p]);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

// Returns false when the file can't be opened, when fewer bytes are written than were built, or
// when closing fails; fclose is still called after a short write.
bool WriteFile(const Module& module, const std::string& path) {
    const auto bytes = Write(module);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace s3m
