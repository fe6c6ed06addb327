/*
 * Points the farewell screen names at the generated byte arrays; each length is that array's
 * sizeof, taken here where the full array type is visible.
 */
#include "content/farewell_screens.h"

#include "generated/farewell_screens_data.h"

const std::uint8_t* const FarewellScreen1 = kFarewellScreen1Bytes;
const std::uint8_t* const FarewellScreen2 = kFarewellScreen2Bytes;
const std::uint32_t kFarewellScreen1Length = sizeof kFarewellScreen1Bytes;
const std::uint32_t kFarewellScreen2Length = sizeof kFarewellScreen2Bytes;
