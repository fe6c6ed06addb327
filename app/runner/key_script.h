#pragma once
// Keys typed at virtual times, as the command line and the web page's
// address write them: "T:KEY,T:KEY,..." with T in seconds.
#include <optional>
#include <string>
#include <vector>

#include "app/runner/key_names.h"
#include "pc/virtual_time.h"

namespace runner {

struct KeyEvent {
    pc::VirtualTime at = 0;
    BiosKey key{};
};

// "T:KEY,T:KEY,...": T in seconds, KEY as BiosKeyForName reads it.
std::optional<std::vector<KeyEvent>> ParseKeyScript(const std::string& script, std::string& error);
// Seconds as a decimal number ("12", "2.5") to virtual time.
std::optional<pc::VirtualTime> ParseSeconds(const std::string& text);

}  // namespace runner
