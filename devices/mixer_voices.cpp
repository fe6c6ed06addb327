// From the channels the sequencer keeps to the mixer's voices, once per tick.
#include <algorithm>

#include "devices/mixer.h"
#include "devices/sb_state.h"
#include "music/sample_view.h"
#include "music/sequencer.h"

namespace {

void SilenceVoice(MixVoice& voice) {
    voice.position = nullptr;
    voice.loopLength = 0;
    voice.endLimit = nullptr;
    voice.volumeRow = 0;
    voice.sounding = 0;
}

// Restarts the voice on the channel's instrument from its sample offset;
// false when there is no sample to play.
bool RestartVoice(const ModuleRecord* module, std::uint8_t instrument, std::uint16_t offset, MixVoice& voice) {
    if (instrument == 255) return false;
    const std::uint8_t* header = FindInstrument(module, instrument);
    SampleView view;
    if (!header || !SampleViewOf(module, header, view)) return false;
    const std::uint8_t* start = view.data;
    voice.position = start + offset;
    voice.positionFraction = 0;
    voice.sounding = 1;
    if (view.loop && view.loopEnd > view.loopStart) {
        voice.loopLength = view.loopEnd - view.loopStart;
        voice.endLimit = start + view.loopEnd;
        MixFoldIntoLoop(voice);
    } else {
        voice.loopLength = 0;
        voice.endLimit = start + view.length - 1;
    }
    return true;
}

void SetVoiceStep(std::uint32_t frequency, MixVoice& voice) {
    const std::uint32_t rate = SbMixingRate;
    voice.stepInteger = frequency / rate;
    const std::uint32_t remainder = frequency % rate;
    // 65537, not 65536: a remainder of rate - 1 still stays below a whole byte.
    const auto fraction = static_cast<std::uint32_t>(static_cast<std::uint64_t>(remainder) * 65537 / rate) & 0xFFFF;
    voice.stepFraction = fraction << 16;
    const std::uint64_t step = static_cast<std::uint64_t>(voice.stepInteger) * 65536 + fraction;
    if (step != 0) voice.inverseStep = static_cast<std::uint32_t>(std::min<std::uint64_t>((1ull << 32) / step, 0xFFFFFFFFull));
}

}  // namespace

void MixUpdateVoices(ModuleRecord* module) {
    const int channels = std::min<int>(module->channelCount, kChannelCount);
    for (int c = 0; c < channels; ++c) {
        ChannelRecord& channel = ChannelArray[c];
        MixVoice& voice = MixVoices[c];
        const std::uint8_t flags = channel.updateFlags;
        if (flags == 0) continue;
        bool volume_applies = (flags & UpdVolume) != 0;
        if (flags & UpdRestart) {
            if (!RestartVoice(module, channel.instrument, channel.sampleOffset, voice)) {
                SilenceVoice(voice);
                volume_applies = false;
            }
        }
        if (volume_applies) {
            const std::uint32_t v = static_cast<std::uint32_t>(channel.outVolume) * module->globalVolume / 64;
            voice.volumeRow = std::min<std::uint32_t>(v, 64) * 256;
        }
        if (flags & UpdPeriod) {
            // A frequency of 0 leaves the step as it was.
            if (const std::uint32_t frequency = PeriodToHz(channel.outPeriod)) SetVoiceStep(frequency, voice);
        }
        // UpdPanning: the output is mono.
        if (flags & UpdTempo) MixSetTickLength(module);
        channel.updateFlags = 0;
    }
}
