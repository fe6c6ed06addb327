#pragma once
// The recipes of the instrument maker. Each reads its settings from the
// instrument line and renders one 8-bit sample.
#include <string>

#include "tools/instruments/dsp.h"
#include "tools/instruments/params.h"

namespace instruments {

// Where a recipe is played, in semitones from C-0 (C-4 = 48).
struct PitchPlan {
    int lowest = 48;
    int highest = 48;
    double c2 = 22050;      // the rate asked for at C-4 (a recipe may round it)
    double top_hz = 9500;   // highest frequency the sample may hold at its own rate
};

struct RecipeInput {
    Params& params;
    PitchPlan pitch;
    std::uint64_t seed;  // from the instrument's name, so each noise differs
};

// Drums and noises, rendered at `rate` (the c2 of the sample).
Sample MakeKick(RecipeInput& in);
Sample MakeSnare(RecipeInput& in);
Sample MakeClap(RecipeInput& in);
Sample MakeHat(RecipeInput& in);
Sample MakeTom(RecipeInput& in);
Sample MakeRim(RecipeInput& in);
Sample MakeShaker(RecipeInput& in);
Sample MakeCrash(RecipeInput& in);
Sample MakeNoiseLoop(RecipeInput& in);

// Pitched sounds.
Sample MakeWave(RecipeInput& in);
Sample MakePluck(RecipeInput& in);
Sample MakeFm(RecipeInput& in);
Sample MakeAcid(RecipeInput& in);
Sample MakeChord(RecipeInput& in);
// `wave` with any of loop attack_len punch shine pwm sweep: a settling attack
// and a long loop that changes slowly (the plain `wave` stays as it was).
bool WantsMovement(const Params& p);
Sample MakeMovingWave(RecipeInput& in);

// Sampled sounds from a SoundFont 2 set (throw SoundFontError with the reason).
Sample MakeSoundFont(RecipeInput& in);
Sample MakeSoundFontDrum(RecipeInput& in);

}  // namespace instruments
