#pragma once
// The song laid out along the order list, one grid of cells per order entry,
// with what the composer knows about each cell beyond its five bytes.
#include <vector>

#include "tools/composer/composer.h"
#include "tools/composer/score.h"
#include "tools/s3m/s3m_writer.h"

namespace composer {

struct Cell {
    s3m::Cell cell;
    int line = 0;
    bool phrase_start = false;  // the first row of a phrase on its channel
    bool rest_start = false;    // ... and the phrase itself puts nothing there: the voice before it ends
    bool tie_end = false;       // the last row of a phrase that holds its voice on ('_')
    int glide_rows = 0;         // a G into this note, its speed worked out when the note before is known
    bool glide_more = false;    // ... and a row that carries it on
    bool rub = false;           // a clash with this note is meant
};
using Grid = std::vector<std::vector<Cell>>;  // [row][channel]

inline bool IsNote(const s3m::Cell& c) { return c.note < 0x80; }
inline bool IsNoteOrCut(const s3m::Cell& c) { return c.note < 0x80 || c.note == s3m::kNoteCut; }
inline int Semitones(std::uint8_t note_byte) { return (note_byte >> 4) * 12 + (note_byte & 15); }

// Speed and tempo of each row of one order entry, with the A and T it holds.
struct Clock {
    int speed = 6;
    int tempo = 125;
};
std::vector<Clock> RowClocks(const Grid& grid, Clock& running);

// What a channel's voice is doing, as far as its cells show.
struct Voice {
    bool looped = false;  // a looped sample was started and has not been cut
    int volume = 0;
    int instrument = -1;  // index into Score::instruments
    int note = -1;        // semitones from C-0
    int line = 0;         // the score line that started the voice
    bool echoed = false;  // an echo channel's copy of its source's note
    bool let_go = false;  // an echo released it: copies of its source's volumes stay out until the next note
    bool tied = false;    // the last phrase on the channel ended with '_'
    bool rub = false;     // its note may clash: the score means it
    bool Sounding() const { return looped && volume > 0; }
};
// The volume after a row's D, K or L slide (unchanged by any other effect).
int SlideVolume(const s3m::Cell& x, int volume, const Clock& clock);
// Advances the voice over one row: the note, the volume column, D slides and SC cuts.
void StepVoice(const Score& s, Voice& v, const Cell& c, const Clock& clock);

// Plays the laid-out song in order, channel by channel: fills the echo
// channels from their sources and ends every looped voice where the score
// ends it (patterns that leave its channel out, phrases that start with a
// rest, echoes whose source moves on). Refuses a song whose last row
// leaves a looped voice sounding.
void PerformVoices(const Score& s, std::vector<Grid>& timeline);

// Warns where two sustained pitched voices sit a semitone or a minor ninth
// apart for more than a beat (unless a phrase says `rub`), and where two
// patterns are near copies.
void WarnClashes(const Score& s, const std::vector<Grid>& timeline, std::vector<Warning>& warnings);
void WarnNearCopies(const Score& s, const std::vector<Grid>& timeline, std::vector<Warning>& warnings);

}  // namespace composer
