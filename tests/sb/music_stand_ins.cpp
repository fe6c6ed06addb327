// Stand-ins for the music library's pieces the SB driver calls, until the
// library itself is on this branch. Removed when it lands.
#include <cstring>

#include "frame/program_state.h"
#include "music/music.h"
#include "music/sample_view.h"
#include "music/sequencer.h"

std::uint16_t CardBasePort = 0;
std::uint8_t CardIrq = 0;
std::uint8_t CardDmaChannel = 0;
std::uint8_t SavedIrqMaskBit = 0;
void (*SavedIrqVector)() = nullptr;
std::uint32_t SavedRealModeVector = 0;

namespace {
// Zeros the card settings and the library globals; TAVREN_STATE_RESET registers it.
void ResetCardSettings() {
    CardBasePort = 0;
    CardIrq = 0;
    CardDmaChannel = 0;
    SavedIrqMaskBit = 0;
    SavedIrqVector = nullptr;
    SavedRealModeVector = 0;
    CardType = 0;
    LibraryFlags = 0;
    CurrentModule = nullptr;
}
TAVREN_STATE_RESET(ResetCardSettings);
}  // namespace

void SeqTick(ModuleRecord*) {}
// Only records the module as CurrentModule; SeqTick and SeqEndOfSongTest do nothing.
void SeqResetPlayback(ModuleRecord* module) { CurrentModule = module; }
void SeqEndOfSongTest() {}
// 14317056 / period, truncated, with period 0 giving 0 Hz; period 1712 gives 8362.
std::uint32_t PeriodToHz(std::uint32_t period) { return period ? 14317056u / period : 0; }

namespace {
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Dword(const std::uint8_t* p) { return Word(p) | (static_cast<std::uint32_t>(Word(p + 2)) << 16); }
}  // namespace

// Instrument numbers count from 1: 0 or a number above the count at 0x22 gives nullptr, as does a
// header whose type byte is not 1, the S3M sampled instrument.
const std::uint8_t* FindInstrument(const ModuleRecord* module, std::uint8_t number) {
    const std::uint8_t* image = module->image;
    const std::uint16_t orders = Word(image + 0x20);
    const std::uint16_t instruments = Word(image + 0x22);
    if (number == 0 || number > instruments) return nullptr;
    const std::uint8_t* header = image + Word(image + 0x60 + orders + 2 * (number - 1)) * 16;
    return header[0] == 1 ? header : nullptr;
}

bool SampleViewOf(const ModuleRecord* module, const std::uint8_t* header, SampleView& view) {
    view = SampleView{};
    view.data = module->image + Word(header + 0x0E) * 16;
    view.length = view.lengthField = Dword(header + 0x10);
    // Looping needs flag bit 0 and a loop end past the loop start; a loop from 40 to 40 plays
    // once, and its loop fields stay zero from the reset of `view`.
    view.loop = (header[0x1F] & 1) != 0 && Dword(header + 0x18) > Dword(header + 0x14);
    if (view.loop) {
        view.loopStart = Dword(header + 0x14);
        view.loopEnd = Dword(header + 0x18);
    }
    return true;
}
