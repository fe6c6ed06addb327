#pragma once
// The instrument maker: a recipe name and its settings in, an 8-bit sample
// out, with the range of notes it is made for. Deterministic: the same line
// gives the same bytes.
#include <optional>
#include <string>

#include "tools/instruments/dsp.h"
#include "tools/instruments/params.h"

namespace instruments {

struct MadeInstrument {
    Sample sample;
    int lowest = 48;   // semitones from C-0; the notes the sample is made for
    int highest = 48;
};

// Semitones from C-0 of "C-4", "C#4", "Db4", "C4"; nullopt if not a note.
std::optional<int> ParseNoteName(const std::string& text);
std::string NoteName(int semitones);

// `seed_name` picks the noise (the instrument's own name in the score).
// On failure: nullopt and a reason in `error`.
std::optional<MadeInstrument> MakeInstrument(const std::string& recipe, Params& params, const std::string& seed_name,
                                             std::string& error);

}  // namespace instruments
