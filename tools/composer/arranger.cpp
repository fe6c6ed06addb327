// Lays the score out along the order list, plays its voices (echoes and
// releases, tools/composer/voices.cpp), checks every
// cell against what this disk's player does, and packs the module with the
// S3M writer (identical patterns stored once).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "tools/composer/articulation.h"
#include "tools/composer/composer.h"
#include "tools/composer/grid.h"
#include "tools/composer/score.h"

namespace composer {

namespace {

// Effects are numbered from A as 1, so G is 7. CheckCell turns a number back into its letter the
// same way.
constexpr std::uint8_t kEffectG = 'G' - 'A' + 1;
constexpr int kMaxOrders = 253;       // the start marker and the end test need 254 and 255
// Compared with the sum of CardBytes over all samples, not with the raw sample lengths.
constexpr std::uint32_t kMaxCardBytes = 450 * 1024;
constexpr std::size_t kMaxTitle = 24;  // the status strip shows the order count after it

// The octave goes in the high nibble and the semitone within it in the low one: 37 semitones give
// (3 << 4) | 1 = 0x31.
std::uint8_t NoteByte(int semitones) { return static_cast<std::uint8_t>(((semitones / 12) << 4) | (semitones % 12)); }

// Refuses a title that is too long, or that holds a character other than a letter, a digit, or one
// of the listed marks. The cast to unsigned char keeps bytes above 127 from reaching isalnum as
// negative values.
void CheckTitle(const Score& s) {
    if (s.title.size() > kMaxTitle) throw ScoreError(s.title_line, "title is longer than 24 characters");
    static const std::string kAllowed = " []!,;\".:@-'/";
    for (char c : s.title)
        if (!std::isalnum(static_cast<unsigned char>(c)) && kAllowed.find(c) == std::string::npos)
            throw ScoreError(s.title_line, std::string("title character '") + c + "' has no glyph on the disk");
}

// A channel's phrases one after the other, once.
void Pass(const Score& s, const PatternDef& p, int channel, const std::vector<PhraseRef>& refs, std::uint64_t& occurrence, std::vector<Cell>& run) {
    // Rows are counted from start, so the length check below covers only this pass, even when run
    // already holds earlier passes.
    const std::size_t start = run.size();
    for (const PhraseRef& ref : refs) {
        const Phrase& phrase = s.phrases[static_cast<std::size_t>(ref.phrase)];
        for (int r = 0; r < ref.repeat; ++r) {
            // Each repeat articulates its own copy of the phrase's rows; the stored phrase is not
            // changed.
            std::vector<PhraseCell> played = phrase.rows;
            // The seed chains the phrase name, pattern name, channel, and a running occurrence
            // count. Each repeat within one Run therefore gets a different seed.
            Articulate(s, phrase, Seed(Seed(Seed(Seed(0, phrase.name), p.name), static_cast<std::uint64_t>(channel)), occurrence++), played);
            for (std::size_t at = 0; at < played.size(); ++at) {
                const PhraseCell& pc = played[at];
                Cell c;
                c.line = pc.line;
                c.phrase_start = at == 0;
                // tie_end marks the phrase's last row, counted against the stored rows.
                c.tie_end = phrase.tie && at + 1 == phrase.rows.size();
                if (pc.kind == PhraseCell::Kind::kNote) {
                    const InstrumentDef& ins = s.instruments[static_cast<std::size_t>(pc.instrument)];
                    const int note = pc.note + ref.transpose;
                    // The range is checked after transposition; NoteName gets a clamped value only
                    // for the message.
                    if (note < ins.made.lowest || note > ins.made.highest)
                        throw ScoreError(pc.line, "note " + instruments::NoteName(std::clamp(note, 0, 95)) +
                                                      (ref.transpose ? " (transposed by " + std::to_string(ref.transpose) + " on line " + std::to_string(ref.line) + ")" : "") +
                                                      " is outside instrument '" + ins.name + "' range " + instruments::NoteName(ins.made.lowest) +
                                                      ".." + instruments::NoteName(ins.made.highest));
                    c.cell.note = NoteByte(note);
                    // Instruments are stored one above their index, since CheckCell treats 0 as no
                    // instrument.
                    c.cell.instrument = static_cast<std::uint8_t>(pc.instrument + 1);
                    c.rub = phrase.play.rub;
                } else if (pc.kind == PhraseCell::Kind::kCut) {
                    c.cell.note = s3m::kNoteCut;
                }
                // A negative volume leaves the cell's volume unset. Otherwise it is scaled and
                // rounded to nearest: volume 40 at 80 percent and gain 100 gives (320000 + 5000) /
                // 10000 = 32, capped at 64.
                if (pc.volume >= 0)
                    c.cell.volume = static_cast<std::uint8_t>(std::min(64, (pc.volume * ref.percent * s.gain + 5000) / 10000));
                c.cell.effect = pc.effect;
                c.cell.param = pc.param;
                // A glide replaces whatever effect the phrase cell carried; glide_rows and
                // glide_more ride along on the Cell for the later step.
                if (pc.glide_rows || pc.glide_more) {
                    c.glide_rows = pc.glide_rows;
                    c.glide_more = pc.glide_more;
                    c.cell.effect = kEffectG;  // the speed follows once the note before is known
                }
                run.push_back(c);
            }
        }
        // Checked after each reference, so the error names the reference whose rows first overflow
        // the pattern.
        if (static_cast<int>(run.size() - start) > p.rows)
            throw ScoreError(ref.line, "channel " + std::to_string(channel) + " of pattern '" + p.name + "' holds " +
                                           std::to_string(run.size() - start) + " rows; the pattern has " + std::to_string(p.rows));
    }
}

// A channel's line: its phrases played again and again to fill the pattern,
// each time afresh (humanize= varies them).
std::vector<Cell> Run(const Score& s, const PatternDef& p, int channel, const std::vector<PhraseRef>& refs) {
    std::vector<Cell> run;
    std::uint64_t occurrence = 0;
    const std::size_t rows = static_cast<std::size_t>(p.rows);
    do {
        const std::size_t start = run.size();
        Pass(s, p, channel, refs, occurrence, run);
        // A pass that adds nothing (no references, or phrases without rows) would loop forever, so
        // it ends the line.
        if (run.size() == start) break;
    } while (run.size() < rows);
    // The last pass may overrun, and the extra rows are cut: a 48-row pass in a 64-row pattern
    // yields 48 rows plus the first 16 of a fresh pass.
    run.resize(std::min(run.size(), rows));
    return run;
}

// One order entry: each channel's phrases, then what is laid over them.
Grid LayOut(const Score& s, const PatternDef& p) {
    // Every cell starts default, so channels the pattern does not name stay empty.
    Grid grid(static_cast<std::size_t>(p.rows), std::vector<Cell>(static_cast<std::size_t>(s.channels)));
    for (const auto& [channel, part] : p.channels) {
        const std::vector<Cell> run = Run(s, p, channel, part.phrases);
        const std::vector<Cell> over = Run(s, p, channel, part.overlay);
        for (int r = 0; r < p.rows; ++r) {  // a line shorter than the pattern comes round again
            Cell& out = grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(channel)];
            if (!run.empty()) {
                out = run[static_cast<std::size_t>(r) % run.size()];
                // rest_start marks a phrase that begins with an empty cell.
                out.rest_start = out.phrase_start && out.cell.Empty();
            }
            if (over.empty()) continue;
            const Cell& add = over[static_cast<std::size_t>(r) % over.size()];
            // A clash is a field filled by both the overlay and the base: note, volume or effect.
            // The instrument travels with the note and the parameter with the effect, so they are
            // not checked separately.
            const bool clash = (add.cell.note != s3m::kNoNote && out.cell.note != s3m::kNoNote) ||
                               (add.cell.volume != s3m::kNoVolume && out.cell.volume != s3m::kNoVolume) || (add.cell.effect && out.cell.effect);
            if (clash)
                throw ScoreError(add.line, "what is laid over channel " + std::to_string(channel) + " of pattern '" + p.name + "' meets a full field on row " +
                                               std::to_string(r) + " (line " + std::to_string(out.line) + ")");
            // An overlay note brings its instrument, rub and line with it, so later errors point
            // at the overlay's line.
            if (add.cell.note != s3m::kNoNote) out.cell.note = add.cell.note, out.cell.instrument = add.cell.instrument, out.line = add.line, out.rub = add.rub;
            if (add.cell.volume != s3m::kNoVolume) out.cell.volume = add.cell.volume;
            if (add.cell.effect) {
                out.cell.effect = add.cell.effect, out.cell.param = add.cell.param, out.line = add.line;
                out.glide_rows = add.glide_rows, out.glide_more = add.glide_more;
            }
        }
    }
    return grid;
}

// [[noreturn]] lets the switch in CheckCell call Fail without a break after it.
[[noreturn]] void Fail(const Cell& c, const std::string& where, const std::string& why) { throw ScoreError(c.line, why + " (" + where + ")"); }

void CheckCell(const Score& s, const Cell& c, const std::string& where) {
    const auto fail = [&](const std::string& why) { Fail(c, where, why); };
    if (c.cell.volume != s3m::kNoVolume && c.cell.volume > 64) fail("volume above 64 plays silent");
    // Values from 0x80 up are not taken as notes here; any lower note must carry both an
    // instrument and a volume.
    if (c.cell.note < 0x80 && (c.cell.instrument == 0 || c.cell.volume == s3m::kNoVolume)) fail("a note needs its instrument and a volume");
    // O starts the sample 256 bytes per parameter step. O10 starts at 4096, so it is refused on a
    // 4000-byte sample. The hex digits are rebuilt by hand for the message.
    if (c.cell.effect == 'O' - 'A' + 1 && c.cell.note < 0x80 && c.cell.instrument > 0 &&
        c.cell.param * 256u >= s.instruments[c.cell.instrument - 1u].made.sample.data.size())
        fail("O" + std::string(1, "0123456789ABCDEF"[c.cell.param >> 4]) + "0123456789ABCDEF"[c.cell.param & 15] + " starts past the end of instrument '" +
             s.instruments[c.cell.instrument - 1u].name + "'");
    if (!c.cell.effect) return;
    const char letter = static_cast<char>('A' + c.cell.effect - 1);
    const int p = c.cell.param, x = p >> 4;
    switch (letter) {
        case 'B': Fail(c, where, "B jumps are not used: the song runs past its end so that the next song follows");
        case 'V': Fail(c, where, "V is not used: the program owns the global volume for its exit fade");
        case 'A': if (p == 0) fail("A00 sets no speed"); break;
        case 'T': if (p < 0x20) fail("T below 20 sets tempo 32, not a tempo slide"); break;
        case 'M': case 'N': case 'P': case 'W': case 'Y': case 'Z': Fail(c, where, std::string("effect ") + letter + " does nothing in this player");
        case 'S':
            if (x == 2) fail("S2x replaces the sample's c2 speed and wrecks its pitch");
            if (x == 0 || (x >= 5 && x <= 7) || x == 9 || x == 0xA || x == 0xF) fail("this S command does nothing in this player");
            break;
        default: break;
    }
    // Runs only for effects that passed the switch; each letter listed needs a nonzero parameter.
    if (p == 0 && std::string("DEFGHJKLOQRU").find(letter) != std::string::npos)
        fail(std::string("write the parameter of ") + letter + ": 00 takes it from a memory other effects share");
}

// Puts effect 3 (C, by the numbering above) with parameter 00 into the first channel of the last
// row that has no effect. If every channel's effect is taken, the score is refused.
void AddBreak(Grid& grid, const std::string& name, int line) {
    auto& last = grid.back();
    for (auto& c : last) {
        if (c.cell.effect == 0) {
            c.cell.effect = 3;
            c.cell.param = 0;
            return;
        }
    }
    throw ScoreError(line, "pattern '" + name + "' is short, and its last row has no free effect for the break");
}

// Adds one byte and rounds up in 32-byte steps: 100 bytes give (101 / 32 + 1) * 32 = 128, and 31
// bytes give 64. An empty sample costs nothing.
std::uint32_t CardBytes(std::size_t length) { return length ? static_cast<std::uint32_t>(32 * ((length + 1) / 32 + 1)) : 0; }

}  // namespace

