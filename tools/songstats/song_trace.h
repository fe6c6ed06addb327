#pragma once
// A silent run of the music library's sequencer over one song, kept tick by
// tick: what each channel's voice does on a GUS (sample, level, playback
// rate, whether it sounds and where it is in its sample), and the pattern
// cells each played row reads. The measures and the pictures both work on it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/s3m/s3m_writer.h"

namespace songstats {

// Voice flags.
inline constexpr std::uint8_t kSounding = 1;   // level above 0 and the sample not ended
inline constexpr std::uint8_t kLooped = 2;     // the sample has a loop that holds sound
inline constexpr std::uint8_t kInLoop = 4;     // the position has reached the loop
inline constexpr std::uint8_t kShortLoop = 8;  // a loop lasting under 0.1 s at the current rate

struct VoiceTick {
    float hz = 0;             // playback rate in samples per second
    float pitch = 0;          // semitones above C-0 (C-4 plays at the sample's C2 speed), 0 for none
    std::uint8_t level = 0;   // 0..64: channel volume times global volume / 64, as the card gets it
    std::uint8_t instrument = 0;  // 1-based instrument of the voice, 0 for none
    std::uint8_t note = 0;    // the channel's note (octave << 4 | semitone), 0 for none
    std::uint8_t flags = 0;
};

struct Tick {
    double time_s = 0;
    double length_s = 0;  // 2.5 / tempo
    std::uint16_t order = 0;
    std::uint8_t pattern = 0;
    std::uint8_t row = 0;
};

// One pass of the playback through an order, from its first tick to its last.
struct OrderVisit {
    std::size_t first_tick = 0;
    std::size_t end_tick = 0;  // one past the last
    std::uint16_t order = 0;
    std::uint8_t pattern = 0;
};

using PatternCells = std::vector<std::vector<s3m::Cell>>;  // [row][channel], 64 x 32

struct SongTrace {
    bool loaded = false;
    std::string error;
    bool ended = false;
    double length_s = 0;  // to the first end of song, or over one run through the orders
    int channels = 0;
    std::uint32_t card_bytes = 0;  // GUS memory of all samples
    std::vector<Tick> ticks;
    std::vector<VoiceTick> voices;  // ticks.size() x channels, tick-major
    std::vector<OrderVisit> visits;
    std::vector<PatternCells> patterns;  // every pattern of the file, decoded
    // Every row the playback reads (a row repeated by SEx once).
    struct RowRead {
        std::size_t tick;
        std::uint8_t pattern, row;
    };
    std::vector<RowRead> rows_read;

    const VoiceTick& Voice(std::size_t tick, int channel) const {
        return voices[tick * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
    }
};

// Traces up to the first end of song. A song that does not end within
// `max_seconds` (it jumps back for ever) is traced for one run through its
// orders: up to where the playback first comes back to an order it played.
SongTrace TraceSong(const std::filesystem::path& file, double max_seconds);

}  // namespace songstats
