// The render loop: the hottest code of the program. Per output sample and
// voice it does one fraction add with carry, one integer step, one volume
// look-up and one 16-bit add; the stretch until a voice's end limit is
// worked out beforehand from its inverse step, so the loop itself tests
// nothing.
#include <algorithm>
#include <cstring>

#include "devices/mixer.h"

namespace {

// Mixes `n` samples of the voice into acc[0 .. n - 1]; reads each byte
// before the position moves on. Sixteen samples per pass, then the rest.
inline void MixStretch(MixVoice& voice, std::int16_t* acc, std::uint32_t n) {
    const std::int8_t* row = MixVolumeTable + voice.volumeRow;
    const std::uint8_t* position = voice.position;
    std::uint32_t fraction = voice.positionFraction;
    const std::uint32_t step_fraction = voice.stepFraction;
    const std::uint32_t step_integer = voice.stepInteger;
    const auto one = [&](std::int16_t& word) {
        word = static_cast<std::int16_t>(static_cast<std::uint16_t>(word) + static_cast<std::uint16_t>(row[*position]));
        const std::uint32_t next = fraction + step_fraction;
        position += step_integer + (next < fraction ? 1u : 0u);
        fraction = next;
    };
    std::uint32_t passes = n / 16;
    while (passes--) {
        for (int k = 0; k < 16; ++k) one(acc[k]);
        acc += 16;
    }
    for (std::uint32_t k = 0; k < n % 16; ++k) one(acc[k]);
    voice.position = position;
    voice.positionFraction = fraction;
}

void MixLoopingVoice(MixVoice& voice, std::uint32_t count) {
    std::uint32_t remaining = count;
    std::uint32_t i = 0;
    while (remaining != 0) {
        MixFoldIntoLoop(voice);
        // Output samples until the position reaches the loop end, rounded
        // up, less what the position fraction has already covered (rounded
        // up too): every byte read lies inside the loop, even the last one
        // of the stretch, so the loop plays exactly loop begin .. loop end - 1.
        const auto distance = static_cast<std::uint64_t>(voice.endLimit - voice.position);
        const std::uint64_t inverse = voice.inverseStep;
        const std::uint64_t covered = ((voice.positionFraction >> 16) * inverse + 65535) / 65536;
        const std::uint64_t product = distance * inverse - covered;
        std::uint64_t n = product / 65536 + (product % 65536 != 0 ? 1 : 0);
        n = std::clamp<std::uint64_t>(n, 1, remaining);
        const auto stretch = static_cast<std::uint32_t>(n);
        MixStretch(voice, MixAccumulator + i, stretch);
        i += stretch;
        remaining -= stretch;
    }
}

void MixOneShotVoice(MixVoice& voice, std::uint32_t count) {
    if (voice.position >= voice.endLimit) {
        voice.sounding = 0;
        return;
    }
    const auto distance = static_cast<std::uint64_t>(voice.endLimit - voice.position);
    std::uint64_t n = distance * voice.inverseStep / 65536;  // rounded down
    if (n <= count) {
        voice.sounding = 0;  // it ends in this render
        if (n == 0) return;
    } else {
        n = count;
    }
    MixStretch(voice, MixAccumulator, static_cast<std::uint32_t>(n));
}

}  // namespace

void MixRender(std::uint32_t count, std::uint8_t* out) {
    std::fill_n(MixAccumulator, count, kMixRestValue);
    for (std::uint32_t v = 0; v < MixChannelCount; ++v) {
        MixVoice& voice = MixVoices[v];
        if (!voice.sounding) continue;
        if (voice.loopLength != 0) MixLoopingVoice(voice, count);
        else MixOneShotVoice(voice, count);
    }
    // More than eight loud voices can leave the table's range: saturate.
    for (std::uint32_t k = 0; k < count; ++k) {
        const int index = std::clamp<int>(MixAccumulator[k], 0, static_cast<int>(kMixOutputTableSize) - 1);
        out[k] = MixOutputTable[index];
    }
}
