#pragma once
// The Gravis UltraSound: the GF1 synthesiser, its DRAM, timers, interrupts
// and DMA upload, at the base port B given in ULTRASND (2X0).
//
// Ports (the card decodes B+0x0..0xF and B+0x100..0x10F):
//
//   port     dir  use
//   B+0x000  W    mix control: b0 line in off, b1 line out off, b2 mic on,
//                 b3 IRQ/DMA latches enabled (no IRQ reaches the bus
//                 without it), b6 selects the latch of the next B+0xB write
//   B+0x006  R    IRQ status: b2 timer 1, b3 timer 2, b5 wave-table IRQ
//                 (any voice), b6 volume-ramp IRQ (any voice), b7 DMA
//                 terminal count. Reading clears nothing.
//   B+0x008  W    AdLib-compatible index (4 = timer control)
//            R    timer flags: b7 any, b6 timer 1 expired, b5 timer 2
//   B+0x009  W    timer control at index 4: b0 start timer 1, b1 start
//                 timer 2, b5 mask timer 2, b6 mask timer 1, b7 clear flags
//   B+0x00B  W    IRQ/DMA latch (routing is fixed here; accepted, unused)
//   B+0x102  RW   voice select 0..31
//   B+0x103  RW   register select
//   B+0x104  RW   data low byte; a 16-bit access writes or reads a whole
//                 16-bit register
//   B+0x105  RW   data high byte; 8-bit registers are read and written here
//   B+0x107  RW   DRAM byte at the address in registers 0x43/0x44
//
// Global registers (voice registers 0x00..0x0D: see pc/gf1_voice.h):
//
//   reg   width  meaning
//   0x0E  8      active voices: bits 5..0 = voices - 1 (14..32; reads b7..6 set).
//                Output rate = 617400 / voices, truncated (44100 Hz at 14,
//                19293 Hz at 32): each voice takes one 1.6 us slot.
//   0x41  8      DMA control: b0 start, b1 direction (1 = DRAM to host, not
//                modelled), b2 16-bit PC channel, b3..4 rate, b5 IRQ at
//                terminal count, b6 16-bit data, b7 invert the top bit of
//                each sample on its way in. Read: b6 = terminal-count IRQ
//                pending, and the read acknowledges it.
//   0x42  16     DMA start address: DRAM address >> 4 (in the 16-bit
//                translated form when b2 is set)
//   0x43  16     DRAM peek/poke address bits 15..0
//   0x44  8      DRAM peek/poke address bits 19..16
//   0x45  8      timer control: b2 timer 1 IRQ enable, b3 timer 2 IRQ
//                enable; clearing a bit clears that timer's pending IRQ.
//                Setting b2 again starts the next timer-1 period from the
//                count then in 0x46, measured from the last period's end.
//   0x46  8      timer 1 count c: a period of (256 - c) x 80 us
//   0x47  8      timer 2 count c: a period of (256 - c) x 320 us
//   0x49  8      sampling control (recording is not modelled; read acks)
//   0x4C  8      reset: b0 = 0 holds the GF1 in reset (voices stopped, IRQs
//                cleared, timers and DMA stopped), b1 DAC on, b2 master IRQ
//                enable
//   0x8F  8 (R)  voice IRQ source: b4..0 voice, b5 = 1, b6 = 0 ramp IRQ
//                pending, b7 = 0 wave IRQ pending; the read acknowledges
//                both of that voice. Nothing pending reads 0xE0.
//
// Output: the voices are mixed at the output rate above; the DAC plays at
// 44.1 kHz, holding each mixed frame until the next (16-bit stereo to the
// machine's audio sink). A card whose DAC has never been switched on
// (0x4C b1) sends nothing, so a run that plays through another card hears
// only that one.
//
// The card's interrupt line gives an edge whenever a new source becomes
// pending, so a handler that misses one (the PICs are edge-triggered) is
// entered again.
#include <cstdint>
#include <vector>

#include "pc/card_settings.h"
#include "pc/clock_edges.h"
#include "pc/gf1_voice.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"

namespace pc {

class Machine;

class Gf1 : public PortDevice {
public:
    // The DAC runs at 44.1 kHz whatever the voice count: each voice frame
    // is held until the next one (the card's output has the images of that).
    static constexpr int kDacRate = 44100;
    static constexpr VirtualTime kTimer1Unit = 80 * kMicrosecond;
    static constexpr VirtualTime kTimer2Unit = 320 * kMicrosecond;
    // DMA upload speed at the fastest rate setting, about 650 KB/s.
    static constexpr std::uint32_t kDmaBytesPerBlock = 512;
    static constexpr VirtualTime kDmaBlockTime = 788 * kMicrosecond;

    Gf1(Machine& machine, const GusSettings& settings);
    ~Gf1() override;

