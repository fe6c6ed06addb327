#include "pc/dma8237.h"

#include "pc/machine.h"

namespace pc {

Dma8237::Dma8237(Machine& machine) : machine_(machine) {}
Dma8237::~Dma8237() = default;
std::uint8_t Dma8237::Read8(std::uint16_t) { return PortBus::kOpenBus; }
void Dma8237::Write8(std::uint16_t, std::uint8_t) {}

}  // namespace pc
