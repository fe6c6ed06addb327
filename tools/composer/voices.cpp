// Plays the laid-out song in order and follows each channel's voice: which
// sample it holds, whether that sample loops, and how loud it is. A looped
// sample sounds until a cut or until its volume reaches 0, so wherever the
// score stops naming a voice the composer fades it out itself.
#include <algorithm>
#include <cstdlib>

#include "tools/composer/grid.h"

namespace composer {

namespace {

constexpr std::uint8_t kEffectD = 4, kEffectK = 11, kEffectL = 12, kEffectS = 19, kEffectA = 1, kEffectT = 20;

// Effects that steer the song rather than the voice: an echo leaves them to its source.
bool FlowEffect(const s3m::Cell& c) {
    const int x = c.param >> 4;
    return c.effect == kEffectA || c.effect == 2 || c.effect == 3 || c.effect == kEffectT || (c.effect == kEffectS && (x == 0xB || x == 0xE));
}

// The cell `row` rows into order `k` (negative rows reach back into earlier entries).
const Cell* CellAt(const std::vector<Grid>& timeline, std::size_t k, int row, int channel) {
    while (row < 0 && k > 0) {
        --k;
        row += static_cast<int>(timeline[k].size());
    }
    if (row < 0) return nullptr;
    return &timeline[k][static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)];
}

// A release: D slides over about a tenth of a second (a volume step or a cut
// clicks on the SB; a slide steps every tick), then a volume 0 that makes sure.
struct Fade {
    int rows = 2;  // rows of D slides; a volume 0 follows on the next
    int step = 0;  // D0y: y down on every tick between rows (0: volume steps, at speed 1)
};
Fade PlanFade(int volume, const Clock& clock) {
    Fade f;
    const int ticks = clock.speed - 1;  // slides step between rows only
    if (ticks <= 0) return f;
    const int want_ticks = std::max(1, (clock.tempo + 24) / 25);  // a tick lasts 2.5 / tempo s
    f.rows = std::max(1, (want_ticks + ticks - 1) / ticks);
    f.step = (volume + f.rows * ticks - 1) / (f.rows * ticks);
    if (f.step > 15) {
        f.rows = (volume + 15 * ticks - 1) / (15 * ticks);
        f.step = (volume + f.rows * ticks - 1) / (f.rows * ticks);
    }
    f.step = std::clamp(f.step, 1, 15);
    return f;
}

// Fades a voice at `volume` out from `row`. Stops at the next note or cut,
// and at `end`. `own` lets it replace what the cells hold (an echo's
// copies); otherwise it uses only free fields and stops where the score acts.
void WriteRelease(Grid& g, int channel, int row, int end, int volume, const std::vector<Clock>& clocks, bool own, int line) {
    const Clock& clock = clocks[static_cast<std::size_t>(row)];
    const int ticks = clock.speed - 1;
    const auto [rows, step] = PlanFade(volume, clock);
    int level = volume;
    for (int i = 0; row + i < end && i <= rows; ++i) {
        Cell& c = g[static_cast<std::size_t>(row + i)][static_cast<std::size_t>(channel)];
        s3m::Cell& x = c.cell;
        if (i > 0 && IsNoteOrCut(x)) return;
        if (!c.line) c.line = line;
        if (own && !IsNote(x)) x.volume = s3m::kNoVolume;
        if (i == rows) {
            if (x.volume == s3m::kNoVolume) x.volume = 0;
            if (own) x.effect = 0, x.param = 0;  // nothing left to shape
            return;
        }
        level = ticks > 0 ? std::max(0, level - step * ticks) : volume * (rows - 1 - i) / rows;
        if (ticks > 0 && (own || x.effect == 0)) {
            x.effect = kEffectD;
            x.param = static_cast<std::uint8_t>(step);
        } else if (x.volume == s3m::kNoVolume) {
            x.volume = static_cast<std::uint8_t>(level);
        } else {
            return;  // the score sets this row's volume itself
        }
    }
}

// The player's period of a note (Hz = 14317056 / period) for a sample of this c2 speed.
int Period(int semitones, std::uint32_t c2) {
    static const int kPeriods[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907};
    return static_cast<int>((static_cast<std::uint32_t>(kPeriods[semitones % 12]) * 133808u >> (semitones / 12)) / std::max<std::uint32_t>(1, c2));
}

// The G speed that reaches the glided note from `from` in the note's glide
// rows: G moves the period 4 units a tick, on the ticks between rows.
std::uint8_t GlideSpeed(const Score& s, int from, const Cell& c, int speed) {
    const std::uint32_t c2 = s.instruments[c.cell.instrument - 1u].made.sample.c2 & 0xFFFF;
    const int distance = std::abs(Period(Semitones(c.cell.note), c2) - Period(from, c2));
    const int ticks = c.glide_rows * std::max(1, speed - 1);
    return static_cast<std::uint8_t>(std::clamp((distance + 4 * ticks - 1) / (4 * ticks), 1, 255));
}

struct Player {
    const Score& s;
    std::vector<Grid>& timeline;
    std::vector<Voice> voices;
    std::vector<bool> source_moved;  // per echo channel: its source has a newer note than the one it echoes

