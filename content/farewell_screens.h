#pragma once
// The two farewell screens in the crunched text-screen encoding, made by
// the cruncher from content/farewell/; their lengths come with them.
#include <cstdint>

extern const std::uint8_t* const FarewellScreen1;
extern const std::uint8_t* const FarewellScreen2;
extern const std::uint32_t kFarewellScreen1Length;
extern const std::uint32_t kFarewellScreen2Length;
