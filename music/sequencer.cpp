// SeqTick: one tick of the module. A row tick decodes the next packed row
// from the image and moves through the order list; the ticks between rows
// run the effects that act over the row.
#include "music/sequencer.h"

#include "frame/program_state.h"
#include "music/effect_actions.h"
#include "music/effects.h"
#include "music/pattern_cursor.h"
#include "music/pitch.h"
#include "music/sample_view.h"
#include "music/s3m_image.h"

namespace {

using namespace s3m_image;

constexpr std::uint8_t kNoteNone = 255;
constexpr std::uint8_t kNoteCut = 254;
constexpr std::uint8_t kVolumeNone = 255;
constexpr std::uint8_t kNoInstrument = 255;
constexpr std::uint8_t kFlagNoteAndInstrument = 0x20;
constexpr std::uint8_t kFlagVolume = 0x40;
constexpr std::uint8_t kFlagEffect = 0x80;
constexpr int kVuDecay = 2;

// The module whose channels InitChannels sets up (its header gives the
// stereo placement); CurrentModule is set only after the channels.
const ModuleRecord* ModuleBeingReset = nullptr;
void ResetSequencerState() { ModuleBeingReset = nullptr; }
TAVREN_STATE_RESET(ResetSequencerState);

int PlayedChannels(const ModuleRecord& m) { return m.channelCount < kChannelCount ? m.channelCount : kChannelCount; }

void ApplyInstrument(const ModuleRecord& m, ChannelRecord& ch) {
    const std::uint8_t* header = FindInstrument(&m, CellInstrument);
    if (header == nullptr) return;  // instrument, volume and C2 speed stay
    ch.instrument = CellInstrument;
    const std::uint16_t c2 = Get16(header + kInsC2Speed);
    if (c2 != 0) ch.c2Speed = c2;
    const std::uint8_t volume = header[kInsVolume] > 64 ? 0 : header[kInsVolume];
    ch.defaultVolume = ch.volume = ch.outVolume = volume;
    Mark(ch, UpdVolume);
}

void ApplyNote(ChannelRecord& ch) {
    const std::uint8_t note = CellNote;
    if (note == kNoteNone) return;
    if (note == kNoteCut) {
        CutNote(ch);
        return;
    }
    // With G or L the note becomes the portamento's target (when there is an
    // instrument to slide); otherwise it starts.
    if ((CellEffect == kEffectG || CellEffect == kEffectL) && ch.instrument != kNoInstrument) {
        ch.targetNote = note;
        ch.targetPeriod = NoteToPeriod(note, ch.c2Speed);
        Mark(ch, UpdPeriod);
        return;
    }
    ch.note = ch.targetNote = note;
    ch.sampleOffset = 0;
    ch.period = ch.targetPeriod = ch.outPeriod = NoteToPeriod(note, ch.c2Speed);
    ch.vuLevel = ch.volume;
    Mark(ch, UpdRestart | UpdPeriod);
}

void ApplyVolume(ChannelRecord& ch) {
    if (CellVolume == kVolumeNone) return;
    ch.volume = ch.outVolume = ch.vuLevel = CellVolume;  // stored as given, not clamped
    Mark(ch, UpdVolume);
}

// Vibrato and arpeggio offsets end with the row.
void StartRow(ModuleRecord& m) {
    const int n = PlayedChannels(m);
    for (int c = 0; c < n; ++c) {
        ChannelRecord& ch = ChannelArray[c];
        ch.shownEffect = 0;
        ch.shownParam = 0;
        if (ch.period != ch.outPeriod) {
            ch.outPeriod = ch.period;
            Mark(ch, UpdPeriod);
            // Glissando and the Amiga limits hold on every row, also for
            // channels without an entry.
            FinishOutputPeriod(&m, &ch);
        }
        if (ch.effect != kEffectQ) ch.effectCounter = 0;
        ch.effect = 0;
    }
}

void DecodeRow(ModuleRecord& m) {
    if (m.rowPointer == nullptr) return;
    PatternCursor cursor(m, m.rowPointer);
    for (std::uint8_t flag = cursor.Next(); flag != 0; flag = cursor.Next()) {
        CellNote = kNoteNone;
        CellInstrument = 0;
        CellVolume = kVolumeNone;
        CellEffect = kEffectNone;
        CellParam = 0;
        if (flag & kFlagNoteAndInstrument) {
            CellNote = cursor.Next();
            CellInstrument = cursor.Next();
        }
        if (flag & kFlagVolume) CellVolume = cursor.Next();
        if (flag & kFlagEffect) {
            CellEffect = cursor.Next();
            CellParam = cursor.Next();
        }
        const int c = flag & 31;
        if (c >= PlayedChannels(m)) continue;  // read, and passed over
        ChannelRecord& ch = ChannelArray[c];
        ApplyInstrument(m, ch);
        ApplyNote(ch);
        ApplyVolume(ch);
        StartRowEffect(m, ch);
        FinishOutputPeriod(&m, &ch);
    }
    m.rowPointer = cursor.Pointer();
}

// The packed rows of a pattern, or null for an empty one: parapointer 0,
// or a pattern that does not start inside the image.
const std::uint8_t* PatternRows(const ModuleRecord& m, std::uint8_t pattern) {
    const std::uint64_t pointer_at = PatternPointers(m) + 2ull * pattern;
    if (!Holds(m, pointer_at, 2)) return nullptr;
    const std::uint64_t rows_at = static_cast<std::uint64_t>(Get16(m.image + pointer_at)) * 16u + 2u;
    if (rows_at == 2 || !Holds(m, rows_at, 1)) return nullptr;
    return m.image + rows_at;
}

// Moves over `count` whole rows; past row 63 there is no pattern left.
const std::uint8_t* SkipRows(ModuleRecord& m, const std::uint8_t* at, std::uint8_t count) {
    m.nextStartRow = 0;
    if (count >= kRowsPerPattern || at == nullptr) return nullptr;
    PatternCursor cursor(m, at);
    for (int r = 0; r < count; ++r) cursor.SkipRow();
    return cursor.Pointer();
}

bool Playable(const ModuleRecord& m, std::uint8_t entry) {
    return entry != kOrderSkip && entry != kOrderEnd && entry < m.patternCount;
}

// Steps to the next playable order entry. Bounded: after orderCount + 1
// steps every entry has been seen once. A list with nothing to play gives
// silent rows at entry 0 and one song end per pass, so a client that plays
// a list of songs moves on.
bool NextPlayableOrder(ModuleRecord& m) {
    const std::uint8_t ends_before = SongEndCount;
    for (std::uint32_t step = 0; step <= m.orderCount; ++step) {
        m.order = static_cast<std::uint16_t>(m.order + 1);
        if (m.order >= m.orderCount) {
            if (m.order < 254) SongEndCount = static_cast<std::uint8_t>(SongEndCount + 1);
            m.order = 0;
        }
        if (m.order < m.orderCount && Holds(m, kOrderList + m.order, 1) && Playable(m, m.image[kOrderList + m.order]))
            return true;
    }
    SongEndCount = static_cast<std::uint8_t>(ends_before + 1);
    m.order = 0;
    return false;
}

void ChangePattern(ModuleRecord& m) {
    m.loopStartRow = 0;
    if (!NextPlayableOrder(m)) {
        m.row = 0;
        m.nextStartRow = 0;
        m.rowPointer = nullptr;
        return;
    }
    m.pattern = m.image[kOrderList + m.order];
    const std::uint8_t* rows = PatternRows(m, m.pattern);
    m.row = m.nextStartRow;
    if (m.nextStartRow != 0) rows = SkipRows(m, rows, m.nextStartRow);
    m.nextStartRow = 0;
    m.rowPointer = rows;
}

void AdvanceRow(ModuleRecord& m) {
    const int next = m.row + 1;
    if (next < kRowsPerPattern) {
        m.row = static_cast<std::uint8_t>(next);
        return;
    }
    ChangePattern(m);
}

}  // namespace

