#include "presentation/keyboard.h"

#include "frame/host.h"

// The register block is shared with the song switch in the sound
// interrupt (it loads files through it): fill, call and read back with
// interrupts off.

bool KeyWaiting() {
    InterruptGuard cli;
    RealModeCall.eax = 0x0100;
    const std::uint16_t flags = HostRealInt(0x16, RealModeCall);
    return (flags & kZeroFlag) == 0;
}

BiosKeyStroke ReadKey() {
    InterruptGuard cli;
    RealModeCall.eax = 0x0000;
    HostRealInt(0x16, RealModeCall);
    return {static_cast<std::uint8_t>(RealModeCall.eax >> 8), static_cast<std::uint8_t>(RealModeCall.eax)};
}
