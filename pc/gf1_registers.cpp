// The GF1's ports and registers: voice and register select, the data
// ports, DRAM peek and poke, and the global registers.
#include <algorithm>

#include "pc/gf1.h"
#include "pc/machine.h"

namespace pc {

// Registers below 0x40 are voice writes, and 0x80 to 0x8F are their reads. Of these, 1 to 5 and 9
// to 0x0B are 16-bit: 0x89 is a word and 0x0C is a byte. Among the global registers only 0x42 and
// 0x43 are words.
bool Gf1::IsWordRegister(std::uint8_t reg) const {
    const std::uint8_t r = reg & 0x7F;
    if (reg < 0x40 || (reg >= 0x80 && reg < 0x90)) return (r >= 0x01 && r <= 0x05) || (r >= 0x09 && r <= 0x0B);
    return reg == 0x42 || reg == 0x43;
}

void Gf1::BeforeAccess(std::uint16_t port, Access access, VirtualTime now) {
    // Selecting a voice or a register, latching the data low byte and
    // reading DRAM neither see nor change the voices, the timers or the
    // IRQ status (DRAM changes only by a poke or a DMA block, which catch
    // up first): the frames due meanwhile are made at the next access that
    // needs them. The drivers' delay loops read DRAM, so this spares a
    // catch-up per read there.
    const auto offset = static_cast<std::uint16_t>(port - settings_.base_port);
    // Only 8-bit writes to 0x104 count as neutral; a 16-bit write there reaches WriteRegister at
    // once.
    const bool neutral = offset == 0x102 || offset == 0x103 || (offset == 0x104 && access == Access::kWrite8) ||
                         (offset == 0x107 && access == Access::kRead8);
    if (!neutral) CatchUp(now);
}

std::uint8_t Gf1::Read8(std::uint16_t port) {
    // Ports below the base wrap to large offsets and fall through to open bus.
    const auto offset = static_cast<std::uint16_t>(port - settings_.base_port);
    switch (offset) {
    case 0x006: return Status();
    case 0x008:
        // Bit 6 is timer 1, bit 5 is timer 2, and bit 7 is set if either one has expired.
        return static_cast<std::uint8_t>((timer1_expired_ ? 0x40 : 0) | (timer2_expired_ ? 0x20 : 0) |
                                         (timer1_expired_ || timer2_expired_ ? 0x80 : 0));
    case 0x102: return voice_select_;
    case 0x103: return register_select_;
    // Byte registers give their value on 0x105, so 0x104 reads 0 for them.
    case 0x104: return IsWordRegister(register_select_) ? static_cast<std::uint8_t>(ReadRegister(register_select_, false)) : 0;
    case 0x105:
        if (IsWordRegister(register_select_)) return static_cast<std::uint8_t>(ReadRegister(register_select_, false) >> 8);
        // Only this path acknowledges. Reading 0x8F or 0x41 here clears the pending source, while
        // reads through 0x104 or Read16 leave it set.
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
    // The latched low byte takes effect only when 0x105 is written: 0x34 to 0x104 and then 0x12 to
    // 0x105 writes 0x1234.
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
        // A byte register takes the high byte, just as an 8-bit write to 0x105 would: 0x1234
        // writes 0x12.
        WriteRegister(register_select_, IsWordRegister(register_select_) ? value : static_cast<std::uint16_t>(value >> 8));
        return;
    }
    PortDevice::Write16(port, value);
}

void Gf1::WriteRegister(std::uint8_t reg, std::uint16_t value) {
    const auto byte = static_cast<std::uint8_t>(value);
    // Registers 0x00 to 0x0D go to the selected voice. The voice's prediction is marked stale, and
    // a write that completes a ramp at once raises the IRQ here.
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
        // The low five bits plus one: 0 gives 1 voice and 0x1F gives 32.
        SetActiveVoices((byte & 0x1F) + 1);
        PlanVoiceEvent();
        break;
    case 0x41:
        dma_control_ = byte;
        // The start address is taken at the moment of this write, and the first block is due
        // kDmaBlockTime later.
        if (byte & 0x01) {
            dma_next_ = DmaStartAddress();
            dma_block_.Arm(machine_.Now() + kDmaBlockTime);
        } else {
            dma_block_.Cancel();
        }
        break;
    case 0x42: dma_address_ = value; break;
    // The peek address is 20 bits wide. 0x43 sets the low 16 bits and 0x44 sets bits 16 to 19,
    // each keeping the other part: 0x03 and 0x1234 give 0x31234.
    case 0x43: peek_address_ = (peek_address_ & 0xF0000) | value; break;
    case 0x44: peek_address_ = (peek_address_ & 0x0FFFF) | (static_cast<std::uint32_t>(byte & 0x0F) << 16); break;
    case 0x45: WriteTimerControl(byte); break;
    case 0x46: timer1_count_ = byte; break;
    case 0x47: timer2_count_ = byte; break;
    case 0x49: sampling_control_ = byte; break;
    case 0x4C:
        reset_ = byte;
        // The DAC flag is never cleared here, and a clear bit 0 resets the chip.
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
    // A read that does not acknowledge reports no source (0xE0) and consumes nothing.
    case 0x8F: return acknowledge ? ReadVoiceIrqSource() : 0xE0;
    case 0x41: {
        // Bit 6 reflects dma_pending_ rather than the stored control value.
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
        // The lowest voice with a pending flag wins, including voices beyond the active count. A
        // cleared bit 7 means a wave IRQ and a cleared bit 6 means a ramp IRQ, so voice 3 with
        // only a ramp pending gives 0xA3. Both of its flags are then cleared together.
        const auto source = static_cast<std::uint8_t>(0x20 | i | (v.wavePending ? 0 : 0x80) | (v.rampPending ? 0 : 0x40));
        v.wavePending = v.rampPending = false;
        UpdateIrq(false);
        return source;
    }
    return 0xE0;
}

}  // namespace pc