void CutNote(ChannelRecord& ch) {
    ch.note = 0;
    ch.targetNote = 0;
    ch.period = ch.targetPeriod = ch.outPeriod = kBasePeriod;
    ch.instrument = kNoInstrument;
    ch.sampleOffset = 0;
    ch.vuLevel = 0;
    Mark(ch, UpdRestart);
}

ChannelRecord* ChannelByNumber(std::uint8_t number) { return ChannelArray ? &ChannelArray[number % kChannelCount] : nullptr; }

const std::uint8_t* FindInstrument(const ModuleRecord* module, std::uint8_t number) {
    const std::uint8_t* header = InstrumentHeaderAt(module, number);
    return header != nullptr && header[kInsType] == kInsTypeSample ? header : nullptr;
}

void SeqTick(ModuleRecord* module) {
    if (module == nullptr || module->image == nullptr || ChannelArray == nullptr) return;
    ModuleRecord& m = *module;
    const int n = PlayedChannels(m);
    for (int c = 0; c < n; ++c) {
        ChannelRecord& ch = ChannelArray[c];
        ch.vuLevel = static_cast<std::uint8_t>(ch.vuLevel < kVuDecay ? 0 : ch.vuLevel - kVuDecay);
    }
    --m.ticksLeft;
    if (m.ticksLeft != 0) {
        m.playedTick = m.ticksLeft;
        for (int c = 0; c < n; ++c) {
            RunTickEffect(m, ChannelArray[c]);
            FinishOutputPeriod(&m, &ChannelArray[c]);
        }
        return;
    }
    m.playedRow = m.row;
    m.playedOrder = m.order;
    m.playedPattern = m.pattern;
    if (m.patternDelay != 0) {
        --m.patternDelay;  // the row is not read again; its effects go on between rows
    } else {
        StartRow(m);
        DecodeRow(m);
        AdvanceRow(m);
    }
    m.ticksLeft = m.speed;
}

