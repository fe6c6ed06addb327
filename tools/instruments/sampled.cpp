// Sampled instruments taken from a SoundFont 2 set: the zone that plays the
// wanted key, resampled so that C-4 sounds middle C at the planned c2,
// band-limited for the top note, with a loop that does not click on either
// card, and dithered down to 8 bits.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tools/instruments/recipes.h"
#include "tools/instruments/soundfont.h"

namespace instruments {

namespace {

constexpr int kMiddleCKey = 60;  // the MIDI key of C-4

std::string SoundFontPath() {
    const char* env = std::getenv("TAVREN_SOUNDFONT");
    return env && *env ? env : "/usr/share/sounds/sf2/FluidR3_GM.sf2";
}

ZoneSound LoadZone(RecipeInput& in, bool drum, int& reference_key) {
    auto& p = in.params;
    const int bank = static_cast<int>(p.Number("bank", drum ? 128 : 0, 0, 128));
    const std::string name = p.Word("name", "");
    const bool by_number = p.Has("preset");
    const int program = static_cast<int>(p.Number("preset", 0, 0, 127));
    const int velocity = static_cast<int>(p.Number("velocity", 100, 1, 127));
    if (drum && !p.Has("key")) throw SoundFontError("a drum needs key= (the MIDI key of its sound in the kit, 36 is the bass drum)");
    // A pitched part takes the zone that plays the middle of its range.
    const int key = static_cast<int>(p.Number("key", (in.pitch.lowest + in.pitch.highest) / 2 + 12, 0, 127));
    if (by_number && !name.empty()) throw SoundFontError("give preset= or name=, not both");
    SoundFont font(SoundFontPath());
    const auto preset = name.empty() ? font.FindPreset(bank, program) : font.FindPreset(bank, name);
    if (!preset)
        throw SoundFontError("no preset " + (name.empty() ? std::to_string(program) : "named '" + name + "'") + " in bank " +
                             std::to_string(bank) + " of " + SoundFontPath());
    reference_key = drum ? key : kMiddleCKey;
    return font.Zone(*preset, key, velocity);
}

double Correlation(const Signal& x, std::size_t a, std::size_t b, std::size_t n) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += x[a + i] * x[b + i];
        aa += x[a + i] * x[a + i];
        bb += x[b + i] * x[b + i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

double Rms(const Signal& x, std::size_t from, std::size_t n) {
    double sum = 0;
    for (std::size_t i = from; i < from + n; ++i) sum += x[i] * x[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// The loop [begin, end) is made to flow back into begin: its level is
// brought to the level at begin (a decaying sound would jump up at the seam),
// and its last stretch fades into the stretch just before begin, so that on
// the last byte it equals the byte before begin (seamless on both cards).
void CrossfadeLoop(Signal& x, std::size_t begin, std::size_t end) {
    const std::size_t length = end - begin;
    const std::size_t window = std::max<std::size_t>(1, std::min(length / 4, begin));
    const double level_begin = Rms(x, begin, window), level_end = Rms(x, end - window, window);
    if (level_begin > 0 && level_end > 0) {
        const double ratio = std::clamp(level_begin / level_end, 0.25, 4.0);
        for (std::size_t i = begin; i < end; ++i)
            x[i] *= std::pow(ratio, static_cast<double>(i - begin) / static_cast<double>(length));
    }
    const std::size_t fade = std::min(length / 4, begin);
    // Linear gains normalised by the two stretches' correlation keep the power
    // steady whether they are alike (a plain cross-fade) or unrelated (equal power).
    const double rho = std::clamp(Correlation(x, end - fade, begin - fade, fade), 0.0, 1.0);
    for (std::size_t i = 0; i < fade; ++i) {
        const double in = static_cast<double>(i + 1) / static_cast<double>(fade), out = 1 - in;
        const double norm = std::sqrt(in * in + out * out + 2 * rho * in * out);
        double& v = x[end - fade + i];
        v = (out * v + in * x[begin - fade + i]) / norm;
    }
    x[end - 1] = x[begin - 1];
}

// The set's own low-pass on the zone, at the pitch of the reference key so
// that it follows the note. A cutoff that an envelope or LFO moves is left
// out (a fixed one would be wrong all the time). Says what it did.
std::string SetFilter(Signal& x, const ZoneSound& zone, double c2, bool wanted) {
    const int cents = zone.generators[kInitialFilterFc];
    if (cents >= 13500) return "";
    const double hz = 8.176 * std::exp2(cents / 1200.0);
    const std::string what = ", filter " + std::to_string(std::lround(hz)) + " Hz";
    if (!wanted) return what + " (left out: filter=0)";
    if (zone.generators[kModEnvToFilterFc] != 0 || zone.generators[kModLfoToFilterFc] != 0) return what + " (moves: left out)";
    if (hz >= 0.45 * c2) return "";
    // Resonance in centibels over a plain second-order slope.
    const double q = std::pow(10.0, (zone.generators[kInitialFilterQ] / 10.0 - 3.01) / 20.0);
    Biquad f = Biquad::LowPass(c2, hz, std::max(q, 0.5));
    for (double& v : x) v = f.Run(v);
    return what;
}

// Where the loop goes, in samples at the output rate.
struct LoopPlan {
    std::size_t begin = 0, length = 0;
    bool search = false;  // the sound before the loop is recorded, not periodic: look for the best seam
};

LoopPlan PlanLoop(const ZoneSound& zone, double ratio, double c2, double attack, double wanted) {
    const double source_begin = static_cast<double>(zone.loop_start) * ratio;
    const double source_length = static_cast<double>(zone.loop_end - zone.loop_start) * ratio;
    LoopPlan plan;
    if (source_length >= wanted && source_length <= std::max(2.5 * wanted, 1.0 * c2) && source_begin <= std::max(attack, 1.0 * c2)) {
        // The set's own loop is long enough (and not too long): keep it, after its own attack.
        plan.begin = static_cast<std::size_t>(std::lround(source_begin));
        plan.length = static_cast<std::size_t>(std::lround(source_length));
    } else if (attack + wanted <= source_begin + source_length) {
        // The set's loop is short (a few cycles) or starts late: loop a longer
        // stretch of the recorded sound after the attack, so the loop still moves.
        plan.begin = static_cast<std::size_t>(std::lround(attack));
        plan.length = static_cast<std::size_t>(std::lround(wanted));
        plan.search = true;
    } else if (source_begin + source_length - wanted >= std::min(0.25 * c2, 0.5 * attack)) {
        // The same, ending where the set's loop ends: a shorter attack.
        plan.begin = static_cast<std::size_t>(std::lround(source_begin + source_length - wanted));
        plan.length = static_cast<std::size_t>(std::lround(wanted));
        plan.search = true;
    } else {
        // A short recording that soon repeats a few cycles: there is no motion
        // to keep, so loop whole turns of the set's loop for about 0.1 s, from
        // one turn after it starts (the cross-fade then joins like to like).
        // Of the counts of turns up to twice that, the one closest to whole bytes.
        const double fewest = std::ceil(0.1 * c2 / source_length);
        double turns = fewest;
        for (double k = fewest; k <= 2 * fewest; ++k)
            if (std::fabs(k * source_length - std::round(k * source_length)) < std::fabs(turns * source_length - std::round(turns * source_length)))
                turns = k;
        plan.length = static_cast<std::size_t>(std::lround(turns * source_length));
        plan.begin = static_cast<std::size_t>(std::lround(source_begin + std::ceil(0.25 * turns) * source_length));
    }
    plan.begin = std::max<std::size_t>(plan.begin, 16);
    return plan;
}

Sample MakeSampled(RecipeInput& in, bool drum) {
    auto& p = in.params;
    int reference_key = kMiddleCKey;
    const ZoneSound zone = LoadZone(in, drum, reference_key);
    const double c2 = in.pitch.c2;
    // tune= corrects a recording the set left off pitch (cents, + raises).
    const double ratio = c2 / zone.PlaybackRate(reference_key) / std::exp2(p.Number("tune", 0, -100, 100) / 1200);
    if (ratio < 1.0 / 64 || ratio > 64) throw SoundFontError("sample '" + zone.sample_name + "' is tuned too far from this key");
    const bool forced_one_shot = p.Number("oneshot", 0, 0, 1) > 0;
    const bool one_shot = !zone.loop || forced_one_shot;
    const double longest = p.Number("len", drum ? 1.0 : 2.0, 0.02, 8) * c2;
    const double attack = p.Number("attack", 0.5, 0.01, 4) * c2;
    const double loop_length = p.Number("loop", 0.4, 0.1, 4) * c2;

    LoopPlan loop;
    std::vector<float> source;
    const std::size_t seam_search = static_cast<std::size_t>(std::ceil(c2 / (kMiddleC / 2)));
    std::size_t wanted = static_cast<std::size_t>(longest / ratio) + 64;
    if (!one_shot) {
        loop = PlanLoop(zone, ratio, c2, attack, loop_length);
        wanted = static_cast<std::size_t>(static_cast<double>(loop.begin + loop.length + seam_search) / ratio) + 4096;
    }
    if (zone.loop) {
        // The set's loop, played over and over after its attack, as long as needed
        // (a looped sound taken as a one-shot sounds on until `len` and fades).
        source.assign(zone.frames.begin(), zone.frames.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, zone.loop_end)));
        while (source.size() < wanted)
            source.insert(source.end(), zone.frames.begin() + static_cast<std::ptrdiff_t>(zone.loop_start),
                          zone.frames.begin() + static_cast<std::ptrdiff_t>(zone.loop_end));
    } else {
        source.assign(zone.frames.begin(), zone.frames.begin() + static_cast<std::ptrdiff_t>(std::min(wanted, zone.frames.size())));
    }
    // Band-limited for the top note by the converter's own sharp low-pass:
    // down to the rate whose Nyquist frequency is the top frequency, then up.
    const double narrow = 2 * in.pitch.top_hz / c2;
    Signal x;
    if (narrow < 0.95) {
        const Signal low = Resample(source, ratio * narrow);
        x = Resample(std::vector<float>(low.begin(), low.end()), 1 / narrow);
    } else {
        x = Resample(source, ratio);
    }
    HighPass(x, c2, 20);
    const std::string filter = SetFilter(x, zone, c2, p.Number("filter", 1, 0, 1) > 0);
    for (double& v : x)
        if (!std::isfinite(v)) v = 0;

    Sample s;
    s.c2 = static_cast<std::uint32_t>(std::lround(c2));
    s.source = "preset '" + zone.preset_name + "' sample '" + zone.sample_name + "' root " + std::to_string(zone.root_key) + " tune " +
               std::to_string(std::lround(zone.tune_cents)) + " cents, " + std::to_string(std::lround(zone.rate)) + " Hz" +
               (zone.loop ? ", loop " + std::to_string(zone.loop_end - zone.loop_start) + " frames" : ", one-shot") + filter;
    if (one_shot) {
        const bool cut = static_cast<double>(x.size()) > longest;
        x.resize(std::min(x.size(), static_cast<std::size_t>(longest)));
        double peak = 0;
        for (double v : x) peak = std::max(peak, std::fabs(v));
        if (peak == 0) return s;
        // The tail below half a step is silence already: drop it.
        while (!x.empty() && std::fabs(x.back()) < peak * 0.5 / 127) x.pop_back();
        const std::size_t fade = std::min(x.size(), static_cast<std::size_t>((cut ? std::min(0.1, 0.25 * static_cast<double>(x.size()) / c2) : 0.008) * c2));
        for (std::size_t i = 0; i < fade; ++i) {
            const double g = static_cast<double>(i) / static_cast<double>(fade);
            x[x.size() - 1 - i] *= g * g;
        }
        for (double& v : x) v /= peak;
        s.data = QuantiseDithered(x, in.seed);
        s.data.insert(s.data.end(), 160, 128);
        return s;
    }

    if (loop.search) {
        // The seam where the stretch before the loop's end best matches the
        // stretch before its begin: whole cycles, and the same phase of any vibrato.
        const std::size_t window = std::min<std::size_t>(loop.begin, static_cast<std::size_t>(0.01 * c2) + 1);
        std::size_t best = loop.length;
        double best_score = -2;
        for (std::size_t n = loop.length; n < loop.length + seam_search && loop.begin + n < x.size(); ++n) {
            const double score = Correlation(x, loop.begin - window, loop.begin + n - window, window);
            if (score > best_score) best_score = score, best = n;
        }
        loop.length = best;
    }
    const std::size_t end = loop.begin + loop.length;
    if (end > x.size()) throw SoundFontError("sample '" + zone.sample_name + "' is too short for this loop");
    x.resize(end);
    CrossfadeLoop(x, loop.begin, end);
    double mean = 0;
    for (std::size_t i = loop.begin; i < end; ++i) mean += x[i];
    mean /= static_cast<double>(loop.length);
    double peak = 0;
    for (double& v : x) peak = std::max(peak, std::fabs(v -= mean));
    if (peak == 0) return s;
    const std::size_t rise = static_cast<std::size_t>(0.001 * c2);
    for (std::size_t i = 0; i < rise; ++i) x[i] *= static_cast<double>(i) / static_cast<double>(rise);
    for (double& v : x) v /= peak;
    s.data = QuantiseDithered(x, in.seed);
    s.data[end - 1] = s.data[loop.begin - 1];
    s.loop = true;
    s.loop_start = static_cast<std::uint32_t>(loop.begin);
    s.loop_end = static_cast<std::uint32_t>(end);
    return s;
}

}  // namespace

Sample MakeSoundFont(RecipeInput& in) { return MakeSampled(in, false); }
Sample MakeSoundFontDrum(RecipeInput& in) { return MakeSampled(in, true); }

}  // namespace instruments
