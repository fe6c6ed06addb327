// D, I, R, Q: volume slide, tremor, tremolo and retrigger.
#include "music/effect_actions.h"
#include "music/effects.h"
#include "music/tables.h"

namespace {

constexpr int kMaxVolume = 64;

// 8-bit subtraction: a result below 0 wraps above 64 and shows as 0.
std::uint8_t VolumeDown(std::uint8_t volume, std::uint8_t by) {
    const auto v = static_cast<std::uint8_t>(volume - by);
    return v > kMaxVolume ? 0 : v;
}
std::uint8_t VolumeUp(std::uint8_t volume, std::uint8_t by) {
    const int v = volume + by;
    return static_cast<std::uint8_t>(v > kMaxVolume ? kMaxVolume : v);
}
std::uint8_t ClampVolume(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > kMaxVolume ? kMaxVolume : v)); }

void SetVolume(ChannelRecord& ch, std::uint8_t v) {
    ch.volume = ch.outVolume = v;
    Mark(ch, UpdVolume);
}

// Tremor: each phase lasts its count plus one tick; the phase runs on from
// row to row.
void TremorStep(ChannelRecord& ch, std::uint8_t p) {
    if (ch.tremorCounter != 0) {
        --ch.tremorCounter;
        return;
    }
    if (ch.tremorPhase != 1) {
        ch.tremorPhase = 1;
        ch.tremorCounter = HighNibble(p);
        ch.outVolume = ch.volume;
    } else {
        ch.tremorPhase = 0;
        ch.tremorCounter = LowNibble(p);
        ch.outVolume = 0;
    }
    Mark(ch, UpdVolume);
}

std::uint8_t RetrigVolume(std::uint8_t x, std::uint8_t o) {
    switch (x) {
    case 6: return ClampVolume(2 * o / 3);
    case 7: return ClampVolume(o / 2);
    case 14: return ClampVolume(3 * o / 2);
    case 15: return ClampVolume(2 * o);
    default: return ClampVolume(o + RetrigVolumeTable[x]);
    }
}

void RetriggerStep(ChannelRecord& ch) {
    --ch.effectCounter;
    if (ch.effectCounter != 0 || ch.note == 0) return;
    ch.effectCounter = LowNibble(ch.retrigParam);
    ch.sampleOffset = 0;
    Mark(ch, UpdRestart);
    SetVolume(ch, RetrigVolume(HighNibble(ch.retrigParam), ch.outVolume));
}

}  // namespace

bool IsFineVolumeSlide(std::uint8_t v) { return v > 0xF0 || (LowNibble(v) == 15 && HighNibble(v) != 0); }

void StartVolumeSlide(ChannelRecord& ch, std::uint8_t param) {
    const std::uint8_t v = OrMemory(param, ch.slideMemory);
    ch.slideMemory = v;
    if (v > 0xF0) {
        SetVolume(ch, VolumeDown(ch.outVolume, LowNibble(v)));  // fine slide down, at once
        ClearEffect(ch);
    } else if (LowNibble(v) == 15 && HighNibble(v) != 0) {
        SetVolume(ch, VolumeUp(ch.outVolume, HighNibble(v)));  // fine slide up, at once
        ClearEffect(ch);
    } else {
        // A normal slide (0x0F and 0xF0 included) acts between rows only.
        ch.effectParam = v;
        ch.effect = CellEffect;
    }
}

void SlideVolumeOnce(ChannelRecord& ch) {
    const std::uint8_t m = ch.slideMemory;
    SetVolume(ch, HighNibble(m) != 0 ? VolumeUp(ch.outVolume, HighNibble(m)) : VolumeDown(ch.outVolume, LowNibble(m)));
}

void RowVolumeSlide(ModuleRecord&, ChannelRecord& ch) { StartVolumeSlide(ch, CellParam); }
void TickVolumeSlide(ModuleRecord&, ChannelRecord& ch) { SlideVolumeOnce(ch); }

void RowTremor(ModuleRecord&, ChannelRecord& ch) {
    ch.effect = CellEffect;
    ch.effectParam = CellParam;  // no memory: 0 stays 0
    TremorStep(ch, ch.effectParam);
}
void TickTremor(ModuleRecord&, ChannelRecord& ch) { TremorStep(ch, ch.effectParam); }

void TickTremolo(ModuleRecord&, ChannelRecord& ch) {
    const int w = WaveTables[ch.tremoloWave & 3][ch.wavePosition & 63];
    // >> of a negative value is a floor division, as the tremolo wants.
    ch.outVolume = ClampVolume(ch.volume + ((w * LowNibble(ch.vibratoParam)) >> 7));
    Mark(ch, UpdVolume);
    const int position = ch.wavePosition + HighNibble(ch.vibratoParam);
    ch.wavePosition = static_cast<std::uint8_t>(position >= 64 ? position - 64 : position);
}

void RowRetrigger(ModuleRecord&, ChannelRecord& ch) {
    ch.retrigParam = OrMemory(CellParam, ch.retrigParam);
    // A counter left from the row before (the row start keeps it only after
    // Q) goes on counting; otherwise it starts afresh.
    if (ch.effectCounter != 0)
        RetriggerStep(ch);
    else
        ch.effectCounter = LowNibble(ch.retrigParam);
    ch.effect = CellEffect;
}
void TickRetrigger(ModuleRecord&, ChannelRecord& ch) { RetriggerStep(ch); }
