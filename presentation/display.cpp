#include "presentation/display.h"

#include "frame/host.h"
#include "frame/program_state.h"

std::uint8_t PaletteStart = 0;
std::uint32_t PaletteCount = 256;

namespace {

constexpr std::uint16_t kDacReadIndex = 0x3C7;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;
constexpr std::uint16_t kInputStatus = 0x3DA;
constexpr std::uint8_t kVerticalRetrace = 0x08;
constexpr std::uint32_t kKeyboardHead = 0x41A;
constexpr std::uint32_t kKeyboardTail = 0x41C;

void ResetDisplayState() {
    PaletteStart = 0;
    PaletteCount = 256;
}
TAVREN_STATE_RESET(ResetDisplayState);

// The DAC's write index is one piece of hardware: a song switch in the
// sound interrupt uploads colours too, so an upload runs with interrupts off
// (at most 768 writes, well inside one tick).
void UploadLowered(std::uint8_t first, std::uint32_t values, std::uint8_t level, const std::uint8_t* colours) {
    InterruptGuard cli;
    Out8(kDacWriteIndex, first);
    for (std::uint32_t i = 0; i < values; ++i) {
        const std::uint8_t v = colours[i];
        Out8(kDacData, v < level ? 0 : static_cast<std::uint8_t>(v - level));
    }
}

std::uint16_t ReadWord(std::uint32_t linear) {
    const std::uint8_t* p = HostLinearToPtr(linear);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

void WaitRetrace() {
    while (In8(kInputStatus) & kVerticalRetrace) {
    }
    while (!(In8(kInputStatus) & kVerticalRetrace)) {
    }
}

void SetPaletteLevel(std::uint8_t level, const std::uint8_t* colours) {
    UploadLowered(PaletteStart, 3 * PaletteCount, level, colours);
}

void SetUpperPaletteLevel(std::uint8_t level, const std::uint8_t* colours) { UploadLowered(128, 384, level, colours); }

void ReadDacPalette(std::uint8_t* destination) {
    InterruptGuard cli;
    Out8(kDacReadIndex, 0);
    for (int i = 0; i < 768; ++i) destination[i] = In8(kDacData);
}

void WaitKey() {
    // Head and tail are changed by the keyboard interrupt; read them afresh
    // every time round.
    while (ReadWord(kKeyboardHead) == ReadWord(kKeyboardTail)) Pause();
    std::uint8_t* tail = HostLinearToPtr(kKeyboardTail);
    const std::uint16_t head = ReadWord(kKeyboardHead);
    tail[0] = static_cast<std::uint8_t>(head);
    tail[1] = static_cast<std::uint8_t>(head >> 8);
}