    // A channel the pattern fills with phrases, or leaves out.
    void PlayOwn(std::size_t k, int channel, bool named, const std::vector<Clock>& clocks) {
        Grid& g = timeline[k];
        Voice& v = voices[static_cast<std::size_t>(channel)];
        const int rows = static_cast<int>(g.size());
        std::uint8_t glide = 0;
        for (int r = 0; r < rows; ++r) {
            Cell& cell = g[static_cast<std::size_t>(r)][static_cast<std::size_t>(channel)];
            // A pattern that leaves the channel out ends its voice; so does a
            // phrase that starts with a rest, unless the one before it ties over.
            const bool left_out = !named && r == 0;
            const bool rest = named && cell.phrase_start && cell.rest_start && !v.tied;
            if (v.Sounding() && (left_out || rest)) WriteRelease(g, channel, r, rows, v.volume, clocks, false, v.line);
            if (cell.glide_rows) {
                if (v.note < 0) throw ScoreError(cell.line, "the glide ('@') into " + instruments::NoteName(Semitones(cell.cell.note)) + " has no note before it on channel " + std::to_string(channel));
                glide = GlideSpeed(s, v.note, cell, clocks[static_cast<std::size_t>(r)].speed);
            }
            if (cell.glide_rows || cell.glide_more) cell.cell.param = glide;
            StepVoice(s, v, cell, clocks[static_cast<std::size_t>(r)]);
            v.tied = cell.tie_end;
        }
    }

    // An echo channel: its source's cells `delay` rows later, quieter. A held
    // echo note is let go as soon as the source moves on, so that it never
    // holds note N against the source's note N+1, and stays down until the
    // echoed N+1 (a fade cut short by the pattern's end goes on in the next).
    // On the song's last entry an echo whose source has gone quiet ends with
    // it: the rest of its tail would fall past the last row.
    void PlayEcho(std::size_t k, int channel, const Echo& e, const std::vector<Clock>& clocks) {
        Grid& g = timeline[k];
        Voice& v = voices[static_cast<std::size_t>(channel)];
        const int rows = static_cast<int>(g.size());
        int tail = -1;
        if (k + 1 == timeline.size() && !voices[static_cast<std::size_t>(e.source)].Sounding())
            tail = std::max(0, rows - 1 - PlanFade(64, clocks.back()).rows);
        auto moved = source_moved[static_cast<std::size_t>(channel)];
        if (!v.echoed) moved = true;  // a voice left from the channel's earlier part
        for (int r = 0; r < rows; ++r) {
            Cell out;
            out.line = e.line;
            if (const Cell* src = CellAt(timeline, k, r - e.delay, e.source)) {
                out.cell = src->cell;
                out.line = src->line ? src->line : e.line;
                out.rub = src->rub;
                if (FlowEffect(out.cell)) out.cell.effect = 0, out.cell.param = 0;
                if (out.cell.volume != s3m::kNoVolume) out.cell.volume = static_cast<std::uint8_t>((out.cell.volume * e.percent + 50) / 100);
            }
            g[static_cast<std::size_t>(r)][static_cast<std::size_t>(channel)] = out;
        }
        for (int r = 0; r < rows; ++r) {
            Cell& cell = g[static_cast<std::size_t>(r)][static_cast<std::size_t>(channel)];
            const bool note = IsNote(cell.cell);
            bool sounding = v.Sounding();
            int volume = v.volume;
            if (note) {
                moved = false;
                for (int back = 0; back < e.delay && !moved; ++back)
                    if (const Cell* src = CellAt(timeline, k, r - back, e.source)) moved = IsNoteOrCut(src->cell);
                const InstrumentDef& ins = s.instruments[static_cast<std::size_t>(cell.cell.instrument - 1)];
                volume = cell.cell.volume == s3m::kNoVolume ? ins.volume : cell.cell.volume;
                sounding = ins.Looped() && volume > 0;
            } else if (IsNoteOrCut(g[static_cast<std::size_t>(r)][static_cast<std::size_t>(e.source)].cell)) {
                moved = true;
            }
            if (tail >= 0 && r >= tail) moved = true;
            const bool release = (moved || (r == 0 && v.let_go)) && sounding;
            if (release) {
                WriteRelease(g, channel, r, rows, volume, clocks, true, v.line);
                moved = false;
            } else if (v.let_go && !note) {
                // The source's taper or swell on the note it held is still
                // copied in: it would bring the released note back, quietly,
                // until the echoed next note. What would raise it stays out.
                const Clock& clock = clocks[static_cast<std::size_t>(r)];
                s3m::Cell& x = cell.cell;
                if (x.volume != s3m::kNoVolume && x.volume > v.volume) x.volume = s3m::kNoVolume;
                if (SlideVolume(x, v.volume, clock) > v.volume) x.effect = 0, x.param = 0;
            }
            StepVoice(s, v, cell, clocks[static_cast<std::size_t>(r)]);
            if (note) v.echoed = true;
            if (release) v.let_go = true;
        }
        source_moved[static_cast<std::size_t>(channel)] = moved;
    }
};

}  // namespace