void SeqResetPlayback(ModuleRecord* module) {
    ModuleRecord& m = *module;
    m.globalVolume = m.initialGlobalVolume;
    // Speed 0 would make every row 256 ticks long.
    m.speed = m.initialSpeed != 0 ? m.initialSpeed : 6;
    m.tempo = m.initialTempo;
    m.nextStartRow = 0;
    // The first tick is a row tick that reads nothing and changes pattern:
    // order 254 + 1 runs past the end of the list without counting a song end.
    m.row = 254;
    m.rowPointer = nullptr;
    m.order = 254;
    m.pattern = 254;
    m.ticksLeft = 1;
    m.patternDelay = 0;
    m.loopStartRow = 0;
    m.loopCount = 0;
    // A song end counted for the module before must not end this one.
    SongEndCount = 0;
    InitChannels(module);
    CurrentModule = module;
    ApplyDefaultPanning(module);
}

void InitChannels(ModuleRecord* module) {
    ModuleBeingReset = module;
    for (int n = 0; n < kChannelCount; ++n) InitChannel(static_cast<std::uint8_t>(n), module->stereo);
    ModuleBeingReset = nullptr;
}

void InitChannel(std::uint8_t number, std::uint8_t stereo) {
    ChannelRecord* channel = ChannelByNumber(number);
    if (channel == nullptr) return;
    ChannelRecord& ch = *channel;
    ch = ChannelRecord{};
    ch.index = static_cast<std::uint8_t>(number % kChannelCount);
    ch.instrument = kNoInstrument;
    ch.period = ch.targetPeriod = ch.outPeriod = kBasePeriod;
    ch.updateFlags = UpdPanning;
    ch.c2Speed = kDefaultC2Speed;
    ch.panning = 7;
    const ModuleRecord* m = ModuleBeingReset != nullptr ? ModuleBeingReset : CurrentModule;
    if (stereo && m != nullptr && Holds(*m, kChannelSettings, kChannelCount)) {
        // Left channels (settings 0..7) a little left, right ones (8..15 and
        // the rest below 128) a little right, disabled ones in the middle.
        const std::uint8_t setting = m->image[kChannelSettings + ch.index];
        ch.panning = setting >= 128 ? 7 : (setting < 8 ? 3 : 12);
    }
}

void ApplyDefaultPanning(ModuleRecord* module) {
    const ModuleRecord& m = *module;
    if (ChannelArray == nullptr || ByteAt(m, kPanMarker) != kPanTablePresent) return;
    const std::uint32_t table = PanTable(m);
    if (!Holds(m, table, kPanTableLength)) return;
    for (std::uint32_t n = 0; n < kPanTableLength; ++n) {
        const std::uint8_t entry = m.image[table + n];
        if (entry & 0x20) ChannelArray[n].panning = entry & 15;
    }
}

void SeqEndOfSongTest() {
    ModuleRecord* module = CurrentModule;
    if (module == nullptr) return;
    if (SongEndCount != 0 && module->playedOrder == 0) {
        SongEndCount = 0;
        if (EndCallback != nullptr) EndCallback(module);
    }
}
