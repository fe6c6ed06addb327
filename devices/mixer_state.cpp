/*
 * Defines the mixer's shared globals (voices, table and accumulator pointers, tick counters and
 * channel count) and a reset routine, handed to TAVREN_STATE_RESET, that puts each back to its
 * start value.
 */
#include "devices/mixer.h"

#include <cstring>

#include "frame/program_state.h"

MixVoice MixVoices[kChannelCount] = {};
const std::int8_t* MixVolumeTable = nullptr;
std::uint8_t* MixOutputTable = nullptr;
std::int16_t* MixAccumulator = nullptr;
std::uint32_t MixTickLength = 0;
std::uint32_t MixTickCountdown = 0;
std::uint8_t MixChannelCount = 0;

void MixClearVoices() { std::memset(MixVoices, 0, sizeof MixVoices); }

namespace {

void ResetMixerState() {
    MixClearVoices();
    MixVolumeTable = nullptr;
    MixOutputTable = nullptr;
    MixAccumulator = nullptr;
    MixTickLength = 0;
    MixTickCountdown = 0;
    MixChannelCount = 0;
}
TAVREN_STATE_RESET(ResetMixerState);

}  // namespace