    void CatchUp(VirtualTime now) override;
    void BeforeAccess(std::uint16_t port, Access access, VirtualTime now) override;
    std::uint8_t Read8(std::uint16_t port) override;
    void Write8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t Read16(std::uint16_t port) override;
    void Write16(std::uint16_t port, std::uint16_t value) override;

    // What a test or a capture may look at.
    int ActiveVoices() const { return active_voices_; }
    int OutputRate() const { return OutputRateFor(active_voices_); }
    const std::vector<std::uint8_t>& Dram() const { return dram_; }
    const Gf1Voice& Voice(int v) const { return voices_[v & 31]; }
    static int OutputRateFor(int voices) { return 617400 / voices; }
    // Time of edge n of a clock of `rate` Hz that had edge 0 at time 0.
    static VirtualTime EdgeTime(std::int64_t n, int rate);

private:
    bool IsWordRegister(std::uint8_t reg) const;
    void WriteRegister(std::uint8_t reg, std::uint16_t value);
    std::uint16_t ReadRegister(std::uint8_t reg, bool acknowledge);
    std::uint8_t ReadVoiceIrqSource();
    void WriteTimerControl(std::uint8_t value);
    void WriteAdlibData(std::uint8_t value);
    void Reset();
    void SetActiveVoices(int voices);

    void RenderTo(VirtualTime now);
    // Puts the DAC samples due by dac_due that play frames before
    // chunk_end into dac_ (frames_ holds the chunk); returns their count.
    std::size_t HoldForDac(std::int64_t chunk_end, std::int64_t dac_due);
    VirtualTime FrameTime(std::int64_t frame) const;
    // Time of frame frames_done_, the next one to make.
    VirtualTime NextFrameTime();
    void PlanVoiceEvent();
    void OnTimer1(VirtualTime due);
    void OnTimer2(VirtualTime due);
    void OnDmaBlock(VirtualTime due);
    std::uint32_t DmaStartAddress() const;

    std::uint8_t Status() const;
    void UpdateIrq(bool new_source);

    Machine& machine_;
    GusSettings settings_;
    std::vector<PortBus::Mapping> mappings_;
    std::vector<std::uint8_t> dram_;
    Gf1Voices voices_;

    // register access
    std::uint8_t voice_select_ = 0;
    std::uint8_t register_select_ = 0;
    std::uint8_t data_low_ = 0;
    std::uint8_t mix_control_ = 0x0B;
    std::uint8_t reset_ = 0;
    std::uint8_t adlib_index_ = 0;
    std::uint32_t peek_address_ = 0;
    std::uint8_t sampling_control_ = 0;

    // output
    int active_voices_ = 14;
    VirtualTime frame_base_ = 0;  // time of voice frame 0 at the current rate
    std::int64_t frames_done_ = 0;
    std::int64_t next_frame_ = -1;  // the frame next_frame_time_ is the time of
    VirtualTime next_frame_time_ = 0;
    ClockEdges next_frame_edges_;  // at next_frame_, when it is not -1
    VirtualTime dac_base_ = 0;  // time of DAC sample 0
    std::int64_t dac_done_ = 0;
    std::vector<std::int16_t> frames_;
    std::vector<std::int16_t> dac_;
    std::int16_t last_frame_[2] = {0, 0};
    bool dac_used_ = false;  // the DAC has been on since power-on
    // The first frame made after the time of DAC sample placed_for_, walked
    // on from one hold to the next.
    ClockEdges frame_edges_;
    std::int64_t placed_for_ = 0;
    bool edges_placed_ = false;
    Timer voice_event_;
    // Frame of each voice's next IRQ as last predicted (kNoIrq: none), and
    // the voices whose prediction must be made again.
    static constexpr std::uint64_t kNoIrq = UINT64_MAX;
    std::uint64_t irq_frame_[Gf1Voices::kVoices] = {};
    std::uint32_t stale_predictions_ = ~0u;
    std::uint64_t planned_first_ = kNoIrq;  // the first of them, as last planned
    bool plan_known_ = false;
    std::int64_t event_frame_ = -1;  // the frame event_frame_time_ is the time of
    VirtualTime event_frame_time_ = 0;

    // timers
    std::uint8_t timer_control_ = 0;  // register 0x45
    std::uint8_t timer1_count_ = 0;
    std::uint8_t timer2_count_ = 0;
    bool timer1_running_ = false;
    bool timer2_running_ = false;
    bool timer1_masked_ = false;
    bool timer2_masked_ = false;
    bool timer1_expired_ = false;
    bool timer2_expired_ = false;
    bool timer1_pending_ = false;
    bool timer2_pending_ = false;
    VirtualTime timer1_period_start_ = 0;
    Timer timer1_;
    Timer timer2_;

    // DMA upload
    std::uint8_t dma_control_ = 0;
    std::uint16_t dma_address_ = 0;  // register 0x42
    std::uint32_t dma_next_ = 0;     // next DRAM byte of the running transfer
    bool dma_pending_ = false;
    Timer dma_block_;

    bool irq_line_ = false;
};

}  // namespace pc
