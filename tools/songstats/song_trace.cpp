/*
 * Runs the sequencer silently over a song and records, tick by tick, what each channel's voice
 * would do on the card. The run's callback feeds each tick to VoiceModel. On its first tick,
 * VoiceModel decodes every pattern; on each tick it appends the tick, opens or extends an order
 * visit, notes the row read and steps one modelled voice per channel, appended channel by channel
 * in the tick-major layout that SongTrace::Voice reads. After the run, TraceSong copies the run's
 * status and length. For a song that never ended, KeepOneRun then cuts the trace back to one pass
 * through its orders.
 */
#include "tools/songstats/song_trace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "music/pattern_cursor.h"
#include "music/s3m_image.h"
#include "music/sample_view.h"
#include "music/sequencer.h"
#include "tools/s3mtrace/trace_run.h"

namespace songstats {

namespace {

using namespace s3m_image;

constexpr double kShortLoopSeconds = 0.1;

// A sample as a GUS voice plays it.
struct SampleShape {
    bool valid = false;
    SampleView view;
    bool holds_sound = false;  // the loop's bytes are not all one value
};

// A voice on the card: started by a note, running until its sample ends or
// the next note or cut.
struct Voice {
    // Null when the channel has no voice: never started, ended, reached a flat loop, or had no
    // usable sample.
    const SampleShape* sample = nullptr;
    double position = 0;  // in samples
};

PatternCells DecodePattern(const ModuleRecord& m, std::uint8_t pattern) {
    // Starts as 64 rows of 32 empty cells; a pattern whose pointer or data lies outside the image
    // stays empty.
    PatternCells cells(kRowsPerPattern, std::vector<s3m::Cell>(32));
    const std::uint64_t pointer_at = PatternPointers(m) + 2ull * pattern;
    if (!Holds(m, pointer_at, 2)) return cells;
    // Pointers are 16-bit paragraph numbers, so the data sits at 16 times the value; the +2 skips
    // the packed length word. A zero pointer yields 2, meaning no data.
    const std::uint64_t rows_at = static_cast<std::uint64_t>(Get16(m.image + pointer_at)) * 16u + 2u;
    if (rows_at == 2 || !Holds(m, rows_at, 1)) return cells;
    PatternCursor cursor(m, m.image + rows_at);
    for (int row = 0; row < kRowsPerPattern; ++row) {
        // A flag byte of 0 ends the row. Bits 0x20, 0x40 and 0x80 say whether note and instrument,
        // volume, and effect and parameter follow; the low five bits pick the channel.
        for (std::uint8_t flag = cursor.Next(); flag != 0; flag = cursor.Next()) {
            s3m::Cell cell;
            if (flag & 0x20) {
                cell.note = cursor.Next();
                cell.instrument = cursor.Next();
            }
            if (flag & 0x40) cell.volume = cursor.Next();
            if (flag & 0x80) {
                cell.effect = cursor.Next();
                cell.param = cursor.Next();
            }
            cells[static_cast<std::size_t>(row)][flag & 31u] = cell;
        }
    }
    return cells;
}

class VoiceModel {
public:
    void Tick(const s3mtrace::TickView& v, int channels, SongTrace& out) {
        const ModuleRecord& m = v.module;
        if (out.ticks.empty()) Start(m, out);
        // Tempo 125 gives a 0.02 s tick; a tempo of 0 is read as 125.
        const double length_s = 2.5 / (m.tempo != 0 ? m.tempo : 125);
        out.ticks.push_back(songstats::Tick{v.time_s, length_s, m.playedOrder, m.playedPattern, m.playedRow});
        const std::size_t tick = out.ticks.size() - 1;
        // A new visit opens only when the order changes, so returning to an order later opens a
        // second visit.
        if (out.visits.empty() || out.visits.back().order != m.playedOrder)
            out.visits.push_back(OrderVisit{tick, tick, m.playedOrder, m.playedPattern});
        out.visits.back().end_tick = tick + 1;
        // Only a row's first pass counts, not the repeats of a pattern delay.
        if (v.row_tick && !v.delay_repeat) out.rows_read.push_back(SongTrace::RowRead{tick, m.playedPattern, m.playedRow});
        for (int c = 0; c < channels; ++c) out.voices.push_back(Step(m, v.channels[c], v.update_flags[c], voices_[static_cast<std::size_t>(c)], length_s));
    }

private:
    void Start(const ModuleRecord& m, SongTrace& out) {
        out.card_bytes = m.cardBytesNeeded;
        for (int p = 0; p < m.patternCount && p < 256; ++p) out.patterns.push_back(DecodePattern(m, static_cast<std::uint8_t>(p)));
    }

    const SampleShape* Shape(const ModuleRecord& m, std::uint8_t instrument) {
        // Each instrument is looked up once. A failed lookup stays cached as invalid, so later
        // calls return null without looking again.
        auto [it, added] = shapes_.try_emplace(instrument);
        SampleShape& s = it->second;
        if (!added) return s.valid ? &s : nullptr;
        const std::uint8_t* header = FindInstrument(&m, instrument);
        if (header == nullptr || !SampleViewOf(&m, header, s.view) || s.view.length == 0) return nullptr;
        s.valid = true;
        if (s.view.loop) {
            const std::uint32_t end = std::min(s.view.loopEnd, s.view.length);
            // The loop holds sound as soon as two neighbouring bytes in it differ, and the scan
            // stops there. A loop end past the sample's length is cut to the length.
            for (std::uint32_t i = s.view.loopStart; i + 1 < end && !s.holds_sound; ++i) s.holds_sound = s.view.data[i] != s.view.data[i + 1];
        }
        return &s;
    }

