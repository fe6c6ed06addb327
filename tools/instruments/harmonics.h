#pragma once
// Harmonic spectra of the additive recipes: the named shapes, their colour
// (tilt and formants), and the sum that renders them as a periodic loop.
#include <vector>

#include "tools/instruments/recipes.h"

namespace instruments {

// Weights of harmonics 1..count (index 0 = fundamental) for the line's
// `shape` (or `harmonics=`), coloured as below.
std::vector<double> ShapeWeights(Params& p, int count);
// `tilt` (weights times n^-tilt) and the `formant` bumps, applied to w.
void Colour(Params& p, std::vector<double>& w);
// How many harmonics of middle C fit under the band limit at rate c2.
int HarmonicCount(const PitchPlan& plan, double c2);
// Sum of harmonics for a voice making `cycles` turns in `length` samples.
void AddVoice(Signal& out, std::size_t length, double cycles, const std::vector<double>& w, double gain, Noise& phases, bool random_phase);

}  // namespace instruments
