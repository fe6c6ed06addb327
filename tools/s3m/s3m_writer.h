#pragma once
// Writes S3M files: the team's one way of making modules, used by the
// tests' fixtures, the placeholder songs and the song composer.
//
// Cells can be written as text, one row a line, cells separated by '|':
//   "C-5 01 40 A06 | ... .. .. ... | ^^^ .. .. ..."
// note (C-5, C#5, ^^^ = cut, ... = none), instrument (01..99 or ..),
// volume (00..64 or ..), effect (letter and two hex digits, or ...).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace s3m {

inline constexpr std::uint8_t kNoNote = 255;
inline constexpr std::uint8_t kNoteCut = 254;
inline constexpr std::uint8_t kNoVolume = 255;

struct Cell {
    std::uint8_t note = kNoNote;
    std::uint8_t instrument = 0;
    std::uint8_t volume = kNoVolume;
    std::uint8_t effect = 0;  // 1..26 = A..Z, 0 = none
    std::uint8_t param = 0;
    bool Empty() const { return note == kNoNote && instrument == 0 && volume == kNoVolume && effect == 0; }
};

struct Instrument {
    std::string name;
    std::uint8_t type = 1;  // 1 = sample, 0 = empty slot
    std::vector<std::uint8_t> data;  // unsigned 8-bit
    bool loop = false;
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;
    std::uint8_t volume = 64;
    std::uint32_t c2_speed = 8363;
    std::uint8_t flags_extra = 0;               // e.g. 4 for 16-bit data
    std::optional<std::uint32_t> length_field;  // to write a length that differs from the data
};

struct Pattern {
    std::array<std::array<Cell, 32>, 64> rows{};
    // Rows from text, starting at `first_row`; throws std::invalid_argument
    // on a malformed cell.
    Pattern& Text(int first_row, std::string_view lines);
    Pattern& Set(int row, int channel, Cell cell);
};

struct Module {
    std::string title;
    std::uint16_t flags = 0;
    std::uint8_t global_volume = 64;
    std::uint8_t initial_speed = 6;
    std::uint8_t initial_tempo = 125;
    std::uint8_t master_volume = 0x80 | 48;
    std::array<std::uint8_t, 32> channel_settings = DefaultChannels(4);
    bool default_pan_table = false;
    std::array<std::uint8_t, 32> pan_table{};
    std::vector<std::uint8_t> orders;
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;

    // Channels 0..n-1 enabled, left and right alternating; the rest off.
    static std::array<std::uint8_t, 32> DefaultChannels(int n);
};

Cell ParseCell(std::string_view text);
std::uint8_t ParseNote(std::string_view text);  // "C-5" -> 0x50
std::vector<std::uint8_t> Write(const Module& module);
bool WriteFile(const Module& module, const std::string& path);

}  // namespace s3m
