// One play buffer: renders between the sequencer's ticks, which fall
// anywhere inside a buffer (the countdown carries over between buffers).
#include <algorithm>

#include "devices/mixer.h"
#include "devices/sb_state.h"
#include "music/sequencer.h"

void MixFillBuffer(ModuleRecord* module, std::uint8_t* buffer) {
    MixChannelCount = static_cast<std::uint8_t>(std::min<int>(module->channelCount, kChannelCount));
    std::uint32_t left = SbPlayBufferLength;
    std::uint8_t* p = buffer;
    while (left != 0) {
        if (MixTickCountdown == 0) {
            SeqTick(module);
            MixUpdateVoices(module);
            // Read after the update: a new tempo counts from this very tick.
            MixTickCountdown = MixTickLength ? MixTickLength : 1;
        }
        const std::uint32_t n = std::min(MixTickCountdown, left);
        MixRender(n, p);
        p += n;
        MixTickCountdown -= n;
        left -= n;
    }
    for (int c = 0; c < MixChannelCount; ++c) ChannelArray[c].voiceActive = MixVoices[c].sounding;
}