std::vector<Clock> RowClocks(const Grid& grid, Clock& running) {
    std::vector<Clock> clocks;
    for (const auto& row : grid) {
        for (const Cell& c : row) {
            if (c.cell.effect == kEffectA && c.cell.param) running.speed = c.cell.param;
            if (c.cell.effect == kEffectT) running.tempo = std::max<int>(32, c.cell.param);
        }
        clocks.push_back(running);
    }
    return clocks;
}

int SlideVolume(const s3m::Cell& x, int volume, const Clock& clock) {
    const int hi = x.param >> 4, lo = x.param & 15, ticks = std::max(0, clock.speed - 1);
    if ((x.effect != kEffectD && x.effect != kEffectK && x.effect != kEffectL) || !x.param) return volume;
    if (hi == 15 && lo != 0) return std::max(0, volume - lo);  // fine, at the row's start
    if (lo == 15 && hi != 0) return std::min(64, volume + hi);
    if (hi) return std::min(64, volume + hi * ticks);  // every tick between rows
    return std::max(0, volume - lo * ticks);
}

void StepVoice(const Score& s, Voice& v, const Cell& c, const Clock& clock) {
    const s3m::Cell& x = c.cell;
    if (IsNote(x) && x.instrument > 0 && x.instrument <= s.instruments.size()) {
        const InstrumentDef& ins = s.instruments[x.instrument - 1u];
        v.instrument = x.instrument - 1;
        v.looped = ins.Looped();
        v.note = Semitones(x.note);
        v.volume = ins.volume;
        v.line = c.line;
        v.echoed = false;
        v.let_go = false;
        v.rub = c.rub;
    } else if (x.note == s3m::kNoteCut) {
        v.looped = false;
    }
    if (x.volume != s3m::kNoVolume) v.volume = std::min<int>(64, x.volume);
    v.volume = SlideVolume(x, v.volume, clock);
    const int hi = x.param >> 4, lo = x.param & 15;
    if (x.effect == kEffectS && hi == 0xC && lo > 0 && lo < clock.speed) v.looped = false;
}

void PerformVoices(const Score& s, std::vector<Grid>& timeline) {
    Player player{s, timeline, std::vector<Voice>(static_cast<std::size_t>(s.channels)), std::vector<bool>(static_cast<std::size_t>(s.channels))};
    Clock running{s.speed, s.tempo};
    for (std::size_t k = 0; k < timeline.size(); ++k) {
        const PatternDef& p = s.patterns[static_cast<std::size_t>(s.orders[k])];
        const std::vector<Clock> clocks = RowClocks(timeline[k], running);  // echoes carry no A or T
        for (int c = 0; c < s.channels; ++c) {
            const auto part = p.channels.find(c);
            if (part != p.channels.end() && part->second.echo) player.PlayEcho(k, c, *part->second.echo, clocks);
            else player.PlayOwn(k, c, part != p.channels.end() && !part->second.phrases.empty(), clocks);
        }
    }
    for (int c = 0; c < s.channels; ++c) {
        const Voice& v = player.voices[static_cast<std::size_t>(c)];
        if (v.Sounding())
            throw ScoreError(v.line, "the song ends with a looped voice of instrument '" + s.instruments[static_cast<std::size_t>(v.instrument)].name + "' (" +
                                         instruments::NoteName(v.note) + ") still sounding on channel " + std::to_string(c) +
                                         ": end it by the last row with a cut '^' or a fade to 0 (the player would cut it dead)");
    }
}

}  // namespace composer
