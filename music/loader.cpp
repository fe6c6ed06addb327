// MusLoadModule: the whole S3M file into one pool block, unchanged, and
// the record filled from its header.
#include "music/loader.h"

#include <cstring>

#include "devices/gus_driver.h"
#include "frame/file_access.h"
#include "frame/host.h"
#include "music/s3m_image.h"
#include "music/sample_view.h"
#include "music/sequencer.h"

namespace {

using namespace s3m_image;

std::uint8_t* TakeImageBlock(std::uint32_t size, std::uint8_t flags) {
    if (flags & LoadLowOnly) return HostAllocLow(size);
    if (flags & LoadHighOnly) return HostAllocHigh(size);
    return HostAlloc(size);
}

bool FailLoad(ModuleRecord* module, bool close) {
    if (close) FileClose();
    module->imageSize = 0;
    return false;
}

}  // namespace

std::uint8_t IsS3mFile() {
    std::uint32_t at = 0;
    std::uint8_t signature[4] = {};
    std::uint32_t got = 0;
    const bool read = FileSeek(kSignature, 0, at) && FileRead(signature, 4, got) && got == 4;
    FileSeek(0, 0, at);
    return read && std::memcmp(signature, "SCRM", 4) == 0 ? 1 : 0;
}

bool ModuleTablesFit(const ModuleRecord* module) {
    const ModuleRecord& m = *module;
    if (!Holds(m, 0, kOrderList)) return false;
    // The counts as the file gives them, whatever the record holds yet.
    const std::uint64_t tables = static_cast<std::uint64_t>(Get16(m.image + kOrderCount)) +
                                 2u * (static_cast<std::uint64_t>(Get16(m.image + kInstrumentCount)) +
                                       Get16(m.image + kPatternCount));
    const std::uint64_t pan = m.image[kPanMarker] == kPanTablePresent ? kPanTableLength : 0;
    return Holds(m, kOrderList, tables + pan);
}

void ReadModuleHeader(ModuleRecord* module) {
    ModuleRecord& m = *module;
    const std::uint8_t* h = m.image;
    std::memcpy(m.title, h + kTitle, kTitleLength);
    m.title[kTitleLength] = 0;
    m.format = 1;
    m.loadCardType = CardType;
    m.orderCount = Get16(h + kOrderCount);
    m.instrumentCount = Get16(h + kInstrumentCount);
    m.patternCount = Get16(h + kPatternCount);
    m.songFlags = Get16(h + kFlags);
    m.initialGlobalVolume = h[kGlobalVolume];
    m.initialSpeed = h[kInitialSpeed];
    m.initialTempo = h[kInitialTempo];
    m.masterVolume = h[kMasterVolume];
    m.stereo = (m.masterVolume & 0x80) ? 1 : 0;
    std::uint8_t channels = 0;
    for (std::uint32_t n = 0; n < kChannelCount; ++n)
        if (h[kChannelSettings + n] <= 15) ++channels;
    m.channelCount = channels;
    m.cardBytesNeeded = CountCardBytes(module);
}

std::uint32_t CountCardBytes(const ModuleRecord* module) {
    // Instruments that are not samples of this image (empty slots, other
    // kinds, headers outside the file) take no card memory, as in the upload.
    std::uint64_t sum = 0;
    for (std::uint32_t n = 1; n <= module->instrumentCount; ++n) {
        SampleView view;
        if (SampleViewOf(module, InstrumentHeaderAt(module, static_cast<std::uint16_t>(n)), view))
            sum += SampleCardBytes(view);
    }
    return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sum);
}

bool MusLoadModule(const char* file_name, ModuleRecord* module, std::uint8_t load_flags) {
    LoadFlags = load_flags;
    if (module == nullptr) return false;
    if (file_name == nullptr || !FileOpen(file_name)) return FailLoad(module, false);
    std::uint32_t size = 0;
    if (!FileSize(size)) return FailLoad(module, true);
    module->imageSize = size;
    if (!IsS3mFile()) return FailLoad(module, true);
    std::uint8_t* block = TakeImageBlock(size, load_flags);
    if (block == nullptr) return FailLoad(module, true);
    module->image = block;
    std::uint32_t got = 0;
    const bool read = FileRead(block, size, got) && got == size;  // a short read is a failure too
    FileClose();
    module->imageSize = size;
    if (!read || !ModuleTablesFit(module)) {
        // The block is the last one taken from its pool: give it back now,
        // since a record with imageSize 0 can never free it later.
        HostFree(block, size);
        module->image = nullptr;
        return FailLoad(module, false);
    }
    ReadModuleHeader(module);
    module->samplesReady = 0;
    if (load_flags & LoadToCard) {
        if (CardType == CardGus) {
            const std::uint32_t free = CardMemoryUsed < CardMemorySize ? CardMemorySize - CardMemoryUsed : 0;
            if (free >= module->cardBytesNeeded && GusUploadSamples(module)) module->samplesReady = 1;
        } else {
            module->samplesReady = 1;  // the mixer plays straight from the image
        }
    }
    return true;
}
