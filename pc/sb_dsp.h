#pragma once
// The Sound Blaster DSP: 8-bit mono output by single-cycle DMA.
//
//   port      write                        read
//   base+0x6  reset: 1, then 0             -
//   base+0xA  -                            data byte (0xAA after a reset)
//   base+0xC  command or parameter byte    write status: bit 7 = 1 busy
//   base+0xE  -                            read status: bit 7 = 1 data waiting;
//                                          the read acknowledges the 8-bit IRQ
// The other ports of base..base+0xF read 0xFF and ignore writes (no mixer,
// no FM here). Unused status bits read as 1.
//
// Commands understood:
//   0xE1          answers the version: major, minor
//   0xD1 / 0xD3   speaker on / off (a reset turns it off)
//   0x40 tc       time constant: one sample every 256 - tc microseconds
//   0x14 lo hi    8-bit single-cycle DMA output of (hi:lo) + 1 bytes
//   0x48 lo hi    block size for the high-speed command (DSP 2.00 and later)
//   0x91          8-bit high-speed single-cycle output of the 0x48 size
//                 (DSP 2.01 and later); the DSP takes no byte until the block ends
// A DSP too old for a command ignores it, as the real one does: the bytes
// that follow are then read as commands of their own. Other commands are
// ignored the same way.
//
// The version follows the card type of the BLASTER T field: T1 1.05,
// T2 2.00 (no high-speed), T3 2.01, T4 and T5 3.02, T6 and above 4.05.
//
// Timing: the reset answers 0xAA 20 us after the 0 is written. A block
// pulls byte k through the 8237 at start + k sample periods and raises the
// IRQ one period after its last byte. If the DMA channel has nothing to
// give, the DSP waits (the block does not advance and the DAC holds).
//
// Output: from the first block on, the DAC is sampled at the time-constant
// rate and sent to the machine's audio sink as 16-bit signed mono. Between
// blocks and after the last one the DAC keeps the last byte it was given
// (the speaker-off state gives silence); a reset ends the output until the
// next block.
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/card_settings.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"

namespace pc {

class Machine;

class SbDsp : public PortDevice {
public:
    static constexpr VirtualTime kResetDelay = 20 * kMicrosecond;

    SbDsp(Machine& machine, const SbSettings& settings);
    ~SbDsp() override;
    void CatchUp(VirtualTime now) override;
    std::uint8_t Read8(std::uint16_t port) override;
    void Write8(std::uint16_t port, std::uint8_t value) override;

    // Version as major * 256 + minor, from the card type.
    static std::uint16_t VersionForType(std::uint8_t type);
    std::uint16_t Version() const { return version_; }

    // Inspection for tests and front ends.
    bool Playing() const { return block_active_; }
    bool HighSpeed() const { return block_active_ && high_speed_; }
    bool SpeakerOn() const { return speaker_on_; }
    std::uint8_t TimeConstant() const { return time_constant_; }
    std::uint32_t BlocksDone() const { return blocks_done_; }
    int RateHz() const { return static_cast<int>(1000000 / (256 - time_constant_)); }

private:
    void Reset();
    void FinishReset(VirtualTime due);
    void WriteCommandByte(std::uint8_t value);
    void RunCommand();
    void StartBlock(std::uint32_t length, bool high_speed);
    VirtualTime SamplePeriod() const { return static_cast<VirtualTime>(256 - time_constant_) * kMicrosecond; }
    VirtualTime TickTime(std::uint64_t n) const { return clock_epoch_ + static_cast<VirtualTime>(n) * clock_period_; }
    // Plays `ticks` DAC ticks: the first `got` take the next bytes, the rest
    // hold the last one; a speaker that is off plays silence.
    void EmitRun(const std::uint8_t* bytes, std::size_t got, std::uint64_t ticks);
    void FlushOutput();
    void ArmBlockEnd();
    void OnBlockEnd(VirtualTime due);
    std::uint8_t ReadStatus() const;

    Machine& machine_;
    SbSettings settings_;
    std::uint16_t version_;
    std::vector<PortBus::Mapping> mappings_;
    Timer reset_timer_;
    Timer block_timer_;

    // Command interface.
    bool reset_line_ = false;
    bool resetting_ = false;
    std::deque<std::uint8_t> answers_;
    std::uint8_t last_answer_ = 0xFF;
    std::uint8_t command_ = 0;
    int params_needed_ = 0;
    std::uint8_t params_[2] = {};
    int params_have_ = 0;

    // Playback state.
    bool speaker_on_ = false;
    std::uint8_t time_constant_ = 0;
    std::uint16_t high_speed_size_ = 0;  // what 0x48 stored, length - 1
    bool block_active_ = false;
    bool high_speed_ = false;
    std::uint32_t block_left_ = 0;  // bytes still to pull
    std::uint32_t blocks_done_ = 0;
    bool irq_raised_ = false;

    // The DAC's sample clock: tick n at clock_epoch_ + n * clock_period_.
    bool output_running_ = false;
    VirtualTime clock_epoch_ = 0;
    VirtualTime clock_period_ = 256 * kMicrosecond;
    std::uint64_t ticks_done_ = 0;
    int output_rate_hz_ = 0;
    std::uint8_t dac_ = 128;
    std::vector<std::int16_t> pending_;
    std::uint8_t run_bytes_[1024] = {};  // the DMA bytes of one run of ticks
};

}  // namespace pc
