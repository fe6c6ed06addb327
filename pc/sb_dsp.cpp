/*
 * Models the DSP as a port device whose command bytes either run at once or first gather one or
 * two parameters. A block start anchors a sample clock at the current virtual time. CatchUp, run
 * by the bus before accesses and by the block timer, walks that clock up to the given time: it
 * pulls bytes through the 8237 channel, feeds the DAC and raises the IRQ when a block ends.
 * Samples collect in a batch that goes to the machine's audio sink at the rate in force when they
 * were played.
 */
#include "pc/sb_dsp.h"

#include "pc/dma8237.h"
#include "pc/machine.h"

namespace pc {

namespace {

enum Port : std::uint16_t {
    kReset = 0x6,
    kReadData = 0xA,
    kWrite = 0xC,
    kReadStatus = 0xE,
};

enum Command : std::uint8_t {
    kSetTimeConstant = 0x40,
    kSingleCycleOutput = 0x14,
    kSetBlockSize = 0x48,
    kHighSpeedOutput = 0x91,
    kSpeakerOn = 0xD1,
    kSpeakerOff = 0xD3,
    kVersion = 0xE1,
};

constexpr std::uint16_t kFirstBlockSizeVersion = 0x0200;
constexpr std::uint16_t kFirstHighSpeedVersion = 0x0201;
constexpr std::size_t kOutputBatch = 4096;

}  // namespace

std::uint16_t SbDsp::VersionForType(std::uint8_t type) {
    switch (type) {
    case 0:
    case 1: return 0x0105;
    case 2: return 0x0200;
    case 3: return 0x0201;
    case 4:
    case 5: return 0x0302;
    default: return 0x0405;
    }
}

SbDsp::SbDsp(Machine& machine, const SbSettings& settings)
    : machine_(machine),
      settings_(settings),
      version_(VersionForType(settings.type)),
      reset_timer_(machine.scheduler, [this](VirtualTime due) { FinishReset(due); }),
      block_timer_(machine.scheduler, [this](VirtualTime due) { OnBlockEnd(due); }) {
    // Claims ports base..base+0xF; the Mapping kept in mappings_ frees them when the DSP is
    // destroyed.
    mappings_.push_back(machine_.ports.Map(settings_.base_port, 16, this));
}

SbDsp::~SbDsp() = default;

// --- ports ----------------------------------------------------------------

std::uint8_t SbDsp::Read8(std::uint16_t port) {
    switch (static_cast<std::uint16_t>(port - settings_.base_port)) {
    case kReadData:
        // While resetting, or with nothing queued, the read repeats the last byte taken, which is
        // 0xFF before any.
        if (!resetting_ && !answers_.empty()) {
            last_answer_ = answers_.front();
            answers_.pop_front();
        }
        return last_answer_;
    case kWrite: {
        const bool busy = resetting_ || (block_active_ && high_speed_);
        return static_cast<std::uint8_t>(0x7F | (busy ? 0x80 : 0));
    }
    case kReadStatus:
        // Reading the read status acknowledges the 8-bit DMA interrupt.
        if (irq_raised_) {
            irq_raised_ = false;
            machine_.LowerIrq(settings_.irq);
        }
        return static_cast<std::uint8_t>(0x7F | (!resetting_ && !answers_.empty() ? 0x80 : 0));
    default: return PortBus::kOpenBus;
    }
}

void SbDsp::Write8(std::uint16_t port, std::uint8_t value) {
    switch (static_cast<std::uint16_t>(port - settings_.base_port)) {
    case kReset:
        // Writing 1 resets at once, and again on each further 1. Only the fall from 1 to 0 arms
        // the 20 us answer, so a 0 with no 1 before it does nothing.
        if (value & 1) {
            reset_line_ = true;
            Reset();
        } else if (reset_line_) {
            reset_line_ = false;
            reset_timer_.Arm(machine_.Now() + kResetDelay);
        }
        break;
    case kWrite:
        if (resetting_ || (block_active_ && high_speed_)) break;  // busy: the byte is lost
        WriteCommandByte(value);
        break;
    default: break;
    }
}

// --- reset and commands -----------------------------------------------------

void SbDsp::Reset() {
    // Samples already played go out at the old rate before the clock stops. The IRQ line is
    // dropped too, so no pending block end survives the reset.
    FlushOutput();
    resetting_ = true;
    reset_timer_.Cancel();
    block_timer_.Cancel();
    answers_.clear();
    params_needed_ = 0;
    params_have_ = 0;
    block_active_ = false;
    high_speed_ = false;
    block_left_ = 0;
    speaker_on_ = false;
    output_running_ = false;
    dac_ = 128;
    if (irq_raised_) {
        irq_raised_ = false;
        machine_.LowerIrq(settings_.irq);
    }
}

void SbDsp::FinishReset(VirtualTime) {
    resetting_ = false;
    answers_.clear();
    answers_.push_back(0xAA);
}

void SbDsp::WriteCommandByte(std::uint8_t value) {
    if (params_needed_ > 0) {
        params_[params_have_++] = value;
        if (params_have_ == params_needed_) {
            params_needed_ = 0;
            RunCommand();
        }
        return;
    }
    command_ = value;
    params_have_ = 0;
    switch (value) {
    case kSetTimeConstant: params_needed_ = 1; return;
    case kSingleCycleOutput: params_needed_ = 2; return;
    case kSetBlockSize:
        // A DSP older than 2.00 takes no parameters for 0x48, so the two bytes that follow are
        // read as commands.
        if (version_ >= kFirstBlockSizeVersion) params_needed_ = 2;
        return;
    default: RunCommand(); return;
    }
}

void SbDsp::RunCommand() {
    // Length from the two parameter bytes, low byte first, plus one: 0xFF, 0x03 gives 0x3FF + 1 =
    // 1024.
    const auto length_of_params = [this] { return static_cast<std::uint32_t>(params_[0] | (params_[1] << 8)) + 1; };
    switch (command_) {
    case kVersion:
        answers_.push_back(static_cast<std::uint8_t>(version_ >> 8));
        answers_.push_back(static_cast<std::uint8_t>(version_ & 0xFF));
        break;
    case kSpeakerOn: speaker_on_ = true; break;
    case kSpeakerOff: speaker_on_ = false; break;
    case kSetTimeConstant:
        FlushOutput();
        time_constant_ = params_[0];
        if (output_running_) {
            // The sample clock takes the new period from its next tick on.
            clock_epoch_ = TickTime(ticks_done_);
            ticks_done_ = 0;
            clock_period_ = SamplePeriod();
            output_rate_hz_ = RateHz();
            if (block_active_) ArmBlockEnd();
        }
        break;
    case kSingleCycleOutput: StartBlock(length_of_params(), false); break;
    case kSetBlockSize: high_speed_size_ = static_cast<std::uint16_t>(params_[0] | (params_[1] << 8)); break;
    case kHighSpeedOutput:
        if (version_ >= kFirstHighSpeedVersion) StartBlock(static_cast<std::uint32_t>(high_speed_size_) + 1, true);
        break;
    default: break;  // not a command of this DSP: ignored
    }
}

// --- playback ---------------------------------------------------------------

void SbDsp::StartBlock(std::uint32_t length, bool high_speed) {
    FlushOutput();
    // The DSP's sample clock starts with the block: byte 0 is requested now.
    clock_epoch_ = machine_.Now();
    clock_period_ = SamplePeriod();
    ticks_done_ = 0;
    output_running_ = true;
    output_rate_hz_ = RateHz();
    block_active_ = true;
    high_speed_ = high_speed;
    block_left_ = length;
    ArmBlockEnd();
}

void SbDsp::ArmBlockEnd() {
    // Tick ticks_done_ + block_left_ falls one period after the last byte: a 1024-byte block from
    // tick 0 pulls bytes at ticks 0..1023 and ends at tick 1024. Arm gives a timer a new sequence
    // number, so an unchanged due time is left alone.
    const VirtualTime due = TickTime(ticks_done_ + block_left_);
    if (block_timer_.Due() != due) block_timer_.Arm(due);
}

void SbDsp::OnBlockEnd(VirtualTime due) {
    CatchUp(due);
    if (block_active_) ArmBlockEnd();  // the DMA held the block back
}

void SbDsp::CatchUp(VirtualTime now) {
    if (!output_running_) return;
    for (;;) {
        const VirtualTime tick = TickTime(ticks_done_);
        if (block_active_ && block_left_ == 0 && tick <= now) {
            // One period after its last byte the block is over.
            block_active_ = false;
            high_speed_ = false;
            block_timer_.Cancel();
            ++blocks_done_;
            if (!irq_raised_) {
                irq_raised_ = true;
                machine_.RaiseIrq(settings_.irq);
            }
        }
        // Only ticks before now are played. At a 100 us period, 250 us past the next tick gives
        // due = 3, with ticks at +0, +100 and +200 us; a tick exactly at now waits for a later
        // call.
        if (tick >= now) break;
        // The ticks due before `now`, taken as one run: the block cannot
        // end inside it, as its last byte is the run's last at most.
        const auto due = static_cast<std::uint64_t>((now - tick + clock_period_ - 1) / clock_period_);
        // Between blocks, every due tick holds the DAC's last byte.
        if (!block_active_) {
            EmitRun(nullptr, 0, due);
            ticks_done_ += due;
            continue;
        }
        // A 16-bit channel moves nothing a byte at a time: one tick at a
        // time, each asking for its byte.
        const std::uint64_t run = settings_.dma >= 4 ? 1 : std::min<std::uint64_t>({due, block_left_, sizeof run_bytes_});
        // A channel that stops on the way (terminal count, single cycle)
        // leaves the rest of the run on the last byte it gave.
        const std::size_t got = machine_.dma->ReadFromMemory(settings_.dma, run_bytes_, static_cast<std::size_t>(run));
        // Ticks advance by the whole run but block_left_ only by the bytes received, so
        // undelivered bytes move to later ticks.
        EmitRun(run_bytes_, got, run);
        block_left_ -= static_cast<std::uint32_t>(got);
        ticks_done_ += run;
    }
    // A stalled channel moves the block's end later, so the timer follows it.
    if (block_active_) ArmBlockEnd();
    FlushOutput();
}

void SbDsp::EmitRun(const std::uint8_t* bytes, std::size_t got, std::uint64_t ticks) {
    std::uint64_t i = 0;
    while (i < ticks) {
        const std::size_t have = pending_.size();
        // Each pass fills the batch up to kOutputBatch samples and flushes it when full, so a long
        // run goes out in pieces of 4096.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(ticks - i, kOutputBatch - have));
        pending_.resize(have + n);
        std::int16_t* out = pending_.data() + have;
        for (std::size_t k = 0; k < n; ++k) {
            if (i + k < got) dac_ = bytes[i + k];
            // Unsigned 8-bit to signed 16-bit: 128 gives 0, 255 gives 32512 and 0 gives -32768.
            out[k] = static_cast<std::int16_t>(((speaker_on_ ? dac_ : 128) - 128) * 256);
        }
        i += n;
        if (pending_.size() >= kOutputBatch) FlushOutput();
    }
}

void SbDsp::FlushOutput() {
    if (pending_.empty()) return;
    // Without an audio sink, the batch is simply dropped.
    if (AudioSink* sink = machine_.Audio()) sink->Write(output_rate_hz_, 1, pending_.data(), pending_.size());
    pending_.clear();
}

}  // namespace pc
