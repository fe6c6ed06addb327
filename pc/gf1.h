#pragma once
// The GF1 synthesiser of the Gravis UltraSound.
#include <cstdint>

#include "pc/card_settings.h"
#include "pc/port_bus.h"

namespace pc {

class Machine;

class Gf1 : public PortDevice {
public:
    Gf1(Machine& machine, const GusSettings& settings);
    ~Gf1() override;
    std::uint8_t Read8(std::uint16_t port) override;
    void Write8(std::uint16_t port, std::uint8_t value) override;

private:
    Machine& machine_;
    GusSettings settings_;
};

}  // namespace pc
