#include "pc/dma8237.h"

#include "pc/machine.h"

namespace pc {

Dma8237::Dma8237(Machine& machine) : machine_(machine) {}
Dma8237::~Dma8237() = default;
std::uint8_t Dma8237::Read8(std::uint16_t) { return PortBus::kOpenBus; }
void Dma8237::Write8(std::uint16_t, std::uint8_t) {}
std::size_t Dma8237::ReadFromMemory(int, std::uint8_t*, std::size_t) { return 0; }
std::size_t Dma8237::WriteToMemory(int, const std::uint8_t*, std::size_t) { return 0; }
bool Dma8237::Masked(int) const { return true; }
bool Dma8237::TerminalCountReached(int) const { return false; }
std::uint32_t Dma8237::BytesLeft(int) const { return 0; }

}  // namespace pc
