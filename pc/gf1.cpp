#include "pc/gf1.h"

#include <algorithm>
#include <bit>

#include "pc/clock_edges.h"
#include "pc/dma8237.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr std::uint8_t kStatusTimer1 = 0x04;
constexpr std::uint8_t kStatusTimer2 = 0x08;
constexpr std::uint8_t kStatusWave = 0x20;
constexpr std::uint8_t kStatusRamp = 0x40;
constexpr std::uint8_t kStatusDma = 0x80;

// Output is handed on in pieces of at most this many frames.
constexpr std::int64_t kMaxChunk = 2048;

int IrqOnBus(int irq) { return irq == 2 ? 9 : irq; }

}  // namespace

Gf1::Gf1(Machine& machine, const GusSettings& settings)
    : machine_(machine),
      settings_(settings),
      dram_(static_cast<std::size_t>(std::clamp<std::uint32_t>(settings.memory_kb, 256, 1024) / 256 * 256) * 1024, 0),
      voices_(dram_),
      voice_event_(machine.scheduler, [this](VirtualTime due) {
          CatchUp(due);
          PlanVoiceEvent();
      }),
      timer1_(machine.scheduler, [this](VirtualTime due) { OnTimer1(due); }),
      timer2_(machine.scheduler, [this](VirtualTime due) { OnTimer2(due); }),
      dma_block_(machine.scheduler, [this](VirtualTime due) { OnDmaBlock(due); }) {
    mappings_.push_back(machine.ports.Map(settings.base_port, 0x10, this));
    mappings_.push_back(machine.ports.Map(static_cast<std::uint16_t>(settings.base_port + 0x100), 0x10, this));
    frame_base_ = dac_base_ = machine.Now();
}

VirtualTime Gf1::NextFrameTime() {
    if (next_frame_ != frames_done_) {
        next_frame_ = frames_done_;
        next_frame_time_ = FrameTime(frames_done_);
    }
    return next_frame_time_;
}

Gf1::~Gf1() = default;

// --- output -------------------------------------------------------------

// The first instant at which a clock of `rate` has made `n` edges after
// its edge 0; ClocksAt of it is n again, so "frames due by t" and "time of
// frame n" agree exactly.
VirtualTime Gf1::EdgeTime(std::int64_t n, int rate) {
    VirtualTime t = TimeOfClock(n, rate);
    if (ClocksAt(t, rate) < n) ++t;
    return t;
}

VirtualTime Gf1::FrameTime(std::int64_t frame) const { return frame_base_ + EdgeTime(frame, OutputRate()); }

void Gf1::CatchUp(VirtualTime now) { RenderTo(now); }

void Gf1::RenderTo(VirtualTime now) {
    if (now < frame_base_) return;
    // A card whose DAC was never switched on is not in use (the program may
    // play through another card): it gives nothing to the audio output.
    // A card with output and no frame due has nothing to do: the cheap
    // answer to the many port accesses between two frames.
    AudioSink* sink = dac_used_ ? machine_.Audio() : nullptr;
    if (sink && now < NextFrameTime()) return;
    // Voice frames are due at frame_base_ + k / rate, DAC samples at
    // dac_base_ + n / 44100; each DAC sample holds the last voice frame
    // made by its time.
    const int rate = OutputRate();
    const std::int64_t due = ClocksAt(now - frame_base_, rate) + 1;
    const std::int64_t dac_due = ClocksAt(now - dac_base_, kDacRate) + 1;
    const bool running = (reset_ & 0x01) != 0;
    const bool mute = !running || (reset_ & 0x02) == 0;
    bool irq = false;
    while (frames_done_ < due) {
        const auto n = static_cast<std::uint32_t>(std::min(due - frames_done_, kMaxChunk));
        const std::int64_t chunk_end = frames_done_ + n;
        if (!sink) {
            if (running) irq = voices_.Advance(active_voices_, n) || irq;
            frames_done_ = chunk_end;
            continue;
        }
        frames_.resize(static_cast<std::size_t>(n) * 2);
        if (running) irq = voices_.Render(active_voices_, frames_.data(), n, mute) || irq;
        else std::fill(frames_.begin(), frames_.end(), std::int16_t{0});
        const std::size_t held = HoldForDac(chunk_end, dac_due);
        last_frame_[0] = frames_[frames_.size() - 2];
        last_frame_[1] = frames_[frames_.size() - 1];
        frames_done_ = chunk_end;
        if (held != 0) sink->Write(kDacRate, 2, dac_.data(), held);
    }
    if (!sink) dac_done_ = std::max(dac_done_, dac_due);
    if (irq) UpdateIrq(true);
}