    // What the GUS driver does with the tick's marks, then one tick of play.
    VoiceTick Step(const ModuleRecord& m, const ChannelRecord& ch, std::uint8_t flags, Voice& voice, double length_s) {
        if (flags & UpdRestart) {
            voice.sample = ch.instrument != 255 ? Shape(m, ch.instrument) : nullptr;
            voice.position = 0;
            if (voice.sample != nullptr) {
                const SampleView& s = voice.sample->view;
                std::uint32_t offset = ch.sampleOffset;
                // An offset past a loop's end wraps into the loop: with a loop of 1000..3000,
                // offset 5000 becomes 1000 + 4000 % 2000 = 1000.
                if (s.loop && offset >= s.loopEnd) offset = s.loopStart + (offset - s.loopStart) % (s.loopEnd - s.loopStart);
                if (!s.loop && offset >= s.length) voice.sample = nullptr;
                voice.position = offset;
            }
        }
        VoiceTick t;
        // For example, channel volume 32 at global volume 48 gives 32·48/64 = 24.
        t.level = static_cast<std::uint8_t>(std::min(64u, (static_cast<unsigned>(ch.outVolume) * m.globalVolume) >> 6));
        t.hz = static_cast<float>(PeriodToHz(ch.outPeriod));
        t.note = ch.note;
        const std::uint32_t c4_hz = PeriodToHz(NoteToPeriod(0x40, ch.c2Speed));
        // Semitones scaled so that the sample's own C2 speed is 48; playing at twice that rate
        // gives 60.
        if (t.hz > 0 && c4_hz > 0) t.pitch = static_cast<float>(48 + 12 * std::log2(t.hz / static_cast<double>(c4_hz)));
        // A tick without a voice still carries level, rate and pitch, but no flags and instrument
        // 0.
        if (voice.sample == nullptr) return t;
        const SampleView& s = voice.sample->view;
        const bool flat_loop = s.loop && !voice.sample->holds_sound;
        if (flat_loop && voice.position >= s.loopStart) {
            voice.sample = nullptr;  // a loop of one level is silence
            return t;
        }
        t.instrument = ch.instrument != 255 ? ch.instrument : 0;
        if (t.level > 0) t.flags |= kSounding;
        if (s.loop && !flat_loop) {
            t.flags |= kLooped;
            if (voice.position >= s.loopStart) {
                t.flags |= kInLoop;
                // The loop counts as short when its length in samples is under 0.1 s of playback:
                // at 8363 Hz, under 836.3 samples.
                if (t.hz > 0 && (s.loopEnd - s.loopStart) < kShortLoopSeconds * t.hz) t.flags |= kShortLoop;
            }
        }
        // The position advances by rate times tick length: 8363 Hz over 0.02 s moves 167.26
        // samples.
        voice.position += t.hz * length_s;
        if (s.loop) {
            if (voice.position >= s.loopEnd) voice.position = s.loopStart + std::fmod(voice.position - s.loopStart, s.loopEnd - s.loopStart);
        } else if (voice.position >= s.length) {
            voice.sample = nullptr;
        }
        return t;
    }

    std::map<std::uint8_t, SampleShape> shapes_;
    std::array<Voice, kChannelCount> voices_{};
};

// Cuts the trace where the playback first returns to an order already played.
void KeepOneRun(SongTrace& out) {
    // One flag for each possible 16-bit order number.
    std::vector<bool> played(65536, false);
    for (std::size_t v = 0; v < out.visits.size(); ++v) {
        if (!played[out.visits[v].order]) {
            played[out.visits[v].order] = true;
            continue;
        }
        // The cut falls at the first tick of the first visit to an order already seen. Everything
        // from there on is dropped, and the length becomes the end of the last kept tick. With no
        // such visit, nothing changes.
        const std::size_t end = out.visits[v].first_tick;
        out.visits.resize(v);
        out.ticks.resize(end);
        out.voices.resize(end * static_cast<std::size_t>(out.channels));
        while (!out.rows_read.empty() && out.rows_read.back().tick >= end) out.rows_read.pop_back();
        out.length_s = out.ticks.empty() ? 0 : out.ticks.back().time_s + out.ticks.back().length_s;
        return;
    }
}

}  // namespace

SongTrace TraceSong(const std::filesystem::path& file, double max_seconds) {
    SongTrace out;
    VoiceModel model;
    s3mtrace::RunLimits limits;
    limits.max_seconds = max_seconds;
    int channels = 0;
    // The callback never stops the run. The channel count is read from the module on every tick
    // and capped at kChannelCount.
    const auto r = s3mtrace::Run(file, limits, [&](const s3mtrace::TickView& v) {
        channels = std::min<int>(v.module.channelCount, kChannelCount);
        out.channels = channels;
        model.Tick(v, channels, out);
        return true;
    });
    out.loaded = r.loaded;
    out.error = r.error;
    out.ended = r.ended;
    // Without an end of song, this is the time played, which KeepOneRun then shortens.
    out.length_s = r.ended ? r.length_s : r.played_s;
    out.channels = r.channel_count > kChannelCount ? kChannelCount : r.channel_count;
    if (!out.ended) KeepOneRun(out);
    return out;
}

}  // namespace songstats
