#pragma once
// The command line of tavren-play: the runner's options, the player's own
// (--card, --amplification, --rate, --out, --info, --loop, --shuffle,
// --seed) and the S3M files, in any order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/runner/options.h"

namespace runner {

struct PlayerOptions {
    RunnerOptions runner;
    std::uint8_t card = 255;          // the library's card choice: 255 GUS first, 1 GUS, 2 SB
    std::uint8_t amplification = 0;   // 0: each module's own (SB only)
    std::uint16_t rate = 44100;       // requested mixing rate (SB only)
    bool info = false;                // describe the files instead of playing them
    bool loop = false;                // play the list again and again
    bool shuffle = false;
    std::optional<std::uint32_t> seed;  // the shuffle's, for a repeatable order
    bool render = false;              // --out: a file as fast as the host goes, no device
    std::vector<std::string> files;
};

std::optional<PlayerOptions> ParsePlayerOptions(const std::vector<std::string>& args, std::string& error);
std::string PlayerHelpText();

}  // namespace runner