std::size_t Gf1::HoldForDac(std::int64_t chunk_end, std::int64_t dac_due) {
    // DAC sample d plays the last frame made by its time: the largest k
    // with FrameTime(k) <= its time, or the frame held from the last chunk
    // when that is older than this chunk's first.
    if (dac_done_ >= dac_due) return 0;
    const int rate = OutputRate();
    const std::int64_t frames_start = frames_done_;
    if (dac_.size() < 8 * kMaxChunk) dac_.resize(8 * kMaxChunk);
    std::int16_t* out = dac_.data();
    std::int64_t room = static_cast<std::int64_t>(dac_.size() / 2);
    const std::int16_t* frames = frames_.data();
    std::int64_t d = dac_done_;
    std::int64_t held = 0;
    auto hold = [&](std::int64_t k) {
        if (held == room) {
            dac_.resize(dac_.size() * 2);
            out = dac_.data();
            room *= 2;
        }
        const std::int16_t* frame = k >= frames_start ? frames + (k - frames_start) * 2 : last_frame_;
        out[2 * held] = frame[0];
        out[2 * held + 1] = frame[1];
        ++held;
        ++d;
    };
    if (rate == kDacRate && frame_base_ == dac_base_) {
        // The two clocks are one: sample d plays frame d.
        while (d < dac_due && d < chunk_end) hold(d);
    } else {
        ClockEdges dac_edges;
        ClockEdges frame_edges;
        dac_edges.Start(d, kDacRate);
        const VirtualTime first = dac_base_ + dac_edges.Time();
        frame_edges.Start(first < frame_base_ ? 0 : ClocksAt(first - frame_base_, rate) + 1, rate);
        // Frame k is made by DAC time FrameTime(k) - dac_base_.
        const VirtualTime offset = frame_base_ - dac_base_;
        while (d < dac_due) {
            const VirtualTime t = dac_edges.Time();
            // Frames are never closer than DAC samples: mostly one step at most.
            frame_edges.Step(frame_edges.Time() + offset <= t ? 1 : 0);
            while (frame_edges.Time() + offset <= t) frame_edges.Next();
            const std::int64_t k = frame_edges.Index() - 1;
            if (k >= chunk_end) break;
            hold(k);
            dac_edges.Next();
        }
    }
    dac_done_ = d;
    return static_cast<std::size_t>(held);
}

void Gf1::SetActiveVoices(int voices) {
    voices = std::clamp(voices, 14, 32);
    if (voices == active_voices_) return;
    // Frames up to now are rendered at the old rate; the new rate counts from here.
    frame_base_ = FrameTime(frames_done_);
    frames_done_ = 0;
    next_frame_ = -1;
    event_frame_ = -1;
    stale_predictions_ = ~0u;
    active_voices_ = voices;
}

