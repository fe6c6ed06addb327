// The GF1 voice engine's output: each voice adds its stretches of quiet
// frames in one pass (interpolation and volume only, no tests inside),
// and its event frames one at a time through the frame clock.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "pc/gf1_voice.h"
#include "pc/gf1_voice_clock.h"

namespace pc {

namespace {

// Gain of each 12-bit volume in 1/65536: (256 + m) * 2^e / 2^24.
constexpr std::array<std::int32_t, 4096> MakeGainTable() {
    std::array<std::int32_t, 4096> t{};
    for (int v = 0; v < 4096; ++v) {
        const int e = v >> 8;
        const int m = v & 0xFF;
        t[static_cast<std::size_t>(v)] = static_cast<std::int32_t>((static_cast<std::int64_t>(256 + m) << e) >> 8);
    }
    return t;
}
constexpr auto kGain = MakeGainTable();

// Pan attenuation in 12-bit volume units for the left side at pan p; the
// right side takes entry 15 - p. round(128 * log2(15 / (15 - p))), with the
// far side muted.
constexpr std::array<int, 16> kPanAttenuation = {0, 13, 26, 41, 57, 75, 94, 116, 141, 169, 203, 244, 297, 372, 500, 4095};

inline std::int32_t Gain(int volume, int attenuation) { return kGain[static_cast<std::size_t>(std::max(0, volume - attenuation))]; }

// The sample at a 20.9 position. `data` and `base` place the samples:
// 8-bit data at data[address - base]; 16-bit data inside one 128 K-word
// half of a bank, where the chip's word addressing is linear, at
// data[2 * (address - base)]. The two neighbours come in one 32-bit read
// (the bytes after them must exist), which the vectoriser turns into one
// gather.
template <bool kWords>
inline std::int32_t Interpolate(const std::uint8_t* data, std::uint32_t base, std::uint32_t position) {
    const std::uint32_t a = (position >> 9) - base;
    const auto fraction = static_cast<std::int32_t>(position & 0x1FF);
    std::uint32_t pair = 0;
    std::memcpy(&pair, data + (kWords ? 2 * a : a), sizeof pair);
    if constexpr (std::endian::native == std::endian::big) pair = __builtin_bswap32(pair);
    std::int32_t s0 = 0;
    std::int32_t s1 = 0;
    if constexpr (kWords) {
        s0 = static_cast<std::int32_t>(pair << 16) >> 16;
        s1 = static_cast<std::int32_t>(pair) >> 16;
    } else {
        s0 = static_cast<std::int32_t>(pair << 24) >> 16;
        s1 = static_cast<std::int32_t>(pair << 16) >> 24 << 8;
    }
    return s0 + (((s1 - s0) * fraction) >> 9);
}

// A voice's stretch of quiet frames: where its samples are, its position
// and step, its volume (and the ramp's change per frame), its pan.
struct Stretch {
    const std::uint8_t* data;
    std::uint32_t base;
    std::uint32_t position;
    std::uint32_t step;
    int volume;
    int slope;
    int attenuation_left;
    int attenuation_right;
    std::uint32_t readable = 0;  // bytes that may be read from data on
};

// GCC on x86-64 builds the hot loop for AVX2 as well and takes that one
// where the host has it; clang does not clone templates.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define GF1_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define GF1_AVX2_CLONE
#endif

// The hot loop of the card. The stretch comes in as plain arguments: only
// restrict-qualified parameters tell the compiler that the sample reads
// and the sums never overlap.
template <bool kWords, bool kBackward, bool kRamp>
GF1_AVX2_CLONE void MixStretchLoop(
    const std::uint8_t* __restrict data, std::uint32_t base, std::uint32_t start, std::uint32_t step, int volume, int slope,
    int attenuation_left, int attenuation_right, std::int32_t* __restrict left, std::int32_t* __restrict right, std::uint32_t frames) {
    std::int32_t gain_left = Gain(volume, attenuation_left);
    std::int32_t gain_right = Gain(volume, attenuation_right);
    for (std::uint32_t k = 0; k < frames; ++k) {
        const std::uint32_t position = kBackward ? start - k * step : start + k * step;
        if constexpr (kRamp) {
            const int now = volume + slope * static_cast<int>(k);
            gain_left = Gain(now, attenuation_left);
            gain_right = Gain(now, attenuation_right);
        }
        const std::int32_t sample = Interpolate<kWords>(data, base, position);
        left[k] += (sample * gain_left) >> 16;
        right[k] += (sample * gain_right) >> 16;
    }
}

template <bool kWords, bool kBackward, bool kRamp>
void MixStretch(const Stretch& s, std::int32_t* left, std::int32_t* right, std::uint32_t frames) {
    MixStretchLoop<kWords, kBackward, kRamp>(s.data, s.base, s.position, s.step, s.volume, s.slope, s.attenuation_left,
                                            s.attenuation_right, left, right, frames);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// 8-bit samples forward at a steady volume, eight frames at a time: while
// each four of them read within sixteen bytes in a row (a step below about
// 4.3 samples a frame: nearly every note), two 16-byte loads and a byte
// shuffle fetch all sixteen neighbours, where the plain loop reads them one
// by one. The arithmetic is Interpolate's, so the sums are the same.
// Returns the frames mixed, from the first on; the rest is the plain loop's.
__attribute__((target("avx2"))) std::uint32_t MixBytesByWindow(const Stretch& s, std::int32_t* left, std::int32_t* right,
                                                              std::uint32_t frames) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i position = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(s.position)),
                                        _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int>(s.step))));
    const __m256i advance = _mm256_set1_epi32(static_cast<int>(s.step * 8));
    const __m256i base = _mm256_set1_epi32(static_cast<int>(s.base));
    const __m256i fraction_mask = _mm256_set1_epi32(0x1FF);
    const __m256i last_offset = _mm256_set1_epi32(14);
    const __m256i halves = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
    // Shuffle control per frame at byte offset o in its half's window:
    // zero, byte o, zero, byte o + 1, so the lane holds both samples
    // already shifted up by 8 bits.
    const __m256i pick_base = _mm256_set1_epi32(0x01800080);
    const __m256i gain_left = _mm256_set1_epi32(Gain(s.volume, s.attenuation_left));
    const __m256i gain_right = _mm256_set1_epi32(Gain(s.volume, s.attenuation_right));
    std::uint32_t k = 0;
    for (; k + 8 <= frames; k += 8) {
        const __m256i address = _mm256_sub_epi32(_mm256_srli_epi32(position, 9), base);
        const auto first = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(address));
        const auto second = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(address, 1)));
        if (static_cast<std::uint64_t>(first) + 16 > s.readable || static_cast<std::uint64_t>(second) + 16 > s.readable) break;
        const __m256i offset = _mm256_sub_epi32(address, _mm256_permutevar8x32_epi32(address, halves));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(offset, last_offset), last_offset)) != -1) break;
        __m128i low;
        __m128i high;
        std::memcpy(&low, s.data + first, sizeof low);
        std::memcpy(&high, s.data + second, sizeof high);
        const __m256i window = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        const __m256i pick = _mm256_add_epi32(_mm256_or_si256(_mm256_slli_epi32(offset, 8), _mm256_slli_epi32(offset, 24)), pick_base);
        const __m256i pair = _mm256_shuffle_epi8(window, pick);
        const __m256i s0 = _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
        const __m256i s1 = _mm256_srai_epi32(pair, 16);
        const __m256i fraction = _mm256_and_si256(position, fraction_mask);
        const __m256i sample = _mm256_add_epi32(s0, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(s1, s0), fraction), 9));
        __m256i l;
        __m256i r;
        std::memcpy(&l, left + k, sizeof l);
        std::memcpy(&r, right + k, sizeof r);
        l = _mm256_add_epi32(l, _mm256_srai_epi32(_mm256_mullo_epi32(sample, gain_left), 16));
        r = _mm256_add_epi32(r, _mm256_srai_epi32(_mm256_mullo_epi32(sample, gain_right), 16));
        std::memcpy(left + k, &l, sizeof l);
        std::memcpy(right + k, &r, sizeof r);
        position = _mm256_add_epi32(position, advance);
    }
    return k;
}

