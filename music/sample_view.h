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
    std::uint32_t length = 0;            // bytes available from data: the length field, cut at the image's end
    std::uint32_t lengthField = 0;       // the header's length, unclamped (for information only)
    std::uint32_t loopStart = 0;         // 0 when there is no loop
    std::uint32_t loopEnd = 0;           // <= length; 0 when there is no loop
    bool loop = false;
    bool sixteenBit = false;
};

// The header of 1-based instrument `number` (1 .. instrumentCount) whatever
// its type, or null when the number is out of range or the header does not
// lie wholly inside the image. The card-byte count and the upload walk the
// instruments through it.
const std::uint8_t* InstrumentHeaderAt(const ModuleRecord* module, std::uint16_t number);

// False for a header that is not a sample of this image (not type 1, or
// not wholly inside the image).
bool SampleViewOf(const ModuleRecord* module, const std::uint8_t* instrument_header, SampleView& view);

// Card memory one sample takes: 32 * (floor((length + 1) / 32) + 1) bytes
// for a length above 0, else 0. It counts `length` (the clamped one), so the
// module's cardBytesNeeded and what the upload hands out always agree, and a
// damaged length field cannot claim more than the image holds.
std::uint32_t SampleCardBytes(const SampleView& view);
