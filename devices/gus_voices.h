#pragma once
// The UltraSound's voices: one GF1 voice per music channel (channel N on
// voice N), programmed from the channels' updateFlags. A note is never cut
// off: a sounding voice first ramps down to silence with the ramp-end
// interrupt on, and only that interrupt stops, reprograms and ramps it up
// again (GusTriggerVoice). A sample without loop ends 128 bytes early; the
// wave-table interrupt there ramps the voice down over its last bytes, which
// it plays because its roll-over bit stays set, and no volume change may
// replace that ramp.
//
// Voice registers written:
//
//   reg        meaning
//   0x00       voice control: b0 stopped, b1 stop, b2 16-bit, b3 loop,
//              b5 wave-table IRQ at the end address. Used: 3 stop, 8 looping,
//              0x0C 16-bit looping, 0x20 without loop, 0x24 16-bit without
//              loop, 0 running on without IRQ
//   0x01       frequency control (GusFrequencyValue)
//   0x02/0x03  loop start, 0x04/0x05 end, 0x0A/0x0B current position:
//              high = (a >> 7) & 0x1FFF, low = (a & 0x7F) << 9
//   0x07/0x08  ramp start / end: upper 8 bits of a 12-bit volume
//   0x09       current volume, 12-bit in bits 15..4 (read as 0x89)
//   0x0C       pan 0..15
//   0x0D       volume control: b0 stopped, b1 stop, b2 roll-over, b5 IRQ at
//              the ramp's end, b6 down. Used: 3 stop, 0 or 4 plain, 0x20
//              with end IRQ, each with b6 for a ramp down; on a voice playing
//              a sample without loop every ramp has b2 (GusRollOver)
#include <cstdint>

#include "music/music.h"

// 12-bit GF1 volume of each scaled channel volume 0..64.
extern const std::uint16_t GusVolumeTable[65];

void GusUpdateVoices(ModuleRecord* module);
void GusTriggerVoice(std::uint8_t voice, ModuleRecord* module);
void GusRampVolume(std::uint16_t target, std::uint8_t control);
std::uint16_t GusVolumeValue(std::uint8_t volume, std::uint8_t global);
// The roll-over bit (0x04) every ramp on `voice` keeps: set while the voice
// plays a sample without loop.
std::uint8_t GusRollOver(std::uint8_t voice);
std::uint16_t GusFrequencyValue(std::uint32_t hz);
std::uint32_t GusAddress16(std::uint32_t address);
// Writes a DRAM address to a pair of voice address registers (0x02, 0x04 or 0x0A).
void GusWriteAddress(std::uint8_t high_register, std::uint32_t address);

// Where GusUploadSample stored a sample's card address: 32 bits at offset
// 0x2C of its instrument header (0 = not on the card).
std::uint32_t GusSampleAddress(const std::uint8_t* instrument_header);
