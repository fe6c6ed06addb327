#pragma once
// What one GF1 voice does in one output frame, and the stretches of frames
// in which it does nothing but move on: the voice engine renders such a
// stretch in one pass and takes the frames with an event (a loop or end
// address reached, a ramp step or a ramp's end) one at a time.
#include <cstdint>

#include "pc/gf1_voice.h"

namespace pc {

// Frames between steps of a ramp of rate register `rate`: 1, 8, 64 or 512.
inline std::uint32_t RampPeriod(std::uint8_t rate) { return 1u << (3 * (rate >> 6)); }

// One step of the volume ramp; true when it raised a new IRQ.
bool StepRamp(Gf1Voice& v);
// One step of the wave address; true when it raised a new IRQ.
bool StepWave(Gf1Voice& v);
// Sets the ramp's end: stopped, IRQ pending when enabled.
void FinishRamp(Gf1Voice& v);

// The volume change of each frame while a ramp steps every frame without
// reaching its end; 0 when the volume stays put between events.
int RampSlope(const Gf1Voice& v);
// How many of the next frames (at most `limit`) clock the voice without an
// event: the position moves by its step without reaching a boundary and the
// ramp neither steps (ranges 1..3) nor reaches its end (range 0).
std::uint32_t QuietFrames(const Gf1Voice& v, std::uint32_t limit);
// Clocks the voice through `frames` quiet frames at once.
void SkipQuietFrames(Gf1Voice& v, std::uint32_t frames);

}  // namespace pc
