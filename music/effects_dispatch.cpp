// The two dispatch tables of the effects and the cell scratch they read.
#include <array>

#include "frame/program_state.h"
#include "music/effect_actions.h"
#include "music/effects.h"

std::uint8_t CellNote = 255;
std::uint8_t CellInstrument = 0;
std::uint8_t CellVolume = 255;
std::uint8_t CellEffect = kEffectNone;
std::uint8_t CellParam = 0;

namespace {

void ResetCellScratch() {
    CellNote = 255;
    CellInstrument = 0;
    CellVolume = 255;
    CellEffect = kEffectNone;
    CellParam = 0;
}
TAVREN_STATE_RESET(ResetCellScratch);

void TickNothing(ModuleRecord&, ChannelRecord&) {}

// Indexed by effect number: 0 none, 1 A .. 26 Z.
constexpr std::array<EffectAction, 27> RowStartTable = {
    RowClear,                // -
    RowSetSpeed,             // A
    RowPositionJump,         // B
    RowPatternBreak,         // C
    RowVolumeSlide,          // D
    RowPortaDown,            // E
    RowPortaUp,              // F
    RowTonePorta,            // G
    RowVibrato,              // H
    RowTremor,               // I
    RowArpeggio,             // J
    RowVibratoVolumeSlide,   // K
    RowPortaVolumeSlide,     // L
    RowClear,                // M
    RowClear,                // N
    RowSampleOffset,         // O
    RowClear,                // P
    RowRetrigger,            // Q
    RowVibrato,              // R (tremolo shares the vibrato memory)
    RowSpecial,              // S
    RowSetTempo,             // T
    RowVibrato,              // U
    RowGlobalVolume,         // V
    RowClear,                // W
    RowSetPanning,           // X
    RowClear,                // Y
    RowClear,                // Z
};

// Z is never dispatched between rows.
constexpr std::array<EffectAction, 26> TickTable = {
    TickNothing,             // -
    TickNothing,             // A
    TickNothing,             // B
    TickNothing,             // C
    TickVolumeSlide,         // D
    TickPortaDown,           // E
    TickPortaUp,             // F
    TickTonePorta,           // G
    TickVibrato,             // H
    TickTremor,              // I
    TickArpeggio,            // J
    TickVibratoVolumeSlide,  // K
    TickPortaVolumeSlide,    // L
    TickNothing,             // M
    TickNothing,             // N
    TickNothing,             // O
    TickNothing,             // P
    TickRetrigger,           // Q
    TickTremolo,             // R
    TickSpecial,             // S
    TickNothing,             // T
    TickFineVibrato,         // U
    TickNothing,             // V
    TickNothing,             // W
    TickNothing,             // X
    TickNothing,             // Y
};

}  // namespace

void StartRowEffect(ModuleRecord& module, ChannelRecord& channel) {
    channel.effectParam = channel.shownParam = CellParam;
    channel.effect = channel.shownEffect = CellEffect;
    if (CellEffect == kEffectNone) {
        ClearEffect(channel);
        return;
    }
    if (CellEffect > kEffectZ) return;  // unknown: nothing runs between rows either
    RowStartTable[CellEffect](module, channel);
}

void RunTickEffect(ModuleRecord& module, ChannelRecord& channel) {
    if (channel.effect >= 1 && channel.effect < TickTable.size()) TickTable[channel.effect](module, channel);
}
