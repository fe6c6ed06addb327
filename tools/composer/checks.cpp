// Warnings about what a score may not mean: voices that rub a semitone
// apart, and patterns that are almost, but not quite, the same.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "tools/composer/grid.h"

namespace composer {

namespace {

// A held, pitched, looped voice as the ear hears it: the tones it sounds.
struct Held {
    // Kept so that each clash can be keyed by its channel pair.
    int channel = 0;
    // Points into WarnClashes' `voices`, which is sized once before the loop and never resized, so
    // the pointer stays valid for the row.
    const Voice* voice = nullptr;
};

// The interval in semitones at which two voices rub (a semitone or a minor
// ninth), or 0 when none of their tones do.
int Rub(const Score& s, const Voice& a, const Voice& b) {
    // Checks every tone of one voice against every tone of the other and returns the first rub it
    // meets. For example, a major chord on note 60 (tones 0, 4, 7, 12) against a plain note 68
    // gives 60 + 7 = 67 against 68, so it returns 1.
    for (int ta : s.instruments[static_cast<std::size_t>(a.instrument)].tones)
        for (int tb : s.instruments[static_cast<std::size_t>(b.instrument)].tones) {
            const int d = std::abs(a.note + ta - b.note - tb);
            if (d == 1 || d == 13) return d;
        }
    return 0;
}

// One run of consecutive song rows in which a channel pair rubs with the same notes from the same
// lines.
struct Clash {
    long first_row = 0;  // song row the clash began
    int rows = 0;
    int interval = 0;
    int line_a = 0, line_b = 0;  // lines of the two notes (a on the lower channel)
    int note_a = 0, note_b = 0;
    // The order entry and the row in its pattern where the clash began; the warning names this
    // place.
    std::size_t order = 0;
    int row = 0;
};

std::string Where(std::size_t order, int row) { return "order " + std::to_string(order) + ", row " + std::to_string(row); }

}  // namespace

// Walks the whole song row by row, stepping every channel's voice, then tests each pair of
// sustained pitched voices. A channel pair that keeps rubbing on the same two notes from the same
// two lines forms one open Clash. When the rubbing stops or changes, `close` judges that clash,
// and a clash still open at the end is judged after the last row.
void WarnClashes(const Score& s, const std::vector<Grid>& timeline, std::vector<Warning>& warnings) {
    const auto channels = static_cast<std::size_t>(s.channels);
    std::vector<Voice> voices(channels);
    std::map<std::pair<int, int>, Clash> open;      // by channel pair
    std::set<std::pair<int, int>> told;             // line pairs already warned about
    const auto close = [&](const Clash& c, int a, int b) {
        // A clash must last more than a beat: with beat 4, four rows stay silent and five warn.
        // `told` is keyed by line pair, so the same two score lines warn only once, on whatever
        // channels and wherever they meet again.
        if (c.rows <= s.beat || !told.insert({c.line_a, c.line_b}).second) return;
        // The warning sits on the later of the two lines; on a tie it goes to line a.
        const bool a_later = c.line_a >= c.line_b;
        warnings.push_back({a_later ? c.line_a : c.line_b,
                            instruments::NoteName(c.note_a) + " on channel " + std::to_string(a) + " (line " + std::to_string(c.line_a) + ") and " +
                                instruments::NoteName(c.note_b) + " on channel " + std::to_string(b) + " (line " + std::to_string(c.line_b) + ") sit " +
                                (c.interval == 1 ? "a semitone" : "a minor ninth") + " apart for " + std::to_string(c.rows) + " rows from " + Where(c.order, c.row) +
                                "; if that is meant, give one of the phrases 'rub'"});
    };
    // Passed by reference to RowClocks, so whatever speed and tempo one order entry ends with
    // carries into the next entry's rows.
    Clock running{s.speed, s.tempo};
    long song_row = 0;
    for (std::size_t k = 0; k < timeline.size(); ++k) {
        const std::vector<Clock> clocks = RowClocks(timeline[k], running);
        for (std::size_t r = 0; r < timeline[k].size(); ++r, ++song_row) {
            std::vector<Held> held;
            for (std::size_t c = 0; c < channels; ++c) {
                // Every channel is stepped on every row, even when it is silent, so that each
                // voice's state keeps up with its cells.
                StepVoice(s, voices[c], timeline[k][r][c], clocks[r]);
                const Voice& v = voices[c];
                // Only voices that sound (looped, volume above 0), are pitched and are not marked
                // rub can take part in a clash.
                if (v.Sounding() && s.instruments[static_cast<std::size_t>(v.instrument)].Pitched() && !v.rub) held.push_back({static_cast<int>(c), &v});
            }
            std::set<std::pair<int, int>> now;
            for (std::size_t i = 0; i < held.size(); ++i)
                for (std::size_t j = i + 1; j < held.size(); ++j) {
                    const Voice& a = *held[i].voice;
                    const Voice& b = *held[j].voice;
                    const int interval = Rub(s, a, b);
                    if (!interval) continue;
                    // `held` is filled in channel order, so the first channel of the key is always
                    // the lower one.
                    const std::pair<int, int> key{held[i].channel, held[j].channel};
                    auto it = open.find(key);
                    // The pair still rubs but with another note or line: the old clash is judged
                    // on its own rows, and a new one starts on this row.
                    if (it != open.end() && (it->second.note_a != a.note || it->second.note_b != b.note || it->second.line_a != a.line || it->second.line_b != b.line)) {
                        close(it->second, key.first, key.second);
                        open.erase(it);
                        it = open.end();
                    }
                    // The new clash starts at 0 rows; the increment below counts this row.
                    if (it == open.end()) it = open.emplace(key, Clash{song_row, 0, interval, a.line, b.line, a.note, b.note, k, static_cast<int>(r)}).first;
                    ++it->second.rows;
                    now.insert(key);
                }
            // Closes every clash whose pair did not rub on this row.
            for (auto it = open.begin(); it != open.end();) {
                if (now.count(it->first)) {
                    ++it;
                } else {
                    close(it->second, it->first.first, it->first.second);
                    it = open.erase(it);
                }
            }
        }
    }
    for (const auto& [key, clash] : open) close(clash, key.first, key.second);
}

// Compares each pair of patterns in the order list, using the grid from the first time each one
// plays.
void WarnNearCopies(const Score& s, const std::vector<Grid>& timeline, std::vector<Warning>& warnings) {
    // Each pattern as it first plays.
    std::map<int, const Grid*> first;
    // `emplace` keeps only the first occurrence of each pattern. The map is ordered by pattern
    // index, so b is always the one defined later, and the warning goes on b's line.
    for (std::size_t k = 0; k < timeline.size(); ++k) first.emplace(s.orders[k], &timeline[k]);
    const auto same = [](const s3m::Cell& a, const s3m::Cell& b) {
        return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume && a.effect == b.effect && a.param == b.param;
    };
    for (auto a = first.begin(); a != first.end(); ++a) {
        for (auto b = std::next(a); b != first.end(); ++b) {
            const Grid& ga = *a->second;
            const Grid& gb = *b->second;
            // Patterns with different row counts are never compared.
            if (ga.size() != gb.size()) continue;
            // Cells that hold something in either pattern, and how many of them are the same.
            int filled = 0, equal = 0;
            for (std::size_t r = 0; r < ga.size(); ++r)
                for (std::size_t c = 0; c < ga[r].size(); ++c) {
                    const s3m::Cell& x = ga[r][c].cell;
                    const s3m::Cell& y = gb[r][c].cell;
                    // Cells empty in both patterns are skipped, so shared silence does not raise
                    // the score.
                    if (x.Empty() && y.Empty()) continue;
                    ++filled;
                    equal += same(x, y);
                }
            // Warns only when at least 90% of the filled cells match, but not all of them. For
            // example, 18 of 20 gives 180 against 180 and warns; 17 of 20 gives 170 < 180 and is
            // skipped.
            if (filled == 0 || equal == filled || equal * 10 < filled * 9) continue;
            const PatternDef& pa = s.patterns[static_cast<std::size_t>(a->first)];
            const PatternDef& pb = s.patterns[static_cast<std::size_t>(b->first)];
            // The percentage is truncated: 18 of 20 shows 90, and 19 of 21 shows 90 as well.
            warnings.push_back({pb.line, "pattern '" + pb.name + "' is a near copy of '" + pa.name + "' (line " + std::to_string(pa.line) + "): " +
                                             std::to_string(equal * 100 / filled) + " % of their filled cells are the same; make the difference count, or use one pattern"});
        }
    }
}

}  // namespace composer