void Gf1::PlanVoiceEvent() {
    if (!(reset_ & 0x01)) {
        // Voices held in reset do not move while frames go by.
        stale_predictions_ = ~0u;
        voice_event_.Cancel();
        return;
    }
    // A voice's prediction holds, counted in frames, until it is written or
    // clocked through an event: between events it counts down one a frame.
    stale_predictions_ |= voices_.TakeEventVoices();
    for (std::uint32_t stale = stale_predictions_; stale != 0; stale &= stale - 1) {
        const int i = std::countr_zero(stale);
        const std::uint32_t f = voices_[i].FramesToNextIrq();
        irq_frame_[i] = f == 0 ? -1 : frames_done_ + f - 1;
    }
    stale_predictions_ = 0;
    std::int64_t first = -1;
    for (int i = 0; i < active_voices_; ++i) {
        if (irq_frame_[i] >= 0 && (first < 0 || irq_frame_[i] < first)) first = irq_frame_[i];
        // A prediction cut at its cap is no count-down: made again each time.
        if (irq_frame_[i] >= 0 && irq_frame_[i] - frames_done_ + 1 >= Gf1Voice::kMaxIrqFrames) stale_predictions_ |= 1u << i;
    }
    if (first < 0) {
        voice_event_.Cancel();
        return;
    }
    // The event happens while frame `first` is made; most plans find the
    // frame of the last one.
    if (first != event_frame_) {
        event_frame_ = first;
        event_frame_time_ = FrameTime(first);
    }
    voice_event_.Arm(std::max(machine_.Now(), event_frame_time_));
}

// --- ports ----------------------------------------------------------------

bool Gf1::IsWordRegister(std::uint8_t reg) const {
    const std::uint8_t r = reg & 0x7F;
    if (reg < 0x40 || (reg >= 0x80 && reg < 0x90)) return (r >= 0x01 && r <= 0x05) || (r >= 0x09 && r <= 0x0B);
    return reg == 0x42 || reg == 0x43;
}

std::uint8_t Gf1::Read8(std::uint16_t port) {
    const auto offset = static_cast<std::uint16_t>(port - settings_.base_port);
    switch (offset) {
    case 0x006: return Status();
    case 0x008:
        return static_cast<std::uint8_t>((timer1_expired_ ? 0x40 : 0) | (timer2_expired_ ? 0x20 : 0) |
                                         (timer1_expired_ || timer2_expired_ ? 0x80 : 0));
    case 0x102: return voice_select_;
    case 0x103: return register_select_;
    case 0x104: return IsWordRegister(register_select_) ? static_cast<std::uint8_t>(ReadRegister(register_select_, false)) : 0;
    case 0x105:
        if (IsWordRegister(register_select_)) return static_cast<std::uint8_t>(ReadRegister(register_select_, false) >> 8);
        return static_cast<std::uint8_t>(ReadRegister(register_select_, true));
    case 0x107: return peek_address_ < dram_.size() ? dram_[peek_address_] : std::uint8_t{0};
    default: return PortBus::kOpenBus;
    }
}

std::uint16_t Gf1::Read16(std::uint16_t port) {
    if (port == settings_.base_port + 0x104 && IsWordRegister(register_select_)) return ReadRegister(register_select_, false);
    return PortDevice::Read16(port);
}

void Gf1::Write8(std::uint16_t port, std::uint8_t value) {
    const auto offset = static_cast<std::uint16_t>(port - settings_.base_port);
    switch (offset) {
    case 0x000:
        mix_control_ = value;
        UpdateIrq(false);
        break;
    case 0x008: adlib_index_ = value; break;
    case 0x009: WriteAdlibData(value); break;
    case 0x102: voice_select_ = static_cast<std::uint8_t>(value & 0x1F); break;
    case 0x103: register_select_ = value; break;
    case 0x104: data_low_ = value; break;
    case 0x105:
        if (IsWordRegister(register_select_)) WriteRegister(register_select_, static_cast<std::uint16_t>((value << 8) | data_low_));
        else WriteRegister(register_select_, value);
        break;
    case 0x107:
        if (peek_address_ < dram_.size()) dram_[peek_address_] = value;
        break;
    default: break;  // 2XB latches and the MIDI port: routing is fixed here
    }
}

void Gf1::Write16(std::uint16_t port, std::uint16_t value) {
    if (port == settings_.base_port + 0x104) {
        data_low_ = static_cast<std::uint8_t>(value);
        WriteRegister(register_select_, IsWordRegister(register_select_) ? value : static_cast<std::uint16_t>(value >> 8));
        return;
    }
    PortDevice::Write16(port, value);
}

// --- registers ----------------------------------------------------------

