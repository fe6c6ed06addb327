/*
 * Defines the Sound Blaster driver's globals declared in sb_state.h with their start values, and a
 * routine handed to TAVREN_STATE_RESET that sets every one of them back to those values.
 */
#include "devices/sb_state.h"

#include "frame/program_state.h"

std::uint16_t SbDspVersion = 0;
std::uint8_t SbTimeConstant = 0;
std::uint16_t SbMixingRate = 0;
std::uint16_t SbPlayBufferLength = 0;
std::uint8_t* SbPlayBufferA = nullptr;
std::uint8_t* SbPlayBufferB = nullptr;
// Toggled by each SbStartNextBuffer.
std::uint8_t SbBStarted = 0;
std::uint32_t SbLowPoolTotal = 0;
std::uint32_t SbHighPoolTotal = 0;
std::uint8_t* SbLowPoolStart = nullptr;
std::uint8_t* SbHighPoolStart = nullptr;

namespace {

void ResetSbState() {
    SbDspVersion = 0;
    SbTimeConstant = 0;
    SbMixingRate = 0;
    SbPlayBufferLength = 0;
    SbPlayBufferA = nullptr;
    SbPlayBufferB = nullptr;
    SbBStarted = 0;
    SbLowPoolTotal = 0;
    SbHighPoolTotal = 0;
    SbLowPoolStart = nullptr;
    SbHighPoolStart = nullptr;
}
TAVREN_STATE_RESET(ResetSbState);

}  // namespace
