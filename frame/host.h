#pragma once
// What the program requires of its host: two memory pools, real-mode
// interrupts through one register block, interrupt vectors, linear
// addresses, the end of the run; and of the processor: port I/O, the
// interrupt flag and the idle instruction. This header is the only place
// where the program meets the machine it runs on.
#include <cstdint>

// The DPMI real-mode call structure.
#pragma pack(push, 1)
struct RealModeCallBlock {
    std::uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    std::uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)
static_assert(sizeof(RealModeCallBlock) == 50);

inline constexpr std::uint16_t kCarryFlag = 1u << 0;
inline constexpr std::uint16_t kZeroFlag = 1u << 6;

// The one register block of the program.
extern RealModeCallBlock RealModeCall;

using IrqHandler = void (*)();

// 21 bytes of low memory for the real-mode stub of HostSetIrqHandler.
struct IrqStubArea {
    std::uint8_t bytes[21];
};

// --- memory pools (bump allocators; a null pointer is the failure) ---
std::uint8_t* HostAlloc(std::uint32_t size);  // low pool first, then high
std::uint8_t* HostAllocLow(std::uint32_t size);
std::uint8_t* HostAllocHigh(std::uint32_t size);
std::uint32_t HostLowAvail();
std::uint32_t HostHighAvail();
// Gives a block back to the pool its linear address lies in (below 0xA0000:
// the low pool). Only the most recent block of a pool can come back; any
// other block is left where it is, so a give-back out of order never
// corrupts the pool.
void HostFree(void* block, std::uint32_t size);

// --- real-mode interrupts; returns the flags the interrupt left ---
std::uint16_t HostRealInt(std::uint8_t number, RealModeCallBlock& regs);

// --- interrupt controller and vectors ---
std::uint8_t HostGetIrqMask(std::uint8_t irq);
void HostSetIrqMask(std::uint8_t irq, std::uint8_t masked);
IrqHandler HostGetIrqVector(std::uint8_t irq);
void HostSetIrqVector(std::uint8_t irq, IrqHandler handler);
std::uint32_t HostSetIrqHandler(std::uint8_t irq, IrqHandler handler, IrqStubArea* stub);
void HostRestoreIrqHandler(std::uint8_t irq, std::uint32_t real_mode_vector);

// --- addresses ---
std::uint8_t* HostLinearToPtr(std::uint32_t linear);
// Linear address of a pointer into host memory; a pointer to anything else
// (the program's own static data) gives kNotLinear, which lies above 1 MB.
std::uint32_t HostPtrToLinear(const void* p);
inline constexpr std::uint32_t kNotLinear = 0xFFFFFFFFu;
std::uint32_t HostPspAddress();
// Fixed low memory the host sets aside for the program's data that DOS or
// the interrupt stubs must reach (the program's image lies below 1 MB).
std::uint8_t* HostProgramLowArea(std::uint32_t& size);

[[noreturn]] void HostExit();

// --- processor ---
std::uint8_t In8(std::uint16_t port);
std::uint16_t In16(std::uint16_t port);
void Out8(std::uint16_t port, std::uint8_t value);
void Out16(std::uint16_t port, std::uint16_t value);
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();
// Waits for the next interrupt or device event (HLT).
void Pause();

// pushf; cli ... popf
class InterruptGuard {
public:
    InterruptGuard() : was_enabled_(InterruptsEnabled()) { DisableInterrupts(); }
    ~InterruptGuard() {
        if (was_enabled_) EnableInterrupts();
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    bool was_enabled_;
};