void Gf1::WriteRegister(std::uint8_t reg, std::uint16_t value) {
    const auto byte = static_cast<std::uint8_t>(value);
    if (reg < 0x0E) {
        Gf1Voice& v = voices_[voice_select_];
        const bool was_pending = v.rampPending;
        v.Write(reg, value);
        stale_predictions_ |= 1u << voice_select_;
        if (v.rampPending && !was_pending) UpdateIrq(true);  // a ramp already at its end
        PlanVoiceEvent();
        return;
    }
    switch (reg) {
    case 0x0E:
        SetActiveVoices((byte & 0x1F) + 1);
        PlanVoiceEvent();
        break;
    case 0x41:
        dma_control_ = byte;
        if (byte & 0x01) {
            dma_next_ = DmaStartAddress();
            dma_block_.Arm(machine_.Now() + kDmaBlockTime);
        } else {
            dma_block_.Cancel();
        }
        break;
    case 0x42: dma_address_ = value; break;
    case 0x43: peek_address_ = (peek_address_ & 0xF0000) | value; break;
    case 0x44: peek_address_ = (peek_address_ & 0x0FFFF) | (static_cast<std::uint32_t>(byte & 0x0F) << 16); break;
    case 0x45: WriteTimerControl(byte); break;
    case 0x46: timer1_count_ = byte; break;
    case 0x47: timer2_count_ = byte; break;
    case 0x49: sampling_control_ = byte; break;
    case 0x4C:
        reset_ = byte;
        if (byte & 0x02) dac_used_ = true;
        if (!(byte & 0x01)) Reset();
        UpdateIrq(false);
        PlanVoiceEvent();
        break;
    default: break;
    }
}

std::uint16_t Gf1::ReadRegister(std::uint8_t reg, bool acknowledge) {
    if (reg >= 0x80 && reg < 0x8E) return voices_[voice_select_].Read(static_cast<std::uint8_t>(reg & 0x7F));
    switch (reg) {
    case 0x8E: return static_cast<std::uint16_t>(0xC0 | (active_voices_ - 1));
    case 0x8F: return acknowledge ? ReadVoiceIrqSource() : 0xE0;
    case 0x41: {
        const auto v = static_cast<std::uint16_t>((dma_control_ & ~0x40) | (dma_pending_ ? 0x40 : 0));
        if (acknowledge && dma_pending_) {
            dma_pending_ = false;
            UpdateIrq(false);
        }
        return v;
    }
    case 0x42: return dma_address_;
    case 0x43: return static_cast<std::uint16_t>(peek_address_);
    case 0x44: return static_cast<std::uint16_t>(peek_address_ >> 16);
    case 0x45: return timer_control_;
    case 0x46: return timer1_count_;
    case 0x47: return timer2_count_;
    case 0x49: return sampling_control_;
    case 0x4C: return reset_;
    default: return 0;
    }
}

std::uint8_t Gf1::ReadVoiceIrqSource() {
    for (int i = 0; i < Gf1Voices::kVoices; ++i) {
        Gf1Voice& v = voices_[i];
        if (!v.wavePending && !v.rampPending) continue;
        const auto source = static_cast<std::uint8_t>(0x20 | i | (v.wavePending ? 0 : 0x80) | (v.rampPending ? 0 : 0x40));
        v.wavePending = v.rampPending = false;
        UpdateIrq(false);
        return source;
    }
    return 0xE0;
}

