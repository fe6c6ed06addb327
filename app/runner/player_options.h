#pragma once
// The command line of tavren-play: the runner's options, the player's own
// (--card, --amplification, --rate) and the S3M files, in any order.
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
    std::vector<std::string> files;
};

std::optional<PlayerOptions> ParsePlayerOptions(const std::vector<std::string>& args, std::string& error);
std::string PlayerHelpText();

}  // namespace runner
