#pragma once
// The two 8237A DMA controllers of a PC/AT (channels 0..3 byte-wide,
// 4..7 word-wide) with their page registers.
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

class Machine;

class Dma8237 : public PortDevice {
public:
    explicit Dma8237(Machine& machine);
    ~Dma8237() override;
    std::uint8_t Read8(std::uint16_t port) override;
    void Write8(std::uint16_t port, std::uint8_t value) override;

private:
    Machine& machine_;
};

}  // namespace pc
