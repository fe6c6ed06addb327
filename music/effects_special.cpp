// O, X and the S commands (by the parameter's high nibble).
#include "music/effect_actions.h"
#include "music/effects.h"
#include "music/tables.h"

namespace {

constexpr std::uint8_t kForcePatternChange = 254;

void SetGlissando(ModuleRecord&, ChannelRecord& ch, std::uint8_t y) { ch.glissando = y != 0 ? 1 : 0; }
void SetFinetune(ModuleRecord&, ChannelRecord& ch, std::uint8_t y) { ch.c2Speed = FinetuneTable[y]; }
void SetVibratoWave(ModuleRecord&, ChannelRecord& ch, std::uint8_t y) {
    ch.vibratoWave = y & 3;
    if (y >= 3) ch.wavePosition = 0;
}
void SetTremoloWave(ModuleRecord&, ChannelRecord& ch, std::uint8_t y) {
    ch.tremoloWave = y & 3;
    if (y >= 3) ch.wavePosition = 0;
}
void SetFinePanning(ModuleRecord&, ChannelRecord& ch, std::uint8_t y) {
    ch.panning = y;
    Mark(ch, UpdPanning);
}

// SB0 marks the loop start; SBy jumps back to it y times. The jump goes
// through the row advance: one order back and into the same entry again.
void PatternLoop(ModuleRecord& m, ChannelRecord&, std::uint8_t y) {
    if (y == 0) {
        // The row being played: an earlier B or C in this row may already
        // have set `row` to force a pattern change.
        m.loopStartRow = m.playedRow;
        return;
    }
    if (m.loopCount >= y) {
        m.loopCount = 0;
        return;
    }
    ++m.loopCount;
    m.order = static_cast<std::uint16_t>(m.order - 1);
    m.row = kForcePatternChange;
    m.nextStartRow = m.loopStartRow;
}

void SetPatternDelay(ModuleRecord& m, ChannelRecord&, std::uint8_t y) { m.patternDelay = y; }

}  // namespace

void RowSampleOffset(ModuleRecord&, ChannelRecord& ch) {
    ch.offsetParam = OrMemory(CellParam, ch.offsetParam);
    ch.sampleOffset = static_cast<std::uint16_t>(256u * ch.offsetParam);
    if (ch.note != 0) Mark(ch, UpdRestart);  // restarts at the offset even without a new note
    ClearEffect(ch);
}

void RowSetPanning(ModuleRecord&, ChannelRecord& ch) {
    // 0x00..0x80 spread over 0..15: 0x40 is 8, 0x80 is 15.
    int v = CellParam / 8;
    if (v >= 16) --v;
    ch.panning = static_cast<std::uint8_t>(v % 16);
    Mark(ch, UpdPanning);
    ClearEffect(ch);
}

void RowSpecial(ModuleRecord& m, ChannelRecord& ch) {
    const std::uint8_t y = LowNibble(CellParam);
    switch (HighNibble(CellParam)) {
    case 0x1: SetGlissando(m, ch, y); break;
    case 0x2: SetFinetune(m, ch, y); break;
    case 0x3: SetVibratoWave(m, ch, y); break;
    case 0x4: SetTremoloWave(m, ch, y); break;
    case 0x8: SetFinePanning(m, ch, y); break;
    case 0xB: PatternLoop(m, ch, y); break;
    case 0xC:
        // Note cut: counts down between rows; the effect stays S.
        ch.effectCounter = y;
        return;
    case 0xD:
        // Note delay: the driver sees nothing of this row's note until the
        // delay ends; the flags wait in effectCounter.
        ch.effectCounter = ch.updateFlags;
        ch.updateFlags = 0;
        return;
    case 0xE: SetPatternDelay(m, ch, y); break;
    default: break;
    }
    ClearEffect(ch);
}

void TickSpecial(ModuleRecord&, ChannelRecord& ch) {
    switch (HighNibble(ch.effectParam)) {
    case 0xC:
        // SC0 never cuts: the counter wraps to 255 first.
        --ch.effectCounter;
        if (ch.effectCounter == 0) {
            CutNote(ch);
            ch.effect = 0;
        }
        break;
    case 0xD: {
        const auto d = static_cast<std::uint8_t>(LowNibble(ch.effectParam) - 1);
        if (d != 0) {
            ch.effectParam = static_cast<std::uint8_t>(0xD0 | d);  // SD0 becomes 0xFF: never sounds
        } else {
            ch.updateFlags = ch.effectCounter;
            ch.effect = 0;
        }
        break;
    }
    default: break;
    }
}
