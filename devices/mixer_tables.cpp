// The mixer's two tables: volume scaling and the output conversion.
#include <new>

#include "devices/mixer.h"
#include "devices/sb_state.h"
#include "frame/host.h"

bool MixInitTables(std::uint32_t& high_pool_total) {
    const std::uint32_t top = HostPtrToLinear(HostAllocHigh(0));
    // A top already on a multiple of 256 still skips a whole 256.
    const std::uint32_t filler = 256 - (top & 255);
    const std::uint32_t total = filler + kMixVolumeTableSize + kMixOutputTableSize;
    if (HostHighAvail() < total) return false;
    HostAllocHigh(filler);
    std::uint8_t* volume_bytes = HostAllocHigh(kMixVolumeTableSize);
    std::uint8_t* output_bytes = HostAllocHigh(kMixOutputTableSize);
    high_pool_total += total;

    // Row v, column s: ((s - 128) * v) >> 6, flooring.
    auto* volume = new (volume_bytes) std::int8_t[kMixVolumeTableSize];
    for (std::uint32_t v = 0; v < kMixVolumeRows; ++v)
        for (int s = 0; s < 256; ++s) {
            const int scaled = (s - 128) * static_cast<int>(v);
            volume[v * 256 + static_cast<std::uint32_t>(s)] = static_cast<std::int8_t>(scaled >= 0 ? scaled / 64 : -((-scaled + 63) / 64));
        }
    MixVolumeTable = volume;
    MixOutputTable = output_bytes;
    for (std::uint32_t i = 0; i < kMixOutputTableSize; ++i) MixOutputTable[i] = 128;
    return true;
}

void MixBuildOutputTable(const ModuleRecord* module) {
    std::uint32_t amplification = module->masterVolume & 0x7F;
    if (amplification < 16) amplification = 16;
    // 256 output steps over `width` accumulator steps, centred on 1024.
    const std::uint32_t width = 32768 / amplification;
    const std::uint32_t low = (2048 - width) / 2;
    const std::uint32_t high = low + width;
    for (std::uint32_t i = 0; i < kMixOutputTableSize; ++i) {
        if (i <= low) MixOutputTable[i] = 0;
        else if (i >= high) MixOutputTable[i] = 255;
        else MixOutputTable[i] = static_cast<std::uint8_t>((i - low) * 256 / width);
    }
}

void MixSetTickLength(const ModuleRecord* module) {
    // A header tempo of 0 plays as 125, as on the GUS.
    const std::uint32_t tempo = module->tempo ? module->tempo : 125;
    const std::uint32_t length = static_cast<std::uint32_t>(SbMixingRate) * 10 / tempo / 4;
    MixTickLength = length ? length : 1;
}
