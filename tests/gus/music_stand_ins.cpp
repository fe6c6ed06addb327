// Stand-ins for the music library's pieces the GUS driver calls, while the
// library is not on this branch. They are weak: the library's own
// definitions replace them wherever both are linked. Removed when the
// library lands.
#include "music/music.h"
#include "music/sample_view.h"
#include "music/sequencer.h"

#define STAND_IN [[gnu::weak]]

STAND_IN std::uint16_t CardBasePort = 0;
STAND_IN std::uint8_t CardIrq = 0;
STAND_IN std::uint8_t CardDmaChannel = 0;
STAND_IN std::uint8_t SavedIrqMaskBit = 0;
STAND_IN void (*SavedIrqVector)() = nullptr;
STAND_IN std::uint32_t SavedRealModeVector = 0;

STAND_IN void SeqTick(ModuleRecord*) {}
// Only records the module as CurrentModule, which SeqEndOfSongTest reads.
STAND_IN void SeqResetPlayback(ModuleRecord* module) { CurrentModule = module; }
STAND_IN void SeqEndOfSongTest() {
    ModuleRecord* module = CurrentModule;
    // Clearing SongEndCount before the call means one counted end gives at most one callback, and
    // only while the current module's playedOrder is 0.
    if (SongEndCount == 0 || module == nullptr || module->playedOrder != 0) return;
    SongEndCount = 0;
    if (EndCallback) EndCallback(module);
}
// A zero period gives 0 rather than a division by zero.
STAND_IN std::uint32_t PeriodToHz(std::uint32_t period) { return period ? 14317056u / period : 0; }

namespace {
// Little-endian: bytes 0x34, 0x12 read as 0x1234; Dword puts the second word above the first.
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Dword(const std::uint8_t* p) { return Word(p) | (static_cast<std::uint32_t>(Word(p + 2)) << 16); }
}  // namespace

STAND_IN const std::uint8_t* FindInstrument(const ModuleRecord* module, std::uint8_t number) {
    const std::uint8_t* image = module->image;
    const std::uint16_t orders = Word(image + 0x20);
    const std::uint16_t instruments = Word(image + 0x22);
    if (number == 0 || number > instruments) return nullptr;
    // Instrument pointers follow the orders from 0x60, one word each in 16-byte units: with 3
    // orders, instrument 2's word is at 0x65, and a word of 0x10 puts the header at byte 0x100.
    const std::uint8_t* header = image + Word(image + 0x60 + orders + 2 * (number - 1)) * 16;
    return header[0] == 1 ? header : nullptr;
}

STAND_IN bool SampleViewOf(const ModuleRecord* module, const std::uint8_t* header, SampleView& view) {
    view = SampleView{};
    if (header[0] != 1) return false;
    const std::uint32_t data_at = Word(header + 0x0E) * 16u;
    // Start and length are clamped to the image: imageSize 1000, data at 960 and a length field of
    // 300 give length 40.
    const std::uint32_t in_image = data_at < module->imageSize ? module->imageSize - data_at : 0;
    view.data = module->image + (data_at < module->imageSize ? data_at : module->imageSize);
    view.lengthField = Dword(header + 0x10);
    view.length = view.lengthField < in_image ? view.lengthField : in_image;
    view.sixteenBit = (header[0x1F] & 4) != 0;
    // Loop end is clamped to length, so 5000 on a 300-long sample becomes 300; a loop also needs
    // flag bit 1 and an end above its start.
    const std::uint32_t loop_end = Dword(header + 0x18) < view.length ? Dword(header + 0x18) : view.length;
    view.loop = (header[0x1F] & 1) != 0 && loop_end > Dword(header + 0x14);
    if (view.loop) {
        view.loopStart = Dword(header + 0x14);
        view.loopEnd = loop_end;
    }
    return true;
}
