#pragma once
// The song composer: a score in, an S3M module out, or a refusal naming the
// score line and the reason.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/s3m/s3m_writer.h"

namespace composer {

// Something the score may not mean, shown with its line; the song is still written.
struct Warning {
    int line = 0;
    std::string text;
};

struct Composed {
    s3m::Module module;
    std::vector<std::uint8_t> bytes;
    double seconds = 0;          // to the end of the song (back at order 0)
    std::uint32_t card_bytes = 0;  // GUS memory the samples take
    int notes = 0;
    std::vector<Warning> warnings;
};

struct Refusal {
    int line = 0;
    std::string reason;
};

// False with `refusal` filled when the score cannot make a good song.
bool Compose(const std::string& score_text, Composed& out, Refusal& refusal);

// Playing time of a module as this disk's player runs it: from the start to
// the first row of order 0 after the order list has been run past. Speed (A),
// tempo (T), breaks (C), pattern loops (SB) and pattern delays (SE) count.
// Fails (with `where`) when a row's SC or SD does not fit the row's speed.
struct Walk {
    double seconds = 0;
    bool ok = true;
    int order = 0, row = 0, channel = 0;
    std::string reason;
};
Walk WalkSong(const s3m::Module& module, int channels);

}  // namespace composer