void Gf1::Reset() {
    stale_predictions_ = ~0u;
    for (int i = 0; i < Gf1Voices::kVoices; ++i) {
        Gf1Voice& v = voices_[i];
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

// --- timers ---------------------------------------------------------------

void Gf1::WriteTimerControl(std::uint8_t value) {
    const bool timer1_rearmed = !(timer_control_ & 0x04) && (value & 0x04);
    timer_control_ = value;
    if (!(value & 0x04)) timer1_pending_ = false;
    if (!(value & 0x08)) timer2_pending_ = false;
    // An acknowledge (b2 cleared, count reloaded, b2 set) starts the next
    // period from the new count, counted from the end of the last one.
    if (timer1_rearmed && timer1_running_) {
        const VirtualTime period = (256 - timer1_count_) * kTimer1Unit;
        timer1_.Arm(std::max(machine_.Now(), timer1_period_start_ + period));
    }
    UpdateIrq(false);
}

void Gf1::WriteAdlibData(std::uint8_t value) {
    if (adlib_index_ != 4) return;
    if (value & 0x80) {
        timer1_expired_ = timer2_expired_ = false;
        return;
    }
    timer1_masked_ = (value & 0x40) != 0;
    timer2_masked_ = (value & 0x20) != 0;
    const bool start1 = (value & 0x01) != 0;
    const bool start2 = (value & 0x02) != 0;
    if (start1 && !timer1_running_) {
        timer1_period_start_ = machine_.Now();
        timer1_.Arm(machine_.Now() + (256 - timer1_count_) * kTimer1Unit);
    } else if (!start1) {
        timer1_.Cancel();
    }
    if (start2 && !timer2_running_) timer2_.Arm(machine_.Now() + (256 - timer2_count_) * kTimer2Unit);
    else if (!start2) timer2_.Cancel();
    timer1_running_ = start1;
    timer2_running_ = start2;
}

void Gf1::OnTimer1(VirtualTime due) {
    CatchUp(due);
    timer1_period_start_ = due;
    timer1_.Arm(due + (256 - timer1_count_) * kTimer1Unit);
    if (timer1_masked_) return;
    timer1_expired_ = true;
    if (timer_control_ & 0x04) {
        timer1_pending_ = true;
        UpdateIrq(true);
    }
}

void Gf1::OnTimer2(VirtualTime due) {
    CatchUp(due);
    timer2_.Arm(due + (256 - timer2_count_) * kTimer2Unit);
    if (timer2_masked_) return;
    timer2_expired_ = true;
    if (timer_control_ & 0x08) {
        timer2_pending_ = true;
        UpdateIrq(true);
    }
}

// --- DMA upload -------------------------------------------------------------

std::uint32_t Gf1::DmaStartAddress() const {
    const std::uint32_t a = static_cast<std::uint32_t>(dma_address_) << 4;
    if (!(dma_control_ & 0x04)) return a;
    return (a & 0xC0000) | ((a & 0x1FFFF) << 1);  // 16-bit channel: translated form
}

void Gf1::OnDmaBlock(VirtualTime due) {
    CatchUp(due);
    if (!(dma_control_ & 0x01)) return;
    const int channel = settings_.play_dma & 7;
    // The card holds its request until the 8237 serves it.
    dma_block_.Arm(due + kDmaBlockTime);
    if (machine_.dma->Masked(channel)) return;
    std::uint8_t block[kDmaBytesPerBlock];
    const std::size_t n = machine_.dma->ReadFromMemory(channel, block, sizeof block);
    const bool invert = (dma_control_ & 0x80) != 0;
    const bool words = (dma_control_ & 0x40) != 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = block[i];
        // The top bit of each sample: every byte of 8-bit data, the high byte of 16-bit data.
        if (invert && (!words || (dma_next_ & 1))) b ^= 0x80;
        if (dma_next_ < dram_.size()) dram_[dma_next_] = b;
        dma_next_ = (dma_next_ + 1) & 0xFFFFF;
    }
    if (machine_.dma->TerminalCountReached(channel)) {
        dma_control_ &= static_cast<std::uint8_t>(~0x01);
        dma_block_.Cancel();
        if (dma_control_ & 0x20) {
            dma_pending_ = true;
            UpdateIrq(true);
        }
    }
}

// --- interrupts -------------------------------------------------------------

std::uint8_t Gf1::Status() const {
    std::uint8_t s = 0;
    if (timer1_pending_) s |= kStatusTimer1;
    if (timer2_pending_) s |= kStatusTimer2;
    if (dma_pending_) s |= kStatusDma;
    for (int i = 0; i < Gf1Voices::kVoices; ++i) {
        if (voices_[i].wavePending) s |= kStatusWave;
        if (voices_[i].rampPending) s |= kStatusRamp;
    }
    return s;
}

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
