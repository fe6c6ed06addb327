// A phrase's playing settings turned into cells. Everything here writes only
// into fields the phrase's own tokens leave empty: what a token says wins.
#include "tools/composer/articulation.h"

#include <algorithm>
#include <map>

namespace composer {

namespace {

constexpr std::uint8_t kEffectO = 'O' - 'A' + 1;

// SplitMix64: a well-mixed number from a seed.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

bool Sounds(const PhraseCell& c) { return c.kind != PhraseCell::Kind::kEmpty; }

}  // namespace

std::uint64_t Seed(std::uint64_t seed, const std::string& text) {
    for (char c : text) seed = (seed ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return Mix(seed);
}

std::uint64_t Seed(std::uint64_t seed, std::uint64_t number) { return Mix(seed ^ Mix(number)); }

void Articulate(const Score& s, const Phrase& phrase, std::uint64_t seed, std::vector<PhraseCell>& rows) {
    const Articulation& a = phrase.play;
    const int n = static_cast<int>(rows.size());
    const int every = a.accent_every ? a.accent_every : s.beat;
    std::map<int, std::size_t> hits;  // per instrument, for offset=
    for (int i = 0; i < n; ++i) {
        PhraseCell& note = rows[static_cast<std::size_t>(i)];
        if (note.kind != PhraseCell::Kind::kNote) continue;
        int end = i + 1;  // the note holds until the next note or cut, or the phrase's end
        while (end < n && !Sounds(rows[static_cast<std::size_t>(end)])) ++end;

        // Velocity: a note swelling from silence keeps its 0.
        if (note.volume > 0) {
            int v = note.volume;
            if (i % every == 0) v += a.accent;
            if (a.humanize) v += static_cast<int>(Seed(seed, static_cast<std::uint64_t>(i)) % static_cast<std::uint64_t>(2 * a.humanize + 1)) - a.humanize;
            note.volume = std::clamp(v, 1, 64);
        }
        if (!a.offsets.empty() && !note.effect && !note.glide_rows) {
            const std::uint8_t o = a.offsets[hits[note.instrument]++ % a.offsets.size()];
            if (o) note.effect = kEffectO, note.param = o;
        }

        // Inside the held note: a volume line from its start to its end, and vibrato once it has sounded plain.
        const int length = end - i;
        const int full = note.volume;
        bool ramped = false;  // the token shapes its own volume (':0>32')
        for (int r = i + 1; r < end; ++r) ramped |= rows[static_cast<std::size_t>(r)].volume >= 0;
        if (length >= 2 && (a.decay >= 0 || a.swell >= 0) && full > 0 && !ramped) {
            const int from = a.swell >= 0 ? full * a.swell / 100 : full;
            const int to = a.decay >= 0 ? full * a.decay / 100 : full;
            note.volume = from;
            int last = from;
            for (int r = i + 1; r < end; ++r) {
                PhraseCell& held = rows[static_cast<std::size_t>(r)];
                const int v = from + (to - from) * (r - i) / (length - 1);
                if (held.volume < 0 && v != last) held.volume = v;
                if (held.volume >= 0) last = held.volume;
            }
        }
        if (a.vibrato) {
            for (int r = i + a.vibrato_after; r < end; ++r) {
                PhraseCell& held = rows[static_cast<std::size_t>(r)];
                if (!held.effect && !held.glide_more && !held.glide_rows) held.effect = a.vibrato, held.param = a.vibrato_param;
            }
        }
    }
}

}  // namespace composer
