#pragma once
// The Sound Blaster DSP.
#include <cstdint>

#include "pc/card_settings.h"
#include "pc/port_bus.h"

namespace pc {

class Machine;

class SbDsp : public PortDevice {
public:
    SbDsp(Machine& machine, const SbSettings& settings);
    ~SbDsp() override;
    std::uint8_t Read8(std::uint16_t port) override;
    void Write8(std::uint16_t port, std::uint8_t value) override;

private:
    Machine& machine_;
    SbSettings settings_;
};

}  // namespace pc
