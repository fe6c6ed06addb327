#pragma once
// How a phrase plays its notes: accents, small deterministic variation,
// volume shapes and late vibrato inside held notes, sample offsets on
// repeated hits.
#include <cstdint>
#include <vector>

#include "tools/composer/score.h"

namespace composer {

// Applies the phrase's playing settings to one of its occurrences. `seed`
// tells the occurrences apart (pattern, channel, place in the line), so that
// the same score always gives the same bytes.
void Articulate(const Score& s, const Phrase& phrase, std::uint64_t seed, std::vector<PhraseCell>& rows);

// A seed from names and numbers.
std::uint64_t Seed(std::uint64_t seed, const std::string& text);
std::uint64_t Seed(std::uint64_t seed, std::uint64_t number);

}  // namespace composer
