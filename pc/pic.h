#pragma once
// The two 8259A interrupt controllers as a PC/AT wires them: the slave's
// output enters the master's IR2, IRQ 8..15 are the slave's IR0..7.
//
//   port  write                         read
//   0x20  OCW2: 0x20 non-specific EOI,  IRR (ISR after OCW3 0x0B)
//         0x60+n specific EOI
//   0x21  IMR (bit n = 1 masks IRQ n)   IMR
//   0xA0  as 0x20 for the slave         as 0x20
//   0xA1  IMR of IRQ 8..15              IMR
//
// Requests are edge-triggered (ISA): a rising line latches the request bit,
// which stays until the CPU acknowledges it. Priority, highest first:
// 0, 1, (8..15 through IR2), 3..7. An IRQ is passed on only when nothing of
// equal or higher priority is in service. Initialisation words (ICW1..4)
// are not modelled: the BIOS has programmed the vectors 08h and 70h.
#include <cstdint>

namespace pc {

class Pic {
public:
    void RaiseLine(int irq);  // rising edge latches the request
    void LowerLine(int irq);
    // The IRQ the CPU would take now, or -1. Kept up to date by every
    // change of the requests, masks or in-service bits: the CPU asks after
    // every port access.
    int Pending() const { return pending_; }
    // The CPU takes `irq`: request cleared, in-service set (master IR2 too
    // for a slave IRQ).
    void Acknowledge(int irq);

    std::uint8_t Read(std::uint16_t port) const;
    void Write(std::uint16_t port, std::uint8_t value);

    std::uint16_t Mask() const { return mask_; }
    std::uint16_t InService() const { return in_service_; }
    std::uint16_t Requests() const { return request_; }

private:
    void EndOfInterrupt(bool slave, int specific_level);
    static int Rank(int irq);
    int ComputePending() const;
    void Update() { pending_ = ComputePending(); }

    std::uint16_t mask_ = 0xFFFF & ~(1u << 2);  // all masked but the cascade
    std::uint16_t request_ = 0;
    std::uint16_t in_service_ = 0;
    std::uint16_t lines_ = 0;
    bool read_isr_[2] = {false, false};
    int pending_ = -1;
};

}  // namespace pc