// Asked once at start-up (the detection must run first when asked from a
// static initialiser).
const bool kByteWindow = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

template <>
void MixStretch<false, false, false>(const Stretch& s, std::int32_t* left, std::int32_t* right, std::uint32_t frames) {
    const std::uint32_t done = kByteWindow ? MixBytesByWindow(s, left, right, frames) : 0;
    if (done == frames) return;
    MixStretchLoop<false, false, false>(s.data, s.base, s.position + done * s.step, s.step, s.volume, s.slope, s.attenuation_left,
                                        s.attenuation_right, left + done, right + done, frames - done);
}
#endif

// The sums, clamped to 16 bits, as interleaved stereo frames.
GF1_AVX2_CLONE void ClampToFrames(const std::int32_t* __restrict left, const std::int32_t* __restrict right, std::int32_t add_left,
                                  std::int32_t add_right, std::int16_t* __restrict out, std::uint32_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
        out[2 * f] = static_cast<std::int16_t>(std::clamp(left[f] + add_left, -32768, 32767));
        out[2 * f + 1] = static_cast<std::int16_t>(std::clamp(right[f] + add_right, -32768, 32767));
    }
}

using StretchMixer = void (*)(const Stretch&, std::int32_t*, std::int32_t*, std::uint32_t);

// Indexed by 16-bit data * 4 + decreasing * 2 + ramping.
constexpr StretchMixer kStretchMixers[8] = {
    MixStretch<false, false, false>, MixStretch<false, false, true>, MixStretch<false, true, false>, MixStretch<false, true, true>,
    MixStretch<true, false, false>,  MixStretch<true, false, true>,  MixStretch<true, true, false>,  MixStretch<true, true, true>,
};

