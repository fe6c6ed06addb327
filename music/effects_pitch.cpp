// E, F, G, H, U, J: portamentos, vibratos and arpeggio.
#include "music/effect_actions.h"
#include "music/effects.h"
#include "music/pitch.h"
#include "music/tables.h"

namespace {

// Writes the clamped value to both the base and the output period, so the next slide step starts
// from where this one ended.
void SetPeriod(ChannelRecord& ch, std::int64_t period) {
    ch.period = ch.outPeriod = ClampPeriod(period);
    Mark(ch, UpdPeriod);
}

// E and F share the slide memory with D. Up to 0xDF the slide runs between
// rows, 4 units a tick; 0xEy moves y units once, 0xFy 4y units once.
void StartPortamento(ChannelRecord& ch, int direction) {
    // E and F pass their own effect number through CellEffect; E passes +1, which raises the
    // period. E05 slides 20 units a tick between rows, EE3 moves 3 units once and EF3 moves 12
    // units once.
    const std::uint8_t v = OrMemory(CellParam, ch.slideMemory);
    ch.slideMemory = v;
    if (v <= 0xDF) {
        ch.effectParam = v;
        ch.effect = CellEffect;
        return;
    }
    const int units = v <= 0xEF ? LowNibble(v) : 4 * LowNibble(v);
    SetPeriod(ch, static_cast<std::int64_t>(ch.period) + direction * units);
    ClearEffect(ch);
}

void VibratoStep(ChannelRecord& ch, int depth_factor) {
    // The masks keep both indexes inside the table, whatever a set-wave or retrigger left in the
    // fields.
    const int w = WaveTables[ch.vibratoWave & 3][ch.wavePosition & 63];
    // >> of a negative value is a floor division, as the vibrato wants.
    const int offset = (w * depth_factor * LowNibble(ch.vibratoParam)) >> 7;
    // Only the output period moves, so ch.period stays the centre of the wave on every tick.
    ch.outPeriod = ClampPeriod(static_cast<std::int64_t>(ch.period) + offset);
    Mark(ch, UpdPeriod);
    const int position = ch.wavePosition + HighNibble(ch.vibratoParam);
    ch.wavePosition = static_cast<std::uint8_t>(position >= 64 ? position - 64 : position);
}

// Base note, +x, +y, base, ... one step a tick.
void ArpeggioStep(ChannelRecord& ch) {
    // RowArpeggio sets the step to 1, so the row itself lands in the else branch and plays the
    // base note. The ticks after it then play x, y, base, x, and so on.
    --ch.arpeggioStep;
    std::uint32_t offset = 0;
    if (ch.arpeggioStep == 2) {
        offset = HighNibble(ch.effectParam);
    } else if (ch.arpeggioStep == 1) {
        offset = LowNibble(ch.effectParam);
    } else {
        ch.arpeggioStep = 3;
    }
    std::uint32_t octave = HighNibble(ch.note);
    // The octave is the high nibble of the note. Note 0x4A plus 3 gives semitone 13, which carries
    // to octave 5, semitone 1.
    std::uint32_t semitone = LowNibble(ch.note) + offset;
    if (semitone >= 12) {
        semitone -= 12;
        ++octave;
    }
    // As with vibrato, only the output period changes, so the base note comes back unchanged.
    ch.outPeriod = PeriodOfSemitone(octave, semitone, ch.c2Speed);
    Mark(ch, UpdPeriod);
}

}  // namespace

void RowPortaDown(ModuleRecord&, ChannelRecord& ch) { StartPortamento(ch, +1); }
void RowPortaUp(ModuleRecord&, ChannelRecord& ch) { StartPortamento(ch, -1); }
void TickPortaDown(ModuleRecord&, ChannelRecord& ch) { SetPeriod(ch, static_cast<std::int64_t>(ch.period) + 4 * ch.effectParam); }
void TickPortaUp(ModuleRecord&, ChannelRecord& ch) { SetPeriod(ch, static_cast<std::int64_t>(ch.period) - 4 * ch.effectParam); }

void PrepareTonePorta(ChannelRecord& ch, std::uint8_t param) {
    // Tone portamento keeps its speed apart from the slide memory, and L passes 0 here to reuse
    // it.
    const std::uint8_t v = OrMemory(param, ch.portaSpeed);
    ch.portaSpeed = v;
    ch.effectParam = v;
    ch.effect = CellEffect;
}
void RowTonePorta(ModuleRecord&, ChannelRecord& ch) { PrepareTonePorta(ch, CellParam); }

void TickTonePorta(ModuleRecord&, ChannelRecord& ch) {
    // The step never overshoots the target. With period 1000, target 1010 and speed 2, the step is
    // 8, so the period goes 1008 and then 1010.
    const std::uint32_t step = 4u * ch.portaSpeed;
    const std::uint32_t target = ch.targetPeriod;
    std::uint32_t period = ch.period;
    if (period < target)
        period = target - period > step ? period + step : target;
    else if (period > target)
        period = period - target > step ? period - step : target;
    ch.period = ch.outPeriod = period;
    Mark(ch, UpdPeriod);
}

void PrepareVibrato(ChannelRecord& ch, std::uint8_t param) {
    std::uint8_t v = param;
    if (param == 0)
        v = ch.vibratoParam;
    else if (HighNibble(param) == 0)
        v = static_cast<std::uint8_t>((ch.vibratoParam & 0xF0) | LowNibble(param));  // keep the old speed
    ch.vibratoParam = v;
    ch.effectParam = v;
    ch.effect = CellEffect;
    if (ch.updateFlags & UpdRestart) ch.wavePosition = 0;  // a note started in this row
}
void RowVibrato(ModuleRecord&, ChannelRecord& ch) { PrepareVibrato(ch, CellParam); }
void TickVibrato(ModuleRecord&, ChannelRecord& ch) { VibratoStep(ch, 4); }
// U scales the same wave by 1 instead of 4, which makes it a quarter as deep as H.
void TickFineVibrato(ModuleRecord&, ChannelRecord& ch) { VibratoStep(ch, 1); }

void RowArpeggio(ModuleRecord&, ChannelRecord& ch) {
    ch.arpeggioStep = 1;
    ch.arpeggioParam = OrMemory(CellParam, ch.arpeggioParam);
    ch.effectParam = ch.arpeggioParam;
    ch.effect = CellEffect;
    ArpeggioStep(ch);
}
void TickArpeggio(ModuleRecord&, ChannelRecord& ch) { ArpeggioStep(ch); }
