#pragma once
// What the page's address asks of a run: "?until=5&shot=5&keys=1:SPACE".
// With `until` the page is in test mode: virtual time runs as fast as the
// browser allows, without sound, and the pictures asked for (`shot`) and
// the card's output go to the test that opened the page.
//
//   until=T            switch the machine off at T seconds (test mode)
//   shot=T,T,...       the emulated picture at these times (test mode only)
//   keys=T:KEY,...     keys typed at virtual times, as the runner's --keys
//   gus=0, sb=0        take the UltraSound or the Sound Blaster out
//   args=...           the program's DOS command line ("-c2")
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/runner/options.h"

namespace web_front {

struct WebSettings {
    runner::RunnerOptions run;
    std::vector<pc::VirtualTime> shots;  // in order
    bool TestMode() const { return run.until.has_value(); }
};

// The query part of the address, with or without its '?'; %XX escapes are
// decoded. Nullopt with a one-line `error` on anything it does not know.
std::optional<WebSettings> ParseWebAddress(std::string_view query, std::string& error);

}  // namespace web_front
