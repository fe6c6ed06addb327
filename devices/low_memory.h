#pragma once
// Fixed places in the low memory the host sets aside for the program
// (HostProgramLowArea), for data that real-mode code must reach. Only one
// sound driver is active in a run, so both drivers use the same places.
//
//   offset  size  use
//   0       21    IrqStubArea of the card's IRQ (HostSetIrqHandler writes the stub)
//   32      2     spare word for a driver's real-mode use
#include <cstdint>

#include "frame/host.h"

inline constexpr std::uint32_t kLowIrqStubOffset = 0;
inline constexpr std::uint32_t kLowSpareWordOffset = 32;

// The stub area of the card's IRQ, in emulated low memory.
inline IrqStubArea* LowIrqStubArea() {
    std::uint32_t size = 0;
    std::uint8_t* area = HostProgramLowArea(size);
    static_assert(sizeof(IrqStubArea) <= kLowSpareWordOffset - kLowIrqStubOffset);
    return reinterpret_cast<IrqStubArea*>(area + kLowIrqStubOffset);
}
