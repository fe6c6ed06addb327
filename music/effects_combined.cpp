// K and L: a volume slide together with vibrato or tone portamento, each
// taking its own memory.
#include "music/effect_actions.h"
#include "music/effects.h"

namespace {

// A fine-slide parameter has acted at row start: between rows only the
// vibrato or the portamento runs (otherwise slideMemory 0xF3 would slide
// up 15 a tick after a fine slide down).
void SlideUnlessFine(ChannelRecord& ch) {
    if (!IsFineVolumeSlide(ch.slideMemory)) SlideVolumeOnce(ch);
}

}  // namespace

void RowVibratoVolumeSlide(ModuleRecord&, ChannelRecord& ch) {
    const std::uint8_t p = CellParam;
    StartVolumeSlide(ch, p);
    PrepareVibrato(ch, 0);
    ch.effect = kEffectK;
    ch.effectParam = p;
}

void TickVibratoVolumeSlide(ModuleRecord& m, ChannelRecord& ch) {
    SlideUnlessFine(ch);
    TickVibrato(m, ch);
}

void RowPortaVolumeSlide(ModuleRecord&, ChannelRecord& ch) {
    const std::uint8_t p = CellParam;
    StartVolumeSlide(ch, p);
    PrepareTonePorta(ch, 0);
    ch.effect = kEffectL;
    ch.effectParam = p;
}

void TickPortaVolumeSlide(ModuleRecord& m, ChannelRecord& ch) {
    SlideUnlessFine(ch);
    TickTonePorta(m, ch);
}
