#pragma once
// One GF1 voice: its registers and what it does in one output frame.
// The chip core knows nothing of time; pc::Gf1 clocks it once per frame at
// the card's output rate.
//
// Voice registers (select the voice at 3X2, the register at 3X3; write at
// index n, read at 0x80 + n; 16-bit registers through 3X4, 8-bit through 3X5):
//
//   reg   width  meaning
//   0x00  8      voice control: b0 stopped, b1 stop, b2 16-bit data, b3 loop,
//                b4 bidirectional loop, b5 wave-table IRQ at the boundary,
//                b6 decreasing addresses, b7 (read) wave IRQ pending
//   0x01  16     frequency control: step per frame = FC / 1024 samples
//                (bits 15..10 integer, 9..1 fraction, bit 0 unused)
//   0x02  16     loop start, high: bits 12..0 = A19..A7
//   0x03  16     loop start, low: bits 15..9 = A6..A0, 8..5 fraction
//   0x04  16     end, high (as 0x02)
//   0x05  16     end, low (as 0x03)
//   0x06  8      ramp rate: bits 5..0 increment I, bits 7..6 range R;
//                I is added once every 8^R frames
//   0x07  8      ramp start: upper 8 bits of a 12-bit volume
//   0x08  8      ramp end: upper 8 bits of a 12-bit volume
//   0x09  16     current volume: 12-bit logarithmic volume in bits 15..4
//   0x0A  16     current position, high (as 0x02)
//   0x0B  16     current position, low: bits 15..9 = A6..A0, 8..0 fraction
//   0x0C  8      pan: 0 full left .. 15 full right
//   0x0D  8      volume control: b0 stopped, b1 stop, b2 roll-over (a voice
//                without loop raises its IRQ at the end and plays on),
//                b3 loop, b4 bidirectional, b5 IRQ at the ramp's end,
//                b6 decreasing, b7 (read) ramp IRQ pending
//
// Addresses are kept as the chip keeps them: a 20-bit byte address with a
// 9-bit fraction (20.9 fixed point, 29 bits). With 16-bit data (control b2)
// the address is a word address inside a 256 KB bank:
// byte address = (A & 0xC0000) | ((A & 0x1FFFF) << 1).
//
// Volume: the 12-bit value is an exponent (bits 11..8) and a mantissa
// (bits 7..0): gain = (256 + m) * 2^e / 2^24, so every 256 steps are 6 dB
// and the mantissa is linear inside its octave. Pan is an attenuation
// subtracted from the log volume for each side (constant power, 16 steps,
// the far side muted at 0 and 15).
#include <cstdint>
#include <utility>
#include <vector>

namespace pc {

struct Gf1Voice {
    static constexpr std::uint32_t kPositionMask = (1u << 29) - 1;  // 20.9

    std::uint8_t control = 0x03;
    std::uint16_t frequency = 0x0400;
    std::uint32_t start = 0;     // 20.9
    std::uint32_t end = 0;       // 20.9
    std::uint32_t position = 0;  // 20.9
    std::uint8_t rampRate = 0;
    std::uint8_t rampStart = 0;
    std::uint8_t rampEnd = 0;
    std::uint16_t volume = 0;  // 12-bit
    std::uint8_t volumeControl = 0x03;
    std::uint8_t pan = 7;
    std::uint32_t rampFrames = 0;  // frames since the ramp's last step
    bool wavePending = false;
    bool rampPending = false;

    bool Running() const { return (control & 0x03) == 0; }
    bool Ramping() const { return (volumeControl & 0x03) == 0; }

    // Register access (the register number without the 0x80 read bit).
    void Write(std::uint8_t reg, std::uint16_t value);
    std::uint16_t Read(std::uint8_t reg) const;

    // A ramp whose volume is already at or past its end ends at once (and
    // raises its IRQ when enabled): a ramp-down of a silent voice must not
    // wait for anything.
    void EndRampIfDone();

    // Frames until this voice next raises an IRQ if nothing is written to
    // it meanwhile (never later than the event, at most kMaxIrqFrames;
    // 0 = none expected).
    static constexpr std::uint32_t kMaxIrqFrames = 1u << 24;
    std::uint32_t FramesToNextIrq() const;
};

// The GF1 voice engine: the voices and the DRAM they play from. Each voice
// is rendered in stretches between its events (a boundary reached, a ramp
// step or a ramp's end), the frames of an event one at a time; the output
// is the same as clocking every voice frame by frame.
class Gf1Voices {
public:
    static constexpr int kVoices = 32;

    explicit Gf1Voices(std::vector<std::uint8_t>& dram);

    Gf1Voice& operator[](int v) { return voices_[v]; }
    const Gf1Voice& operator[](int v) const { return voices_[v]; }

    // Renders `frames` stereo frames of `active` voices into `out`
    // (interleaved left/right), clocking the voices; `mute` renders
    // silence but still clocks them (DAC off). Returns true when any voice
    // raised an IRQ.
    bool Render(int active, std::int16_t* out, std::uint32_t frames, bool mute);
    // Clocks the voices without output (the card's output is discarded).
    bool Advance(int active, std::uint32_t frames);
    // The voices clocked through an event frame since the last call.
    std::uint32_t TakeEventVoices() { return std::exchange(event_voices_, 0u); }

private:
    struct Mix;
    // Clocks one voice through `frames` frames, mixing it when `mix` is given.
    bool RenderVoice(int index, Mix* mix, std::uint32_t frames);
    bool RenderOneFrame(int active, std::int16_t* out);
    void MixQuiet(const Gf1Voice& v, Mix& mix, std::uint32_t from, std::uint32_t frames) const;
    void MixFrame(const Gf1Voice& v, Mix& mix, std::uint32_t frame) const;
    std::int32_t SampleAt(const Gf1Voice& v) const;
    std::uint8_t DramAt(std::uint32_t address) const {
        return address < dram_.size() ? dram_[address] : std::uint8_t{0};
    }

    std::vector<std::uint8_t>& dram_;
    Gf1Voice voices_[kVoices];
    std::vector<std::int32_t> left_;
    std::vector<std::int32_t> right_;
    std::uint32_t event_voices_ = 0;
};

// Steps one voice by one frame: position and volume ramp. Returns true
// when it raised an IRQ.
bool ClockVoice(Gf1Voice& v);

}  // namespace pc
