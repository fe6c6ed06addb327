// Reads the score text. Keyword lines start at the left margin; indented
// lines continue the phrase or pattern above them. '#' after a space starts a
// comment.
#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>

#include "tools/composer/score.h"

namespace composer {

namespace {

// The row limit for both phrases and patterns.
constexpr int kMaxRows = 64;
// Each of these characters ends a token's head and starts a suffix, and a suffix's value runs up
// to the next one. '>' is not among them, so ':0>32' stays a single value.
constexpr const char* kSuffixes = ":!~*@";

// Splits on whitespace; a blank line gives an empty list.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// The whole text must parse as a base-10 number within lo..hi inclusive: "12x" fails because `end`
// stops at 'x', and an empty text fails before its value is used.
int Integer(const std::string& text, int line, const std::string& what, int lo, int hi) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < lo || v > hi)
        throw ScoreError(line, what + " '" + text + "' is not a number in " + std::to_string(lo) + ".." + std::to_string(hi));
    return static_cast<int>(v);
}

// A name starts with a small letter or '_' and continues with letters, digits or '_'. Note names
// such as "C-4" fail this, which is how PhraseLine tells a bare instrument name from a note.
bool IsName(const std::string& s) {
    if (s.empty() || !(std::islower(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// "m:ss" with both parts in 0..59, for example "2:35" gives 155. The seconds part is not held to
// two digits, so "2:5" gives 125.
double Seconds(const std::string& text, int line) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) throw ScoreError(line, "length '" + text + "' is not m:ss");
    return Integer(text.substr(0, colon), line, "minutes", 0, 59) * 60.0 + Integer(text.substr(colon + 1), line, "seconds", 0, 59);
}

// Returns -1 for any character that is not a hex digit; callers check for it.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The tones of a sampled chord above its root, as the instrument maker tunes them (just, in close position).
std::vector<int> ChordTones(const std::string& type) {
    static const std::map<std::string, std::vector<int>> kTones = {
        {"major", {0, 4, 7, 12}}, {"minor", {0, 3, 7, 12}}, {"sus2", {0, 2, 7, 12}}, {"sus4", {0, 5, 7, 12}},
        {"fifth", {0, 7, 12}},    {"min7", {0, 3, 7, 10}},  {"maj7", {0, 4, 7, 11}},
    };
    // An unknown chord type gets only the root, so clash checks treat that chord as a single tone.
    const auto it = kTones.find(type);
    return it == kTones.end() ? std::vector<int>{0} : it->second;
}

// Reads the text in one pass. A phrase or pattern stays open while indented lines follow it and is
// committed by FinishBlock at the next keyword or at the end. Names enter the index maps only on
// commit, so each reference must name something defined earlier.
class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    Score Run() {
        std::istringstream in(text_);
        std::string raw;
        int line = 0;
        while (std::getline(in, raw)) {
            ++line;
            // '#' after a space (or at the margin) starts a comment; in F#5 it is a sharp.
            for (std::size_t i = 0; i < raw.size(); ++i)
                if (raw[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(raw[i - 1])))) {
                    raw.erase(i);
                    break;
                }
            // Blank and comment-only lines are skipped without closing the open block, so they may
            // sit inside a phrase or pattern.
            if (Words(raw).empty()) continue;
            // Indentation is judged by the first character left after the comment is stripped.
            const bool indented = std::isspace(static_cast<unsigned char>(raw[0]));
            if (indented) Continue(raw, line);
            else Keyword(raw, line);
        }
        // Commits the last phrase or pattern, which no keyword line follows.
        FinishBlock(line);
        if (score_.channels == 0) throw ScoreError(line, "the score names no channel count ('channels N')");
        // Without a pan line every channel gets 7.
        if (score_.pans.empty()) score_.pans.assign(static_cast<std::size_t>(score_.channels), 7);
        if (score_.orders.empty()) throw ScoreError(line, "the score has no order list");
        if (score_.title.empty()) throw ScoreError(line, "the score has no title");
        return std::move(score_);
    }

private:
    enum class Block { kNone, kPhrase, kPattern };

    // FinishBlock runs first, so any keyword line ends the phrase or pattern above it.
    void Keyword(const std::string& raw, int line) {
        FinishBlock(line);
        const auto w = Words(raw);
        const std::string& key = w[0];
        // The count includes the keyword itself: need(2) means exactly one value.
        auto need = [&](std::size_t n) {
            if (w.size() != n) throw ScoreError(line, "'" + key + "' takes " + std::to_string(n - 1) + " value(s)");
        };
        if (key == "title") {
            // Takes the rest of the raw line, so the title keeps the spacing between its words;
            // only the ends are trimmed. Since keyword lines start at the margin, `find` lands on
            // the keyword.
            score_.title = raw.substr(raw.find("title") + 5);
            while (!score_.title.empty() && std::isspace(static_cast<unsigned char>(score_.title.front()))) score_.title.erase(0, 1);
            while (!score_.title.empty() && std::isspace(static_cast<unsigned char>(score_.title.back()))) score_.title.pop_back();
            score_.title_line = line;
        } else if (key == "speed") {
            need(2);
            score_.speed = Integer(w[1], line, "speed", 1, 31);
        } else if (key == "tempo") {
            need(2);
            score_.tempo = Integer(w[1], line, "tempo", 32, 255);
        } else if (key == "master") {
            need(2);
            score_.master = Integer(w[1], line, "master volume", 16, 255);
        } else if (key == "global") {
            need(2);
            score_.global = Integer(w[1], line, "global volume", 0, 64);
        } else if (key == "gain") {
            need(2);
            score_.gain = Integer(w[1], line, "gain percent", 10, 200);
        } else if (key == "channels") {
            need(2);
            score_.channels = Integer(w[1], line, "channel count", 1, 32);
            score_.channels_line = line;
        } else if (key == "beat") {
            need(2);
            score_.beat = Integer(w[1], line, "rows a beat", 1, 64);
        } else if (key == "pan") {
            // Takes exactly one pan value per channel, so it needs the channel count first.
            if (score_.channels == 0) throw ScoreError(line, "'pan' comes after 'channels'");
            need(static_cast<std::size_t>(score_.channels) + 1);
            for (int c = 0; c < score_.channels; ++c) score_.pans.push_back(Integer(w[static_cast<std::size_t>(c) + 1], line, "panning", 0, 15));
        } else if (key == "length") {
            need(3);
            score_.min_seconds = Seconds(w[1], line);
            score_.max_seconds = Seconds(w[2], line);
        } else if (key == "instrument") {
            Instrument(w, line);
        } else if (key == "phrase") {
            PhraseHeader(w, line);
        } else if (key == "pattern") {
            PatternHeader(w, line);
        } else if (key == "order") {
            // The order list may run over several lines, each adding its entries in turn; every
            // pattern named must already be defined.
            for (std::size_t i = 1; i < w.size(); ++i) {
                const auto it = pattern_index_.find(w[i]);
                if (it == pattern_index_.end()) throw ScoreError(line, "unknown pattern '" + w[i] + "' in the order list");
                score_.orders.push_back(it->second);
                score_.order_lines.push_back(line);
            }
        } else {
            throw ScoreError(line, "unknown keyword '" + key + "'");
        }
    }

    // Word 1 is the name and word 2 the recipe; from word 3 on, vol= is handled here and every
    // other setting goes to `params`, whose Add refusal becomes the error.
    void Instrument(const std::vector<std::string>& w, int line) {
        if (w.size() < 3) throw ScoreError(line, "'instrument' takes a name, a recipe and settings");
        if (!IsName(w[1])) throw ScoreError(line, "instrument name '" + w[1] + "' must start with a small letter");
        if (instrument_index_.count(w[1])) throw ScoreError(line, "instrument '" + w[1] + "' is defined twice");
        InstrumentDef def;
        def.name = w[1];
        def.line = line;
        instruments::Params params;
        for (std::size_t i = 3; i < w.size(); ++i) {
            if (w[i].rfind("vol=", 0) == 0) {
                def.volume = static_cast<std::uint8_t>(Integer(w[i].substr(4), line, "volume", 0, 64));
            } else if (!params.Add(w[i])) {
                throw ScoreError(line, "setting '" + w[i] + "' is not key=value, or repeats a key");
            }
        }
        std::string error;
        auto made = instruments::MakeInstrument(w[2], params, def.name, error);
        if (!made) throw ScoreError(line, "instrument '" + def.name + "': " + error);
        def.made = std::move(*made);
        // Chord tones come from the type setting, with "major" as the fallback given to Word.
        if (w[2] == "chord") def.tones = ChordTones(params.Word("type", "major"));
        // The index is the size before push_back, so it points at the entry about to be added.
        instrument_index_[def.name] = static_cast<int>(score_.instruments.size());
        score_.instruments.push_back(std::move(def));
    }

    // Each phrase starts with no instrument, no volume and a step of 1, whatever the phrase before
    // it set.
    void PhraseHeader(const std::vector<std::string>& w, int line) {
        if (w.size() < 2 || !IsName(w[1])) throw ScoreError(line, "'phrase' needs a name starting with a small letter");
        if (phrase_index_.count(w[1])) throw ScoreError(line, "phrase '" + w[1] + "' is defined twice");
        block_ = Block::kPhrase;
        phrase_ = Phrase{};
        phrase_.name = w[1];
        phrase_.line = line;
        phrase_instrument_ = -1;
        phrase_volume_ = -1;
        phrase_step_ = 1;
        bool after_given = false;
        for (std::size_t i = 2; i < w.size(); ++i) {
            const auto eq = w[i].find('=');
            const std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
            // Recorded so that after= can be checked against vib= once all settings are read,
            // whatever order they come in.
            after_given |= key == "after";
            if (key == "inst") phrase_instrument_ = FindInstrument(value, line);
            else if (key == "vol") phrase_volume_ = Integer(value, line, "volume", 0, 64);
            else if (key == "step") phrase_step_ = Integer(value, line, "step", 1, 64);
            else if (!PlayingSetting(key, value, line))
                throw ScoreError(line, "phrase setting '" + w[i] + "' unknown (inst=, vol=, step=, accent=, humanize=, decay=, swell=, vib=, after=, offset=, rub)");
        }
        if (phrase_.play.decay >= 0 && phrase_.play.swell >= 0) throw ScoreError(line, "decay= and swell= shape the same held notes: give one");
        if (after_given && !phrase_.play.vibrato) throw ScoreError(line, "after= says when the vibrato of vib= comes in: give vib= too");
    }

    // The phrase settings that say how its notes are played.
    bool PlayingSetting(const std::string& key, const std::string& value, int line) {
        Articulation& a = phrase_.play;
        // A bare "rub" (or "rub=", which also leaves the value empty) turns it on.
        if (key == "rub" && value.empty()) {
            a.rub = true;
        } else if (key == "accent") {
            // "accent=8" adds 8 on strong rows; "accent=8/16" also sets 16 rows between them.
            // Without the slash, accent_every stays 0.
            const auto slash = value.find('/');
            a.accent = Integer(value.substr(0, slash), line, "accent", 0, 64);
            if (slash != std::string::npos) a.accent_every = Integer(value.substr(slash + 1), line, "rows between accents", 1, 64);
        } else if (key == "humanize") {
            a.humanize = Integer(value, line, "humanize", 0, 16);
        } else if (key == "decay") {
            a.decay = Integer(value, line, "decay percent", 0, 100);
        } else if (key == "swell") {
            a.swell = Integer(value, line, "swell percent", 0, 100);
        } else if (key == "vib") {
            // Takes the same Xyy form as a token effect, for example vib=H62 gives H with
            // parameter 0x62.
            const auto [effect, param] = Effect(value, line, value);
            if (effect != 'H' - 'A' + 1 && effect != 'U' - 'A' + 1) throw ScoreError(line, "vib= takes H or U and its two digits, as in vib=H62");
            if (param == 0) throw ScoreError(line, "vib= needs a speed and depth, as in vib=H62");
            a.vibrato = effect, a.vibrato_param = param;
        } else if (key == "after") {
            a.vibrato_after = Integer(value, line, "rows before the vibrato", 0, 63);
        } else if (key == "offset") {
            // For example "00,02,04" gives 0, 2 and 4. An empty item such as in "00,,04" fails the
            // size check, and an empty value yields no items and is refused below.
            std::istringstream list(value);
            std::string item;
            while (std::getline(list, item, ',')) {
                if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0)
                    throw ScoreError(line, "offset= takes two-digit hex O values separated by commas, as in offset=00,02,04");
                a.offsets.push_back(static_cast<std::uint8_t>(HexDigit(item[0]) * 16 + HexDigit(item[1])));
            }
            if (a.offsets.empty() || a.offsets.size() > 16) throw ScoreError(line, "offset= takes 1 to 16 values");
        } else {
            return false;
        }
        return true;
    }

    // "Xyy": a letter and two hex digits.
    static std::pair<std::uint8_t, std::uint8_t> Effect(const std::string& value, int line, const std::string& token) {
        // The letter is uppercased, so "h62" is accepted. The effect is 1..26 for A..Z: "h62"
        // gives 8 and 0x62.
        const char letter = value.empty() ? '?' : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        if (value.size() != 3 || letter < 'A' || letter > 'Z' || HexDigit(value[1]) < 0 || HexDigit(value[2]) < 0)
            throw ScoreError(line, "effect '" + value + "' in '" + token + "' is not a letter and two hex digits");
        return {static_cast<std::uint8_t>(letter - 'A' + 1), static_cast<std::uint8_t>(HexDigit(value[1]) * 16 + HexDigit(value[2]))};
    }

    // like= copies the channels and row count of an earlier pattern. Settings apply left to right,
    // so a rows= placed before like= is overwritten by the copy.
    void PatternHeader(const std::vector<std::string>& w, int line) {
        if (w.size() < 2 || w[1].empty()) throw ScoreError(line, "'pattern' needs a name");
        if (pattern_index_.count(w[1])) throw ScoreError(line, "pattern '" + w[1] + "' is defined twice");
        block_ = Block::kPattern;
        pattern_ = PatternDef{};
        pattern_.name = w[1];
        pattern_.line = line;
        // Cleared for each pattern, so that a channel's first line here replaces what like=
        // copied.
        written_.clear();
        for (std::size_t i = 2; i < w.size(); ++i) {
            if (w[i].rfind("like=", 0) == 0) {
                // Start from another pattern's channels; lines below replace whole channels.
                const auto it = pattern_index_.find(w[i].substr(5));
                if (it == pattern_index_.end()) throw ScoreError(line, "unknown pattern '" + w[i].substr(5) + "'");
                pattern_.channels = score_.patterns[static_cast<std::size_t>(it->second)].channels;
                pattern_.rows = score_.patterns[static_cast<std::size_t>(it->second)].rows;
                continue;
            }
            if (w[i].rfind("rows=", 0) != 0) throw ScoreError(line, "pattern setting '" + w[i] + "' unknown (rows=, like=)");
            // The range is wider than 64 so that an oversized count gets the message naming the
            // 64-row limit.
            const int rows = Integer(w[i].substr(5), line, "row count", 1, 1000);
            if (rows > kMaxRows) throw ScoreError(line, "pattern '" + w[1] + "' has " + std::to_string(rows) + " rows; a pattern holds at most 64");
            pattern_.rows = rows;
        }
    }

    void Continue(const std::string& raw, int line) {
        if (block_ == Block::kPhrase) PhraseLine(raw, line);
        else if (block_ == Block::kPattern) PatternLine(raw, line);
        else throw ScoreError(line, "an indented line belongs under a phrase or a pattern");
    }

    // An open phrase must have at least one row; a pattern is committed even with no channel
    // lines. The name goes into its index only now, which is also when the twice-defined check
    // starts to see it.
    void FinishBlock(int line) {
        if (block_ == Block::kPhrase) {
            if (phrase_.rows.empty()) throw ScoreError(phrase_.line, "phrase '" + phrase_.name + "' is empty");
            if (static_cast<int>(phrase_.rows.size()) > kMaxRows)
                throw ScoreError(phrase_.line, "phrase '" + phrase_.name + "' is " + std::to_string(phrase_.rows.size()) +
                                                   " rows long; a pattern holds at most 64");
            phrase_index_[phrase_.name] = static_cast<int>(score_.phrases.size());
            score_.phrases.push_back(std::move(phrase_));
        } else if (block_ == Block::kPattern) {
            pattern_index_[pattern_.name] = static_cast<int>(score_.patterns.size());
            score_.patterns.push_back(std::move(pattern_));
        }
        (void)line;
        block_ = Block::kNone;
    }

    int FindInstrument(const std::string& name, int line) const {
        const auto it = instrument_index_.find(name);
        if (it == instrument_index_.end()) throw ScoreError(line, "unknown instrument '" + name + "'");
        return it->second;
    }

    // token := head {suffix}; head := . | ^ | NOTE[/inst] | inst
    // suffix := :vol | :vol>vol | :>vol | !Xyy | ~Xyy | *steps | @rows
    void PhraseLine(const std::string& raw, int line) {
        // Each token becomes steps × phrase step rows; '|' is only a bar mark and makes no row.
        for (const std::string& token : Words(raw)) {
            if (token == "|") continue;
            // Once '_' is seen, any later token is refused, including tokens on later indented
            // lines of the same phrase.
            if (phrase_.tie) throw ScoreError(line, "'_' (tie) must be the last token of phrase '" + phrase_.name + "'");
            if (token == "_") {
                if (phrase_.rows.empty()) throw ScoreError(line, "'_' (tie) needs a note before it");
                phrase_.tie = true;
                continue;
            }
            std::size_t at = 0;
            while (at < token.size() && std::string(kSuffixes).find(token[at]) == std::string::npos) ++at;
            const std::string head = token.substr(0, at);
            PhraseCell first;
            first.line = line;
            if (head == ".") {
            } else if (head == "^") {
                first.kind = PhraseCell::Kind::kCut;
            } else {
                std::string note_text = head, inst_text;
                const auto slash = head.find('/');
                if (slash != std::string::npos) note_text = head.substr(0, slash), inst_text = head.substr(slash + 1);
                // A bare instrument name plays C-4: "kick" is read as "C-4/kick".
                if (IsName(note_text) && inst_text.empty()) {
                    inst_text = note_text;
                    note_text = "C-4";
                }
                const auto note = instruments::ParseNoteName(note_text);
                if (!note) throw ScoreError(line, "'" + head + "' in '" + token + "' is not a note, '.', '^' or an instrument");
                first.kind = PhraseCell::Kind::kNote;
                first.note = *note;
                first.instrument = inst_text.empty() ? phrase_instrument_ : FindInstrument(inst_text, line);
                if (first.instrument < 0)
                    throw ScoreError(line, "note '" + token + "' has no instrument (give the phrase inst=, or write NOTE/inst)");
                // Volume comes from the phrase's vol= if given, and otherwise from the
                // instrument's own volume.
                first.volume = phrase_volume_ >= 0 ? phrase_volume_ : score_.instruments[static_cast<std::size_t>(first.instrument)].volume;
            }
            int steps = 1;
            int ramp_to = -1;
            std::uint8_t hold_effect = 0, hold_param = 0;
            // Each suffix letter takes the text up to the next suffix character as its value. A
            // repeated ':', '*', '@' or '~' overrides the earlier one; a second '!' is refused.
            while (at < token.size()) {
                const char kind = token[at++];
                std::size_t end = at;
                while (end < token.size() && std::string(kSuffixes).find(token[end]) == std::string::npos) ++end;
                const std::string value = token.substr(at, end - at);
                at = end;
                if (kind == ':') {
                    const auto gt = value.find('>');
                    // ':V' sets the volume, ':A>V' sets A and ramps to V, and ':>V' ramps from the
                    // volume the note already has. `gt` is npos when there is no '>', so the whole
                    // value is the volume.
                    if (gt != 0) first.volume = Integer(value.substr(0, gt), line, "volume", 0, 64);
                    else if (first.volume < 0) throw ScoreError(line, "':>V' in '" + token + "' ramps from a note's own volume: put it on a note, or write ':A>V'");
                    if (gt != std::string::npos) ramp_to = Integer(value.substr(gt + 1), line, "volume", 0, 64);
                } else if (kind == '*') {
                    steps = Integer(value, line, "length", 1, 64);
                } else if (kind == '@') {
                    if (first.kind != PhraseCell::Kind::kNote) throw ScoreError(line, "'@' in '" + token + "' glides into a note: put it on one");
                    // A bare '@' glides over 1 row.
                    first.glide_rows = value.empty() ? 1 : Integer(value, line, "glide rows", 1, 64);
                } else {
                    const auto [effect, param] = Effect(value, line, token);
                    if (kind == '!') {
                        if (first.effect) throw ScoreError(line, "'" + token + "' gives its first row two effects");
                        first.effect = effect, first.param = param;
                    } else {
                        // A '~' effect is kept for the rows after the first.
                        hold_effect = effect, hold_param = param;
                    }
                }
            }
            // The glide must fit inside the note: with step 1, "C-4@4*2" lasts 2 rows and is
            // refused.
            if (first.glide_rows > steps * phrase_step_) throw ScoreError(line, "'" + token + "' glides over more rows than the note lasts");
            if (first.glide_rows && first.effect) throw ScoreError(line, "'" + token + "' glides ('@') and gives its first row an effect: one effect a row");
            // For example, step=2 with "*3" gives 6 rows.
            const int span = steps * phrase_step_;
            for (int r = 0; r < span; ++r) {
                PhraseCell cell;
                if (r == 0) cell = first;
                cell.line = line;
                // Rows 1 up to glide_rows-1 carry the glide on: with glide_rows 3, that is rows 1
                // and 2.
                cell.glide_more = r > 0 && r < first.glide_rows;
                if (r > 0 && hold_effect) cell.effect = hold_effect, cell.param = hold_param;
                if (cell.glide_more && cell.effect) throw ScoreError(line, "'" + token + "' glides ('@') over rows that carry '~' effects: one effect a row");
                // A straight line from the first volume to ramp_to over the span, truncating
                // division. ':0>32*5' gives 0, 8, 16, 24, 32. With a span of 1 there is no ramp,
                // and the row keeps its first volume.
                if (ramp_to >= 0 && span > 1) {
                    const int from = first.volume;
                    cell.volume = from + (ramp_to - from) * r / (span - 1);
                }
                phrase_.rows.push_back(cell);
            }
            // Checked after every token, so the error names the line where the phrase first runs
            // past 64 rows.
            if (static_cast<int>(phrase_.rows.size()) > kMaxRows)
                throw ScoreError(line, "phrase '" + phrase_.name + "' runs past 64 rows; a pattern holds at most 64");
        }
    }

    // "N: ref ref ..." or "N: echo SRC DELAY PERCENT"
    void PatternLine(const std::string& raw, int line) {
        // Run skips blank lines, so `w` has at least one word.
        auto w = Words(raw);
        if (w[0].empty() || w[0].back() != ':') throw ScoreError(line, "a pattern line starts with a channel number and ':'");
        // The check against the channel count applies only if 'channels' came earlier in the
        // score.
        const int channel = Integer(w[0].substr(0, w[0].size() - 1), line, "channel", 0, 31);
        if (score_.channels && channel >= score_.channels)
            throw ScoreError(line, "channel " + std::to_string(channel) + " is beyond the song's " + std::to_string(score_.channels) + " channels");
        // The first line for a channel in this pattern drops what like= copied for it, and later
        // lines for the same channel add to it. For example, like=a, then "2: x", then "2: + y"
        // leaves channel 2 with x and the overlay y, and nothing from a.
        if (written_.insert(channel).second) pattern_.channels.erase(channel);
        // "N: -" leaves the channel absent from this pattern.
        if (w.size() == 2 && w[1] == "-") return;  // silent here
        ChannelPart& part = pattern_.channels[channel];
        if (w.size() >= 2 && w[1] == "echo") {
            if (w.size() != 5) throw ScoreError(line, "'echo' takes a source channel, a delay in rows and a volume percent");
            Echo e;
            e.source = Integer(w[2], line, "source channel", 0, 31);
            e.delay = Integer(w[3], line, "delay", 1, 63);
            e.percent = Integer(w[4], line, "percent", 1, 100);
            e.line = line;
            // The source must be a lower channel, so it is laid out before the echo that copies
            // it.
            if (e.source >= channel) throw ScoreError(line, "an echo copies a channel to its left (source below " + std::to_string(channel) + ")");
            if (!part.phrases.empty() || !part.overlay.empty() || part.echo)
                throw ScoreError(line, "channel " + std::to_string(channel) + " already has content here");
            part.echo = e;
            return;
        }
        // "N: + refs" lays phrases over the channel's own, into fields they leave empty.
        const bool overlay = w.size() >= 2 && w[1] == "+";
        // Overlay lines may still go onto an echoing channel; only plain phrases are refused
        // there.
        if (part.echo && !overlay) throw ScoreError(line, "channel " + std::to_string(channel) + " already echoes");
        for (std::size_t i = overlay ? 2 : 1; i < w.size(); ++i) (overlay ? part.overlay : part.phrases).push_back(Reference(w[i], line));
    }

    // name[+N|-N][%P][*R]
    PhraseRef Reference(const std::string& text, int line) {
        // The name is the leading run of letters, digits and '_'; after it, each suffix is one
        // character followed by digits. For example, "bass-12%80*2" transposes down 12, plays at
        // 80% and repeats twice. A suffix with no digits fails in Integer, and a repeated suffix
        // overrides the earlier one.
        std::size_t at = 0;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
        const std::string name = text.substr(0, at);
        const auto it = phrase_index_.find(name);
        if (it == phrase_index_.end()) throw ScoreError(line, "unknown phrase '" + name + "'");
        PhraseRef ref;
        ref.phrase = it->second;
        ref.line = line;
        while (at < text.size()) {
            const char kind = text[at];
            std::size_t end = at + 1;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
            const std::string value = text.substr(at + 1, end - at - 1);
            if (kind == '+') ref.transpose = Integer(value, line, "transposition", 0, 48);
            else if (kind == '-') ref.transpose = -Integer(value, line, "transposition", 0, 48);
            else if (kind == '%') ref.percent = Integer(value, line, "percent", 0, 200);
            else if (kind == '*') ref.repeat = Integer(value, line, "repeat", 1, 64);
            else throw ScoreError(line, "'" + text + "' is not phrase[+N][%P][*R]");
            at = end;
        }
        return ref;
    }

    // Refers to the caller's string; ParseScore creates and runs the parser within one expression.
    const std::string& text_;
    Score score_;
    Block block_ = Block::kNone;
    Phrase phrase_;
    int phrase_instrument_ = -1;
    int phrase_volume_ = -1;
    int phrase_step_ = 1;
    PatternDef pattern_;
    std::set<int> written_;  // channels this pattern's own lines have set
    // Name-to-index maps, filled only when a definition is committed.
    std::map<std::string, int> instrument_index_;
    std::map<std::string, int> phrase_index_;
    std::map<std::string, int> pattern_index_;
};

}  // namespace

Score ParseScore(const std::string& text) { return Parser(text).Run(); }

}  // namespace composer
