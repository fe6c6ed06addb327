// The GF1 as a whole: its parts put together, reset, and the interrupt
// line they share.
#include "pc/gf1.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {

constexpr std::uint8_t kStatusTimer1 = 0x04;
constexpr std::uint8_t kStatusTimer2 = 0x08;
constexpr std::uint8_t kStatusWave = 0x20;
constexpr std::uint8_t kStatusRamp = 0x40;
constexpr std::uint8_t kStatusDma = 0x80;

int IrqOnBus(int irq) { return irq == 2 ? 9 : irq; }

}  // namespace

// Card memory is settings.memory_kb clamped to 256..1024 and rounded down to a multiple of 256 KB,
// e.g. 300 gives 262144 bytes and 768 gives 786432.
Gf1::Gf1(Machine& machine, const GusSettings& settings)
    : machine_(machine),
      settings_(settings),
      dram_(static_cast<std::size_t>(std::clamp<std::uint32_t>(settings.memory_kb, 256, 1024) / 256 * 256) * 1024, 0),
      voices_(dram_),
      voice_event_(machine.scheduler, [this](VirtualTime due) {
          // Frames are rendered up to the event's time first, so the voice IRQs it brings are set
          // before the next event is planned.
          CatchUp(due);
          PlanVoiceEvent();
      }),
      timer1_(machine.scheduler, [this](VirtualTime due) { OnTimer1(due); }),
      timer2_(machine.scheduler, [this](VirtualTime due) { OnTimer2(due); }),
      dma_block_(machine.scheduler, [this](VirtualTime due) { OnDmaBlock(due); }) {
    mappings_.push_back(machine.ports.Map(settings.base_port, 0x10, this));
    mappings_.push_back(machine.ports.Map(static_cast<std::uint16_t>(settings.base_port + 0x100), 0x10, this));
    // Voice frames and DAC samples both count from construction time.
    frame_base_ = dac_base_ = machine.Now();
}

Gf1::~Gf1() = default;

void Gf1::Reset() {
    // Every voice's IRQ prediction must be made again after reset.
    stale_predictions_ = ~0u;
    for (int i = 0; i < Gf1Voices::kVoices; ++i) {
        Gf1Voice& v = voices_[i];
        // Sets the stop bits of each voice and its ramp and drops their pending IRQs, so a voice
        // in reset neither plays nor interrupts.
        v.control |= 0x03;
        v.volumeControl |= 0x03;
        v.wavePending = v.rampPending = false;
    }
    timer_control_ = 0;
    timer1_running_ = timer2_running_ = false;
    timer1_expired_ = timer2_expired_ = false;
    timer1_pending_ = timer2_pending_ = false;
    timer1_.Cancel();
    timer2_.Cancel();
    dma_control_ = 0;
    dma_pending_ = false;
    dma_block_.Cancel();
}

std::uint8_t Gf1::Status() const {
    std::uint8_t s = 0;
    if (timer1_pending_) s |= kStatusTimer1;
    if (timer2_pending_) s |= kStatusTimer2;
    if (dma_pending_) s |= kStatusDma;
    bool wave = false;
    bool ramp = false;
    for (int i = 0; i < Gf1Voices::kVoices; ++i) {
        wave |= voices_[i].wavePending;
        ramp |= voices_[i].rampPending;
    }
    if (wave) s |= kStatusWave;
    if (ramp) s |= kStatusRamp;
    return s;
}

// The line goes high when interrupts are enabled and any status bit is set. If the line is already
// high, a new source lowers it and raises it again, and without a new source it stays as it is.
void Gf1::UpdateIrq(bool new_source) {
    const bool enabled = (reset_ & 0x04) && (mix_control_ & 0x08);
    const bool level = enabled && Status() != 0;
    const int irq = IrqOnBus(settings_.gf1_irq & 15);
    if (level && (!irq_line_ || new_source)) {
        // Each new source gives a fresh edge.
        if (irq_line_) machine_.LowerIrq(irq);
        machine_.RaiseIrq(irq);
    } else if (!level && irq_line_) {
        machine_.LowerIrq(irq);
    }
    irq_line_ = level;
}

}  // namespace pc
