// The library's one state, shared by the calls, the sequencer and both
// drivers.
#include "frame/program_state.h"
#include "music/music.h"

// Bit 0 (LibInitialised) and bit 1 (LibPlaying) of the library's status; 0 means neither is set.
volatile std::uint8_t LibraryFlags = 0;
std::uint8_t CardType = CardNone;
std::uint32_t CardMemorySize = 0;
std::uint32_t CardMemoryUsed = 0;
// SeqResetPlayback sets this only after the channels are initialised, and SeqEndOfSongTest does
// nothing while it is null.
ModuleRecord* volatile CurrentModule = nullptr;
std::uint8_t DmaUploadEnabled = 1;
ChannelRecord* ChannelArray = nullptr;
EndCallbackRoutine EndCallback = nullptr;
// NextPlayableOrder raises this each time the order list wraps; SeqResetPlayback and
// SeqEndOfSongTest set it back to 0.
volatile std::uint8_t SongEndCount = 0;
std::uint8_t LoadFlags = 0;

std::uint16_t CardBasePort = 0;
std::uint8_t CardIrq = 0;
std::uint8_t CardDmaChannel = 0;
std::uint8_t SavedIrqMaskBit = 0;
void (*SavedIrqVector)() = nullptr;
std::uint32_t SavedRealModeVector = 0;

namespace {

// Puts each of the sixteen variables back to its defined starting value, so DmaUploadEnabled
// returns to 1 and every other one to 0 or null.
void ResetLibraryState() {
    LibraryFlags = 0;
    CardType = CardNone;
    CardMemorySize = 0;
    CardMemoryUsed = 0;
    CurrentModule = nullptr;
    DmaUploadEnabled = 1;
    ChannelArray = nullptr;
    EndCallback = nullptr;
    SongEndCount = 0;
    LoadFlags = 0;
    CardBasePort = 0;
    CardIrq = 0;
    CardDmaChannel = 0;
    SavedIrqMaskBit = 0;
    SavedIrqVector = nullptr;
    SavedRealModeVector = 0;
}
TAVREN_STATE_RESET(ResetLibraryState);

}  // namespace
