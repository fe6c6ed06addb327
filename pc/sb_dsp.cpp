#include "pc/sb_dsp.h"

#include "pc/machine.h"

namespace pc {

SbDsp::SbDsp(Machine& machine, const SbSettings& settings) : machine_(machine), settings_(settings) {}
SbDsp::~SbDsp() = default;
std::uint8_t SbDsp::Read8(std::uint16_t) { return PortBus::kOpenBus; }
void SbDsp::Write8(std::uint16_t, std::uint8_t) {}

}  // namespace pc
