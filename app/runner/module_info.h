#pragma once
// What a module file holds, for people: tavren-play --info and the
// player's sample list.
#include <cstdio>
#include <string>
#include <vector>

#include "music/music.h"

namespace runner {

struct SampleInfo {
    std::string name;  // UTF-8
    std::uint32_t length = 0;  // the header's length field
    bool loop = false;
    bool sample = false;  // an instrument slot that holds a sample
};

// The instruments of a loaded module, in order.
std::vector<SampleInfo> SamplesOf(const ModuleRecord& module);

// How far into the file the module's parts reach (headers, patterns,
// samples); beyond the image's size the file is truncated and what is
// missing plays as silence.
std::uint64_t ClaimedSize(const ModuleRecord& module);
// " (truncated: ...)" for a truncated module, else empty.
std::string TruncationNote(const ModuleRecord& module);

// The --info text of one file, or one line saying why it is not a module
// that plays. False for the latter.
bool DescribeModule(const std::string& path, std::string& text);

}  // namespace runner
