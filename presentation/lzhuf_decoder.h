#pragma once
// The LZHUF stream decoder, on tables the caller provides.
#include <cstdint>

#include "presentation/lzhuf_model.h"

struct UnpackWork {
    std::uint8_t* ring;  // N bytes (the ring); positions past N are not touched
    lzhuf::HuffTables model;
};

// Decodes one stream of `packed_length` bytes into `destination` until
// `stored_length` bytes are produced, and never past `destination_size`:
// a damaged length cannot run the decoder on for ever or out of its
// buffer. Bytes past the packed stream read as 0. Returns the bytes
// written.
std::uint32_t UnpackStreamInto(const std::uint8_t* packed, std::uint32_t packed_length, std::uint8_t* destination,
                               std::uint32_t destination_size, std::uint32_t stored_length, const UnpackWork& work);
