#include "pc/gf1.h"

#include "pc/machine.h"

namespace pc {

Gf1::Gf1(Machine& machine, const GusSettings& settings) : machine_(machine), settings_(settings) {}
Gf1::~Gf1() = default;
std::uint8_t Gf1::Read8(std::uint16_t) { return PortBus::kOpenBus; }
void Gf1::Write8(std::uint16_t, std::uint8_t) {}

}  // namespace pc
