#pragma once
// One view of an instrument's sample, shared by everything that reads
// sample data (card-byte count, GUS upload, GUS voice start, SB mixer), so
// that all of them agree on what is safe: the data is clamped to the image,
// the loop end to the length, and a loop whose end is not after its start
// is no loop.
#include <cstdint>

#include "music/music.h"

struct SampleView {
    const std::uint8_t* data = nullptr;  // inside the image
    std::uint32_t length = 0;            // bytes available from data
    std::uint32_t lengthField = 0;       // the header's length, unclamped (card-memory rules use it)
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
    bool loop = false;
    bool sixteenBit = false;
};

// False for a header that is not a sample of this image.
bool SampleViewOf(const ModuleRecord* module, const std::uint8_t* instrument_header, SampleView& view);
