#pragma once
// A score as the composer reads it: instruments, phrases (one channel's
// notes), patterns (phrases placed on channels) and the order list.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/instruments/instrument_maker.h"
#include "tools/s3m/s3m_writer.h"

namespace composer {

// A refusal: the score line at fault and why.
struct ScoreError : std::runtime_error {
    ScoreError(int at_line, const std::string& why) : std::runtime_error(why), line(at_line) {}
    int line;
};

struct InstrumentDef {
    std::string name;
    int line = 0;
    std::uint8_t volume = 64;
    instruments::MadeInstrument made;
    std::vector<int> tones{0};  // semitones above the note that sound (a sampled chord holds several)
    bool Looped() const { return made.sample.loop; }
    bool Pitched() const { return made.lowest < made.highest; }  // drums and noise play at one note
};

// One row of a phrase. Notes are semitones from C-0 until the arranger
// turns them into note bytes (after transposing).
struct PhraseCell {
    enum class Kind : std::uint8_t { kEmpty, kNote, kCut };
    Kind kind = Kind::kEmpty;
    int note = 0;
    int instrument = -1;  // index into Score::instruments
    int volume = -1;      // -1 = none
    std::uint8_t effect = 0;  // 1..26 = A..Z
    std::uint8_t param = 0;
    int glide_rows = 0;       // a note that glides in from the one before over this many rows ('@')
    bool glide_more = false;  // a row that goes on with the glide above it
    bool rub = false;         // a clash with this note is meant
    int line = 0;
};

// How a phrase plays its notes, beyond what each token says.
struct Articulation {
    int accent = 0;        // added to the volume of notes on strong rows
    int accent_every = 0;  // rows from one strong row to the next (0: the song's beat)
    int humanize = 0;      // up to this much louder or softer on each note, the same in every build
    int decay = -1;        // percent: a held note falls to this share of its volume by its last row
    int swell = -1;        // percent: a held note starts at this share of its volume and rises to it
    std::uint8_t vibrato = 0, vibrato_param = 0;  // H or U on the rows of a held note...
    int vibrato_after = 2;                        // ...from this many rows after it starts
    std::vector<std::uint8_t> offsets;            // O on each instrument's hits in turn (0: from the start)
    bool rub = false;                             // its notes may sit a semitone from others: meant
};

struct Phrase {
    std::string name;
    int line = 0;
    std::vector<PhraseCell> rows;
    bool tie = false;  // ends with '_': its last voice holds on into the next phrase
    Articulation play;
};

struct PhraseRef {
    int phrase = 0;
    int transpose = 0;
    int percent = 100;
    int repeat = 1;
    int line = 0;
};

struct Echo {
    int source = -1;
    int delay = 0;
    int percent = 50;
    int line = 0;
};

struct ChannelPart {
    std::vector<PhraseRef> phrases;
    std::vector<PhraseRef> overlay;  // merged into the free fields of the cells (effects a channel carries for the song)
    std::optional<Echo> echo;
};

struct PatternDef {
    std::string name;
    int line = 0;
    int rows = 64;
    std::map<int, ChannelPart> channels;
};

struct Score {
    std::string title;
    int title_line = 0;
    int speed = 6;
    int tempo = 125;
    int master = 176;
    int global = 64;
    int gain = 100;  // percent applied to every volume: the song's loudness against the others
    int channels = 0;
    int channels_line = 0;
    int beat = 4;  // rows a beat
    std::vector<int> pans;  // 0..15 per channel
    double min_seconds = 155;
    double max_seconds = 295;
    std::vector<InstrumentDef> instruments;
    std::vector<Phrase> phrases;
    std::vector<PatternDef> patterns;
    std::vector<int> orders;       // indices into patterns
    std::vector<int> order_lines;  // the score line of each entry
};

// Reads a score; throws ScoreError.
Score ParseScore(const std::string& text);

}  // namespace composer