// Stretches shorter than this are mixed frame by frame.
constexpr std::uint32_t kShortStretch = 4;

}  // namespace

struct Gf1Voices::Mix {
    std::int32_t* left;
    std::int32_t* right;
    std::uint32_t frames;
    // What voices that hold one value through the whole render add to
    // every frame.
    std::int32_t constant_left = 0;
    std::int32_t constant_right = 0;
};

Gf1Voices::Gf1Voices(std::vector<std::uint8_t>& dram) : dram_(dram) {}

std::int32_t Gf1Voices::SampleAt(const Gf1Voice& v) const {
    const std::uint32_t address = v.position >> 9;
    const std::int32_t fraction = static_cast<std::int32_t>(v.position & 0x1FF);
    std::int32_t s0 = 0;
    std::int32_t s1 = 0;
    if (v.control & 0x04) {
        auto word = [this](std::uint32_t a) {
            a &= 0xFFFFF;
            const std::uint32_t byte = (a & 0xC0000) | ((a & 0x1FFFF) << 1);
            return static_cast<std::int32_t>(static_cast<std::int16_t>(DramAt(byte) | (DramAt(byte + 1) << 8)));
        };
        s0 = word(address);
        s1 = word(address + 1);
    } else {
        s0 = static_cast<std::int8_t>(DramAt(address)) * 256;
        s1 = static_cast<std::int8_t>(DramAt((address + 1) & 0xFFFFF)) * 256;
    }
    return s0 + (((s1 - s0) * fraction) >> 9);
}

void Gf1Voices::MixFrame(const Gf1Voice& v, Mix& mix, std::uint32_t frame) const {
    const std::int32_t s = SampleAt(v);
    mix.left[frame] += (s * Gain(v.volume, kPanAttenuation[v.pan])) >> 16;
    mix.right[frame] += (s * Gain(v.volume, kPanAttenuation[15 - v.pan])) >> 16;
}

void Gf1Voices::MixQuiet(const Gf1Voice& v, Mix& mix, std::uint32_t from, std::uint32_t frames) const {
    const bool running = v.Running();
    const std::uint32_t step = running ? v.frequency >> 1 : 0;
    const bool backward = running && (v.control & 0x40);
    const int slope = RampSlope(v);
    std::int32_t* left = mix.left + from;
    std::int32_t* right = mix.right + from;
    if (step == 0 && slope == 0) {
        // One value throughout.
        const std::int32_t s = SampleAt(v);
        const std::int32_t l = (s * Gain(v.volume, kPanAttenuation[v.pan])) >> 16;
        const std::int32_t r = (s * Gain(v.volume, kPanAttenuation[15 - v.pan])) >> 16;
        if (frames == mix.frames) {
            mix.constant_left += l;
            mix.constant_right += r;
            return;
        }
        for (std::uint32_t k = 0; k < frames; ++k) {
            left[k] += l;
            right[k] += r;
        }
        return;
    }
    // The positions read: quiet frames never pass a boundary, so they
    // neither wrap nor clamp.
    const std::uint32_t span = step * (frames - 1);
    const std::uint32_t lowest = (backward ? v.position - span : v.position) >> 9;
    const std::uint32_t highest = ((backward ? v.position : v.position + span) >> 9) + 1;
    const bool words = (v.control & 0x04) != 0;
    Stretch s{dram_.data(), 0, v.position, step, v.volume, slope, kPanAttenuation[v.pan], kPanAttenuation[15 - v.pan],
              static_cast<std::uint32_t>(dram_.size())};
    bool inside = false;
    if (words) {
        // Inside one half-bank the byte address is bank + 2 * (word - half);
        // the 32-bit read of the last word pair ends at its last byte.
        const std::uint32_t half = lowest & 0xE0000;
        const std::uint32_t bank_byte = lowest & 0xC0000;
        inside = (highest & 0xE0000) == half && bank_byte + 2 * (highest - half) + 1 < dram_.size();
        s.data += bank_byte;
        s.base = half;
        s.readable -= bank_byte;
    } else {
        inside = highest + 2 < dram_.size();
    }
    if (!inside) {
        // Near the end of the card's memory: frame by frame, reading through
        // the bounds check.
        Gf1Voice at = v;
        for (std::uint32_t k = 0; k < frames; ++k) {
            at.position = backward ? v.position - k * step : v.position + k * step;
            at.volume = static_cast<std::uint16_t>(v.volume + slope * static_cast<int>(k));
            MixFrame(at, mix, from + k);
        }
        return;
    }
    kStretchMixers[(words ? 4 : 0) + (backward ? 2 : 0) + (slope != 0 ? 1 : 0)](s, left, right, frames);
}

