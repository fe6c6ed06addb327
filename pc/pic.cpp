#include "pc/pic.h"

#include <bit>

namespace pc {

int Pic::Rank(int irq) {
    if (irq < 2) return irq;
    if (irq >= 8) return irq - 6;  // 8..15 -> 2..9
    if (irq == 2) return 2;         // cascade slot
    return irq + 7;                 // 3..7 -> 10..14
}

void Pic::RaiseLine(int irq) {
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << irq);
    if (!(lines_ & bit)) request_ |= bit;
    lines_ |= bit;
    Update();
}

void Pic::LowerLine(int irq) { lines_ &= static_cast<std::uint16_t>(~(1u << irq)); }

namespace {

// The IRQs as bits in the order of their priority: 0 and 1, the slave's
// 8..15 (in the cascade's place), then 3..7. The cascade input 2 is no IRQ
// of its own and drops out.
constexpr std::uint32_t Ranked(std::uint16_t irqs) { return (irqs & 0x3u) | ((irqs >> 8) << 2) | ((irqs & 0xF8u) << 7); }
constexpr int IrqOfRank(int rank) { return rank < 2 ? rank : rank < 10 ? rank + 6 : rank - 7; }

}  // namespace

int Pic::ComputePending() const {
    std::uint16_t candidates = static_cast<std::uint16_t>(request_ & ~mask_);
    if (mask_ & (1u << 2)) candidates &= 0x00FF;  // cascade masked at the master
    const std::uint32_t ranked = Ranked(candidates);
    if (ranked == 0) return -1;
    const int best = std::countr_zero(ranked);
    const std::uint32_t served = Ranked(in_service_);
    const int served_rank = served == 0 ? 32 : std::countr_zero(served);
    return best < served_rank ? IrqOfRank(best) : -1;
}

void Pic::Acknowledge(int irq) {
    request_ &= static_cast<std::uint16_t>(~(1u << irq));
    in_service_ |= static_cast<std::uint16_t>(1u << irq);
    if (irq >= 8) in_service_ |= 1u << 2;
    Update();
}

void Pic::EndOfInterrupt(bool slave, int specific_level) {
    const int first = slave ? 8 : 0;
    if (specific_level >= 0) {
        in_service_ &= static_cast<std::uint16_t>(~(1u << (first + specific_level)));
        Update();
        return;
    }
    // Non-specific: clear the highest-priority bit in service on this chip.
    // Nothing in service: ignored, as games send EOIs to both chips.
    int best = -1;
    for (int i = 0; i < 8; ++i) {
        const int irq = first + i;
        if (!(in_service_ & (1u << irq))) continue;
        if (best < 0 || Rank(irq) < Rank(best)) best = irq;
    }
    if (best >= 0) in_service_ &= static_cast<std::uint16_t>(~(1u << best));
    Update();
}

std::uint8_t Pic::Read(std::uint16_t port) const {
    const bool slave = port >= 0xA0;
    const int shift = slave ? 8 : 0;
    if (port & 1) return static_cast<std::uint8_t>(mask_ >> shift);
    return static_cast<std::uint8_t>((read_isr_[slave] ? in_service_ : request_) >> shift);
}

void Pic::Write(std::uint16_t port, std::uint8_t value) {
    const bool slave = port >= 0xA0;
    if (port & 1) {
        const int shift = slave ? 8 : 0;
        mask_ = static_cast<std::uint16_t>((mask_ & ~(0xFF << shift)) | (value << shift));
        Update();
        return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3: select IRR or ISR for reads
        if ((value & 0x02) != 0) read_isr_[slave] = (value & 0x01) != 0;
        return;
    }
    if ((value & 0x18) != 0) return;  // ICW1: not modelled
    if (value == 0x20) EndOfInterrupt(slave, -1);
    else if ((value & 0xE0) == 0x60) EndOfInterrupt(slave, value & 7);
}

}  // namespace pc
