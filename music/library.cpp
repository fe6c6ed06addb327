// The library's calls and their dispatch to the GUS or the SB driver.
#include "devices/gus_driver.h"
#include "devices/sb_driver.h"
#include "frame/host.h"
#include "music/music.h"
#include "music/sequencer.h"

namespace {

constexpr std::uint32_t kChannelArrayBytes = sizeof(ChannelRecord) * kChannelCount;

void DoNothingAtSongEnd(ModuleRecord*) {}

bool Initialised() { return (LibraryFlags & LibInitialised) != 0; }
bool Playing() { return (LibraryFlags & LibPlaying) != 0; }

bool DriverShutdown() {
    switch (CardType) {
    case CardGus: GusShutdown(); return true;
    case CardSb: SbShutdown(); return true;
    default: return false;
    }
}

std::uint32_t GusMemoryFree() { return CardMemoryUsed < CardMemorySize ? CardMemorySize - CardMemoryUsed : 0; }

// A module with no image (a load that failed unnoticed) must never reach a
// driver; nor may a GUS start upload more samples than the card holds.
bool Startable(const ModuleRecord* module) {
    if (module == nullptr || module->image == nullptr || module->imageSize == 0) return false;
    if (CardType == CardGus && module->samplesReady == 0 && GusMemoryFree() < module->cardBytesNeeded) return false;
    return true;
}

}  // namespace

void MarkAllVolumes() {
    if (ChannelArray == nullptr) return;
    const ModuleRecord* module = CurrentModule;
    const int count = module ? module->channelCount : 0;
    // Channel 0 always, so a driver that only looks there sees the change.
    for (int c = 0; c == 0 || c < count; ++c) {
        if (c >= kChannelCount) break;
        InterruptGuard cli;  // one read-modify-write the interrupt cannot split
        ChannelArray[c].updateFlags = static_cast<std::uint8_t>(ChannelArray[c].updateFlags | UpdVolume);
    }
}

bool MusInit(std::uint8_t card_choice, std::uint16_t mixing_rate, std::uint16_t buffer_size) {
    if (Initialised()) MusShutdown();
    EndCallback = DoNothingAtSongEnd;
    SongEndCount = 0;

    bool use_sb = false;
    if (card_choice == 1 || card_choice == 255) {
        if (GusDetect())
            GusInit();  // its result shows in LibraryFlags and CardType
        else
            use_sb = true;
    } else if (card_choice == 2) {
        use_sb = true;
    } else {
        return false;
    }
    if (use_sb) {
        if (!SbDetect()) return false;
        SbInit(mixing_rate, buffer_size);
    }

    // A driver whose card did not answer leaves the library uninitialised;
    // the channels taken then are reused by the next MusInit.
    if (ChannelArray == nullptr) ChannelArray = reinterpret_cast<ChannelRecord*>(HostAllocHigh(kChannelArrayBytes));
    if (ChannelArray == nullptr) {
        // Without channels nothing can play: undo the driver, so that its
        // hooked interrupt does not outlive the library.
        if (Initialised()) DriverShutdown();
        LibraryFlags = 0;
        CardType = CardNone;
        return false;
    }
    return true;
}

bool MusShutdown() {
    if (!Initialised()) return false;
    if (Playing()) MusStop();
    LibraryFlags = 0;
    if (CardType != CardGus && CardType != CardSb) return false;
    // The pools give back only their top block: the channels, taken after
    // the driver's buffers, go back first, so that the driver's own
    // give-backs find their blocks on top.
    if (ChannelArray != nullptr) HostFree(ChannelArray, kChannelArrayBytes);
    DriverShutdown();
    ChannelArray = nullptr;
    CardType = CardNone;
    return true;
}

bool MusFreeModule(ModuleRecord* module, std::uint8_t release) {
    if (!Initialised() || module == nullptr) return false;
    if (module == CurrentModule) MusStop();
    if (CardType == CardGus) {
        if (module->samplesReady == 1) {
            CardMemoryUsed = CardMemoryUsed >= module->cardBytesNeeded ? CardMemoryUsed - module->cardBytesNeeded : 0;
            module->samplesReady = 0;
        }
    } else if (CardType != CardSb) {
        return false;
    }
    if (release == 0) return true;
    if (module->image != nullptr && module->imageSize != 0) HostFree(module->image, module->imageSize);
    *module = ModuleRecord{};
    return true;
}

bool MusStart(ModuleRecord* module, std::uint8_t amplification) {
    if (!Initialised() || !Startable(module)) return false;
    if (Playing()) MusStop();
    bool started = false;
    switch (CardType) {
    case CardGus: started = GusStart(module); break;
    case CardSb:
        if (amplification != 0)
            module->masterVolume = static_cast<std::uint8_t>((module->masterVolume & 0x80) | (amplification & 0x7F));
        started = SbStart(module);
        break;
    default: return false;
    }
    if (!started) return false;
    InterruptGuard cli;
    LibraryFlags = static_cast<std::uint8_t>(LibraryFlags | LibPlaying);
    return true;
}

bool MusStop() {
    if (!Initialised() || !Playing() || CurrentModule == nullptr) return false;
    if (CardType != CardGus && CardType != CardSb) return false;
    InterruptGuard cli;
    if (CardType == CardGus)
        GusStop();
    else
        SbStop();
    // The interrupt must never see the playing bit with no current module:
    // the bit goes first.
    LibraryFlags = static_cast<std::uint8_t>(LibraryFlags & ~LibPlaying);
    CurrentModule = nullptr;
    return true;
}

bool MusSetVolume(std::int8_t volume) {
    ModuleRecord* module = CurrentModule;
    if (!Initialised() || module == nullptr) return false;
    module->globalVolume = static_cast<std::uint8_t>(volume <= 0 ? 0 : (volume >= 64 ? 64 : volume));
    MarkAllVolumes();
    return true;
}

bool MusRefreshVolume() {
    if (!Initialised() || CurrentModule == nullptr) return false;
    MarkAllVolumes();
    return true;
}

bool MusFreeCardMemory(std::uint32_t& bytes_free) {
    bytes_free = 0;
    if (!Initialised()) return false;
    switch (CardType) {
    case CardGus: bytes_free = GusMemoryFree(); return true;
    case CardSb:
        CardMemorySize = HostLowAvail() + HostHighAvail();
        bytes_free = CardMemorySize;
        return true;
    default: return false;
    }
}

void MusSetEndCallback(EndCallbackRoutine routine) { EndCallback = routine; }

void MusSetDmaUpload(std::uint8_t enabled) { DmaUploadEnabled = enabled; }
