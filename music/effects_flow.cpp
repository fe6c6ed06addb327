// A, B, C, T, V: speed, order jumps, tempo and global volume.
#include "music/effect_actions.h"
#include "music/effects.h"
#include "music/sequencer.h"

namespace {
constexpr std::uint8_t kForcePatternChange = 254;
constexpr std::uint8_t kLowestTempo = 32;
}  // namespace

void RowClear(ModuleRecord&, ChannelRecord& ch) { ClearEffect(ch); }

void RowSetSpeed(ModuleRecord& m, ChannelRecord& ch) {
    // A00 keeps the speed: a row of 0 ticks would last 256.
    if (CellParam != 0) m.speed = CellParam;
    ClearEffect(ch);
}

void RowPositionJump(ModuleRecord& m, ChannelRecord& ch) {
    // The row advance adds 1 again; B00 gives 65535, which wraps to entry 0.
    m.order = static_cast<std::uint16_t>(CellParam - 1);
    m.row = kForcePatternChange;
    m.nextStartRow = 0;
    ClearEffect(ch);
}

void RowPatternBreak(ModuleRecord& m, ChannelRecord& ch) {
    // The parameter is decimal: C32 starts the next pattern at row 32.
    m.row = kForcePatternChange;
    m.nextStartRow = static_cast<std::uint8_t>(10 * HighNibble(CellParam) + LowNibble(CellParam));
    ClearEffect(ch);
}

void RowSetTempo(ModuleRecord& m, ChannelRecord& ch) {
    m.tempo = CellParam < kLowestTempo ? kLowestTempo : CellParam;
    Mark(ch, UpdTempo);
    ClearEffect(ch);
}

void RowGlobalVolume(ModuleRecord& m, ChannelRecord& ch) {
    // Taken as a signed byte: 65..127 give 64, 128..255 (negative) give 0.
    const auto v = static_cast<std::int8_t>(CellParam);
    m.globalVolume = static_cast<std::uint8_t>(v > 64 ? 64 : (v < 0 ? 0 : v));
    MarkAllVolumes();
    ClearEffect(ch);
}
