// Notes to periods, periods to Hz, and the finish of the output period:
// glissando rounding and the Amiga limits.
#include "music/pitch.h"

#include "music/sequencer.h"

namespace {

constexpr std::uint32_t kAmigaHighest = 3424;  // outPeriod limits with bit 4 of songFlags
constexpr std::uint32_t kAmigaLowest = 452;
constexpr std::uint16_t kAmigaLimitsFlag = 16;
constexpr int kMaxGlissandoDoublings = 16;

std::uint32_t RoundToSemitone(std::uint32_t out_period, std::uint32_t c2_speed) {
    // v in octave-0 units; the product needs more than 32 bits for long
    // periods, and a very short period would give 0 and double for ever.
    std::uint64_t v = static_cast<std::uint64_t>(out_period) * c2_speed / kC2PeriodScale;
    if (v == 0) v = 1;
    int k = 0;
    std::size_t i = 0;
    for (;;) {
        while (i < PeriodTable.size() && PeriodTable[i] > v) ++i;
        if (i < PeriodTable.size() || k == kMaxGlissandoDoublings) break;
        v *= 2;
        ++k;
        i = 0;
    }
    if (i == PeriodTable.size()) i = PeriodTable.size() - 1;
    std::uint64_t entry = PeriodTable[i];
    if (i > 0) {
        const std::uint64_t before = PeriodTable[i - 1];
        if (before - v < v - entry) entry = before;  // before > v >= entry
    }
    const std::uint64_t period = (entry * kC2PeriodScale >> k) / c2_speed;
    return ClampPeriod(static_cast<std::int64_t>(period));
}

}  // namespace

std::uint32_t PeriodOfSemitone(std::uint32_t octave, std::uint32_t semitone, std::uint32_t c2_speed) {
    octave += semitone / 12;
    semitone %= 12;
    if (c2_speed == 0) c2_speed = kDefaultC2Speed;
    const std::uint64_t scaled = static_cast<std::uint64_t>(PeriodTable[semitone]) * kC2PeriodScale;
    const std::uint64_t period = (octave < 64 ? scaled >> octave : 0) / c2_speed;
    return ClampPeriod(static_cast<std::int64_t>(period));  // 0 becomes 1
}

std::uint32_t NoteToPeriod(std::uint8_t note, std::uint32_t c2_speed) {
    return PeriodOfSemitone(note >> 4, note & 15, c2_speed);
}

std::uint32_t PeriodToHz(std::uint32_t period) { return period == 0 ? 0 : kPeriodClock / period; }

void FinishOutputPeriod(ModuleRecord* module, ChannelRecord* channel) {
    ChannelRecord& ch = *channel;
    if ((ch.updateFlags & UpdPeriod) == 0) return;
    const std::uint32_t c2_speed = ch.c2Speed;
    if (ch.glissando == 1) ch.outPeriod = RoundToSemitone(ch.outPeriod, c2_speed != 0 ? c2_speed : kDefaultC2Speed);
    if (module->songFlags & kAmigaLimitsFlag) {
        if (ch.outPeriod > kAmigaHighest) ch.outPeriod = kAmigaHighest;
        if (ch.outPeriod < kAmigaLowest) ch.outPeriod = kAmigaLowest;
    }
}
