/*
 * Turns a recipe name and its Params into a finished Sample. The recipe's table entry gives its
 * render function, whether it is a drum and its default note range. MakeInstrument checks the
 * range, works out c2 and the highest frequency the recipe may render, and seeds the noise from a
 * name. It then runs the recipe and rejects the result if a number was bad, a key went unread or
 * fewer than two bytes came out. The Params checks must follow the render, since recipes read
 * their keys while rendering.
 */
#include "tools/instruments/instrument_maker.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "tools/instruments/recipes.h"

namespace instruments {

namespace {

using RecipeFunction = Sample (*)(RecipeInput&);

struct RecipeEntry {
    RecipeFunction make;
    bool drum;  // rendered at a fixed rate, played at C-4 unless a range says otherwise
    const char* lowest;
    const char* highest;
};

const std::map<std::string, RecipeEntry>& Recipes() {
    static const std::map<std::string, RecipeEntry> kRecipes = {
        {"kick", {MakeKick, true, "C-4", "C-4"}},       {"snare", {MakeSnare, true, "C-4", "C-4"}},
        {"clap", {MakeClap, true, "C-4", "C-4"}},       {"hat", {MakeHat, true, "C-4", "C-4"}},
        {"tom", {MakeTom, true, "C-4", "C-4"}},         {"rim", {MakeRim, true, "C-4", "C-4"}},
        {"shaker", {MakeShaker, true, "C-4", "C-4"}},   {"crash", {MakeCrash, true, "C-4", "C-4"}},
        {"noise", {MakeNoiseLoop, true, "C-4", "C-4"}}, {"wave", {MakeWave, false, "C-4", "C-6"}},
        {"pluck", {MakePluck, false, "C-4", "C-6"}},    {"fm", {MakeFm, false, "C-4", "C-6"}},
        {"acid", {MakeAcid, false, "C-2", "C-4"}},      {"chord", {MakeChord, false, "C-4", "C-5"}},
        {"sf2", {MakeSoundFont, false, "C-3", "C-5"}},  {"sf2drum", {MakeSoundFontDrum, true, "C-4", "C-4"}},
    };
    return kRecipes;
}

// Played notes must sound at 10..40 kHz: below, the GUS detunes and the SB
// turns gritty; above, period rounding costs pitch.
constexpr double kLowestRate = 10000;
constexpr double kHighestRate = 40000;
// Nothing above this may reach the output: the slowest card output runs at 19,293 Hz.
constexpr double kTopHz = 9500;

// Playback-rate multiplier for an interval: 12 semitones give 2, and -24 give 0.25.
double Ratio(int semitones_from_c4) { return std::pow(2.0, semitones_from_c4 / 12.0); }

}  // namespace

std::optional<int> ParseNoteName(const std::string& text) {
    static const int kBase[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'G') return std::nullopt;
    // kBase holds each letter's semitones above C: "C-4" gives 48, "Db4" gives 49, and "C4" has no
    // separator and also gives 48.
    int semitone = kBase[text[0] - 'A'];
    std::size_t at = 1;
    if (text[at] == '#') ++semitone, ++at;
    else if (text[at] == 'b') --semitone, ++at;
    else if (text[at] == '-') ++at;
    if (at + 1 != text.size() || text[at] < '0' || text[at] > '7') return std::nullopt;
    const int octave = text[at] - '0';
    const int value = octave * 12 + semitone;
    if (semitone < 0 || semitone > 11) return std::nullopt;  // Cb and B# would change octave: not allowed
    return value;
}

std::string NoteName(int semitones) {
    static const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    // 48 gives "C-4" and 61 gives "C#5".
    return std::string(kNames[semitones % 12]) + static_cast<char>('0' + semitones / 12);
}

std::optional<MadeInstrument> MakeInstrument(const std::string& recipe, Params& params, const std::string& seed_name,
                                             std::string& error) {
    const auto found = Recipes().find(recipe);
    if (found == Recipes().end()) {
        error = "unknown recipe '" + recipe + "'";
        return std::nullopt;
    }
    const RecipeEntry& entry = found->second;
    MadeInstrument made;
    const std::string range = params.Word("range", std::string(entry.lowest) + ".." + entry.highest);
    const auto dots = range.find("..");
    // Without "..", the whole text goes to lo and hi gets an empty string, so the range is
    // rejected.
    const auto lo = ParseNoteName(range.substr(0, dots));
    // An empty text is no note. (Choosing between two optionals here made
    // GCC 12 at -Os think the upper one could be read uninitialised.)
    const auto hi = ParseNoteName(dots == std::string::npos ? std::string() : range.substr(dots + 2));
    if (!lo || !hi || *hi < *lo) {
        error = "bad range '" + range + "' (write it as C-3..C-5)";
        return std::nullopt;
    }
    if (*hi - *lo > 24) {
        error = "range " + range + " spans more than two octaves: split the part over two instruments";
        return std::nullopt;
    }
    made.lowest = *lo;
    made.highest = *hi;

    PitchPlan plan;
    plan.lowest = *lo;
    plan.highest = *hi;
    if (entry.drum) {
        plan.c2 = params.Number("rate", 22050, 4000, 48000);
    } else {
        // The lowest note plays at 10..16 kHz, and the top note at most 40 kHz.
        const double at_lowest = params.Number("rate", std::clamp(kHighestRate / Ratio(*hi - *lo), kLowestRate, 16000.0), 4000, 48000);
        // c2 is the rate at C-4: acid's C-2..C-4 at 10000 for C-2 gives c2 = 10000 / 0.25 = 40000.
        plan.c2 = at_lowest / Ratio(*lo - 48);
    }
    // The output limit is moved down to the sample's pitch at the top note: for a top of C-6 this
    // allows 9500/4 = 2375 Hz.
    plan.top_hz = kTopHz / Ratio(*hi - 48);
    const double rate_low = plan.c2 * Ratio(*lo - 48), rate_high = plan.c2 * Ratio(*hi - 48);
    // Tolerates 7900..44800 Hz, slightly wider than the 10..40 kHz aim, and c2 up to 65535.
    if (rate_low < kLowestRate * 0.79 || rate_high > kHighestRate * 1.12 || plan.c2 > 65535) {
        error = "range " + range + " would play the sample at " + std::to_string(std::lround(rate_low)) + ".." +
                std::to_string(std::lround(rate_high)) + " Hz (keep it within 8..44 kHz, c2 at most 65535)";
        return std::nullopt;
    }

    std::uint64_t seed = 1469598103934665603ull;
    // Each byte of the name is xored in, then multiplied, so a name always gives the same seed;
    // seed= then shifts it.
    for (char c : seed_name) seed = (seed ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    seed ^= static_cast<std::uint64_t>(params.Number("seed", 0, 0, 1e9));
    RecipeInput input{params, plan, seed};
    try {
        made.sample = entry.make(input);
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
    // A bad number silently fell back to its default during the render, so the sample is discarded
    // here.
    if (params.BadValue()) {
        error = "bad number in '" + *params.BadValue() + "'";
        return std::nullopt;
    }
    // Catches misspelt keys, since no reader marked them used.
    if (const auto unused = params.UnusedKey()) {
        error = "recipe '" + recipe + "' has no setting '" + *unused + "'";
        return std::nullopt;
    }
    if (made.sample.data.size() < 2) {
        error = "recipe '" + recipe + "' made no sound from these settings";
        return std::nullopt;
    }
    return made;
}

}  // namespace instruments
