#pragma once
// The software mixer of the Sound Blaster driver: one voice per channel,
// sample bytes read straight from the module image, scaled through a
// volume table, summed in a 16-bit accumulator (rest value 1024) and turned
// into unsigned 8-bit output through a table built from the amplification.
// Output is mono: panning has no effect. Everything here runs inside the
// SB interrupt handler, except MixInitTables and the resets of SbStart/SbStop.
#include <cstdint>

#include "music/music.h"

struct MixVoice {
    const std::uint8_t* position;   // the byte the next output sample reads
    const std::uint8_t* endLimit;   // loop: start + loop end (the first byte after it); one-shot: start + length - 1
    std::uint32_t loopLength;       // loop end - loop begin; 0 for a one-shot
    std::uint32_t stepFraction;     // 16.16: fraction of the step in the upper 16 bits
    std::uint32_t stepInteger;      // whole source bytes per output sample
    std::uint32_t positionFraction; // fraction of the position in the upper 16 bits
    std::uint32_t inverseStep;      // output samples per source byte, 16.16
    std::uint32_t volumeRow;        // effective volume 0..64 times 256
    std::uint8_t sounding;
};

inline constexpr std::uint32_t kMixVolumeRows = 65;
inline constexpr std::uint32_t kMixVolumeTableSize = kMixVolumeRows * 256;  // 16,640 bytes
inline constexpr std::uint32_t kMixOutputTableSize = 2048;
inline constexpr std::int16_t kMixRestValue = 1024;

// A looping voice at or past its loop end goes back by whole loop lengths:
// the same as stepping back one loop at a time, so it lands inside the loop.
inline void MixFoldIntoLoop(MixVoice& voice) {
    if (voice.position < voice.endLimit) return;
    const auto excess = static_cast<std::uint32_t>(voice.position - voice.endLimit);
    voice.position -= (excess / voice.loopLength + 1) * voice.loopLength;
}

// --- mixer state ---
extern MixVoice MixVoices[kChannelCount];
extern const std::int8_t* MixVolumeTable;  // 256-aligned; row v at v * 256
extern std::uint8_t* MixOutputTable;      // 2048 entries, indexed by accumulator value
extern std::int16_t* MixAccumulator;      // one word per play-buffer byte
extern std::uint32_t MixTickLength;       // output samples per sequencer tick
extern std::uint32_t MixTickCountdown;    // output samples left before the next tick
extern std::uint8_t MixChannelCount;      // voices mixed, taken from the module once per buffer

// Takes a filler to the next multiple of 256 (1..256 bytes), the volume
// table and the output table (silence) from the high pool, adding every byte
// to `high_pool_total`. False, with nothing taken, when the pool is short.
bool MixInitTables(std::uint32_t& high_pool_total);
// Output table from the amplification in the low 7 bits of masterVolume.
void MixBuildOutputTable(const ModuleRecord* module);
// Output samples per tick from the mixing rate and the module's tempo.
void MixSetTickLength(const ModuleRecord* module);
// All 32 voices silent and zero.
void MixClearVoices();
// Carries what the last tick changed in the channels into the voices.
void MixUpdateVoices(ModuleRecord* module);
// Mixes `count` samples (1 .. play-buffer length) of the first
// MixChannelCount voices into `out`.
void MixRender(std::uint32_t count, std::uint8_t* out);
// One whole play buffer, running the sequencer's ticks between renders.
void MixFillBuffer(ModuleRecord* module, std::uint8_t* buffer);