bool Gf1Voices::RenderVoice(int index, Mix* mix, std::uint32_t frames) {
    Gf1Voice& v = voices_[index];
    bool irq = false;
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t quiet = QuietFrames(v, frames - done);
        if (quiet != 0) {
            if (mix && quiet < kShortStretch) {
                // A few frames (the card is read or written between frames
                // all through an interrupt handler): frame by frame is cheaper.
                for (std::uint32_t k = 0; k < quiet; ++k) {
                    MixFrame(v, *mix, done + k);
                    SkipQuietFrames(v, 1);
                }
            } else if (mix) {
                MixQuiet(v, *mix, done, quiet);
                SkipQuietFrames(v, quiet);
            } else {
                SkipQuietFrames(v, quiet);
            }
            done += quiet;
            if (done == frames) break;
        }
        if (mix) MixFrame(v, *mix, done);
        irq = ClockVoice(v) || irq;
        // Only a voice with an IRQ enabled has a prediction to make again;
        // no event enables one.
        if ((v.control & 0x20) || (v.volumeControl & 0x20)) event_voices_ |= 1u << index;
        ++done;
    }
    return irq;
}

bool Gf1Voices::Render(int active, std::int16_t* out, std::uint32_t frames, bool mute) {
    if (mute) {
        std::fill(out, out + 2 * static_cast<std::size_t>(frames), std::int16_t{0});
        return Advance(active, frames);
    }
    if (frames == 1) return RenderOneFrame(active, out);
    left_.assign(frames, 0);
    right_.assign(frames, 0);
    Mix mix{left_.data(), right_.data(), frames};
    bool irq = false;
    for (int i = 0; i < active; ++i) irq = RenderVoice(i, &mix, frames) || irq;
    ClampToFrames(left_.data(), right_.data(), mix.constant_left, mix.constant_right, out, frames);
    return irq;
}

bool Gf1Voices::RenderOneFrame(int active, std::int16_t* out) {
    // The frame clock itself, voice after voice: what a render between two
    // port accesses of an interrupt handler mostly is.
    std::int32_t left = 0;
    std::int32_t right = 0;
    bool irq = false;
    for (int i = 0; i < active; ++i) {
        Gf1Voice& v = voices_[i];
        const std::int32_t s = SampleAt(v);
        left += (s * Gain(v.volume, kPanAttenuation[v.pan])) >> 16;
        right += (s * Gain(v.volume, kPanAttenuation[15 - v.pan])) >> 16;
        if (QuietFrames(v, 1) == 1) {
            SkipQuietFrames(v, 1);
            continue;
        }
        irq = ClockVoice(v) || irq;
        if ((v.control & 0x20) || (v.volumeControl & 0x20)) event_voices_ |= 1u << i;
    }
    out[0] = static_cast<std::int16_t>(std::clamp(left, -32768, 32767));
    out[1] = static_cast<std::int16_t>(std::clamp(right, -32768, 32767));
    return irq;
}

bool Gf1Voices::Advance(int active, std::uint32_t frames) {
    bool irq = false;
    for (int i = 0; i < active; ++i) irq = RenderVoice(i, nullptr, frames) || irq;
    return irq;
}

}  // namespace pc