bool Compose(const std::string& score_text, Composed& out, Refusal& refusal) {
    try {
        const Score s = ParseScore(score_text);
        CheckTitle(s);
        if (static_cast<int>(s.orders.size()) > kMaxOrders)
            throw ScoreError(s.order_lines.back(), "the order list has " + std::to_string(s.orders.size()) + " entries; at most 253");
        // Index 99 is the hundredth instrument, the first one too many.
        if (s.instruments.size() > 99) throw ScoreError(s.instruments[99].line, "at most 99 instruments");

        s3m::Module& m = out.module;
        m = s3m::Module{};
        m.title = s.title;
        m.initial_speed = static_cast<std::uint8_t>(s.speed);
        m.initial_tempo = static_cast<std::uint8_t>(s.tempo);
        m.master_volume = static_cast<std::uint8_t>(s.master);
        m.global_volume = static_cast<std::uint8_t>(s.global);
        // Channels past s.channels keep 255, which in S3M marks a channel as unused.
        m.channel_settings.fill(255);
        int left = 0, right = 0;
        for (int c = 0; c < s.channels; ++c) {
            const int pan = s.pans[static_cast<std::size_t>(c)];
            // Pans below 8 take settings 0 to 7 and the rest 8 to 15, counted in channel order and
            // wrapping after eight: pans {3, 12, 5} give 0, 8, 1.
            m.channel_settings[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(pan < 8 ? (left++ % 8) : 8 + (right++ % 8));
            m.pan_table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(0x20 | pan);
        }
        m.default_pan_table = true;

        out.card_bytes = 0;
        for (const InstrumentDef& def : s.instruments) {
            s3m::Instrument ins;
            ins.name = def.name;
            ins.data = def.made.sample.data;
            ins.loop = def.made.sample.loop;
            ins.loop_start = def.made.sample.loop_start;
            ins.loop_end = def.made.sample.loop_end;
            ins.volume = def.volume;
            ins.c2_speed = def.made.sample.c2;
            out.card_bytes += CardBytes(ins.data.size());
            m.instruments.push_back(std::move(ins));
        }
        if (out.card_bytes > kMaxCardBytes)
            throw ScoreError(s.instruments.back().line, "the samples take " + std::to_string(out.card_bytes / 1024) + " KB of card memory; at most 450");

        // One grid per order entry, laid out separately even when entries name the same pattern.
        // Voices and warnings work on this timeline before any pattern is stored.
        std::vector<Grid> timeline;
        for (std::size_t k = 0; k < s.orders.size(); ++k) timeline.push_back(LayOut(s, s.patterns[static_cast<std::size_t>(s.orders[k])]));
        out.warnings.clear();
        PerformVoices(s, timeline);
        WarnClashes(s, timeline, out.warnings);
        WarnNearCopies(s, timeline, out.warnings);

        // Keyed by the pattern's cells as a string of bytes: GCC 12 at -O3
        // reads a vector's three-way compare as a memcmp of unbounded length
        // (a false stringop-overread).
        std::map<std::string, std::uint8_t> known;
        out.notes = 0;
        for (std::size_t k = 0; k < timeline.size(); ++k) {
            const PatternDef& def = s.patterns[static_cast<std::size_t>(s.orders[k])];
            Grid& grid = timeline[k];
            // The break goes in before the key is built, so it counts when patterns are compared.
            if (def.rows < 64) AddBreak(grid, def.name, def.line);
            s3m::Pattern pattern;
            std::string key;
            // The key takes five bytes per cell, in row and channel order, so two grids match only
            // when every field of every cell matches.
            for (std::size_t r = 0; r < grid.size(); ++r) {
                for (std::size_t c = 0; c < grid[r].size(); ++c) {
                    const Cell& cell = grid[r][c];
                    CheckCell(s, cell, "order " + std::to_string(k) + ", pattern '" + def.name + "', row " + std::to_string(r) + ", channel " + std::to_string(c));
                    pattern.rows[r][c] = cell.cell;
                    if (cell.cell.note < 0x80) ++out.notes;
                    for (const std::uint8_t b : {cell.cell.note, cell.cell.instrument, cell.cell.volume, cell.cell.effect, cell.cell.param})
                        key.push_back(static_cast<char>(b));
                }
            }
            auto found = known.find(key);
            if (found == known.end()) {
                // The limit applies to distinct patterns only; repeats reuse an index.
                if (m.patterns.size() >= 200) throw ScoreError(def.line, "more than 200 distinct patterns");
                found = known.emplace(key, static_cast<std::uint8_t>(m.patterns.size())).first;
                m.patterns.push_back(pattern);
            }
            m.orders.push_back(found->second);
        }

        // WalkSong plays the packed module. Its order index maps straight onto timeline, because
        // each timeline grid added one entry to m.orders, so a failure can point back to its
        // cell's score line.
        const Walk walk = WalkSong(m, s.channels);
        if (!walk.ok) {
            const auto& grid = timeline[static_cast<std::size_t>(walk.order)];
            const int line = grid[static_cast<std::size_t>(walk.row)][static_cast<std::size_t>(walk.channel)].line;
            throw ScoreError(line, walk.reason + " (order " + std::to_string(walk.order) + ", row " + std::to_string(walk.row) + ", channel " +
                                       std::to_string(walk.channel) + ")");
        }
        out.seconds = walk.seconds;
        // The fraction is dropped: 125.7 gives "2:05".
        const auto clock = [](double t) {
            const int whole = static_cast<int>(t);
            char text[16];
            std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
            return std::string(text);
        };
        if (walk.seconds < s.min_seconds || walk.seconds > s.max_seconds)
            throw ScoreError(s.order_lines.back(), "the song lasts " + clock(walk.seconds) + "; it must last " + clock(s.min_seconds) + " to " + clock(s.max_seconds));
        // The bytes are written only after every check has passed.
        out.bytes = s3m::Write(m);
        return true;
    } catch (const ScoreError& e) {
        refusal.line = e.line;
        refusal.reason = e.what();
        return false;
    } catch (const std::exception& e) {
        refusal.line = 0;
        refusal.reason = e.what();
        return false;
    }
}

}  // namespace composer
