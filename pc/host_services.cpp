// The host services of the program, provided by the emulated PC: the pools
// live in emulated memory, real-mode interrupts go to the machine's BIOS
// and DOS, and linear address L is byte L of the machine's memory.
#include <cstring>

#include "frame/host.h"
#include "pc/machine.h"

namespace {

// Every host service acts on Machine::Current(), so an Activation for some machine must be alive
// whenever one of them is called.
pc::Machine& M() { return *pc::Machine::Current(); }

// Returns null when the pool refuses the size; otherwise a pointer into the emulated memory block,
// which HostPtrToLinear turns back into the same linear address.
std::uint8_t* Take(pc::Pool& pool, std::uint32_t size) {
    std::uint32_t linear = 0;
    if (!pool.Take(size, linear)) return nullptr;
    return M().memory.At(linear);
}

// Only these ten fields cross into the machine's registers, and FromRegisters copies back the same
// ten.
void ToRegisters(const RealModeCallBlock& b, pc::Registers& r) {
    r.eax = b.eax;
    r.ebx = b.ebx;
    r.ecx = b.ecx;
    r.edx = b.edx;
    r.esi = b.esi;
    r.edi = b.edi;
    r.ebp = b.ebp;
    r.flags = b.flags;
    r.ds = b.ds;
    r.es = b.es;
}

void FromRegisters(const pc::Registers& r, RealModeCallBlock& b) {
    b.eax = r.eax;
    b.ebx = r.ebx;
    b.ecx = r.ecx;
    b.edx = r.edx;
    b.esi = r.esi;
    b.edi = r.edi;
    b.ebp = r.ebp;
    b.flags = r.flags;
    b.ds = r.ds;
    b.es = r.es;
}

// Master IRQs 0..7 map to interrupts 08h..0Fh and slave IRQs 8..15 to 70h..77h; for example, IRQ
// 11 gives 70h + 3 = 73h.
std::uint8_t RealModeInterruptOfIrq(std::uint8_t irq) {
    return static_cast<std::uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8));
}

}  // namespace

// The low pool is tried first, and the high pool only when the low one cannot supply the size.
std::uint8_t* HostAlloc(std::uint32_t size) {
    if (std::uint8_t* p = HostAllocLow(size)) return p;
    return HostAllocHigh(size);
}
std::uint8_t* HostAllocLow(std::uint32_t size) { return Take(M().memory.low_pool, size); }
std::uint8_t* HostAllocHigh(std::uint32_t size) { return Take(M().memory.high_pool, size); }
std::uint32_t HostLowAvail() { return M().memory.low_pool.Available(); }
std::uint32_t HostHighAvail() { return M().memory.high_pool.Available(); }

// Pointers outside emulated memory are ignored. The pool is chosen by the block's linear address
// relative to kFrameBuffer, and the caller's size is handed back unchanged.
void HostFree(void* block, std::uint32_t size) {
    const std::uint32_t linear = HostPtrToLinear(block);
    if (linear == kNotLinear) return;
    pc::Pool& pool = linear < pc::kFrameBuffer ? M().memory.low_pool : M().memory.high_pool;
    pool.GiveBack(linear, size);
}

// The registers are copied back before ProgramExit is thrown, so the caller's block holds DOS's
// results either way. The returned flags let the caller test the carry bit.
std::uint16_t HostRealInt(std::uint8_t number, RealModeCallBlock& regs) {
    pc::Registers r;
    ToRegisters(regs, r);
    const bool terminate = M().RealModeInterrupt(number, r);
    FromRegisters(r, regs);
    if (terminate) throw pc::ProgramExit{};
    return r.flags;
}

// Port 21h gives bits 0..7 and port A1h gives bits 8..15. The result is 1 when the IRQ is masked;
// for example, IRQ 10 reads bit 2 of A1h.
std::uint8_t HostGetIrqMask(std::uint8_t irq) {
    const std::uint16_t mask = static_cast<std::uint16_t>(In8(0x21) | (In8(0xA1) << 8));
    return static_cast<std::uint8_t>((mask >> (irq & 15)) & 1);
}

// Both mask registers are rewritten even when only one bit changes. Each Out8 advances virtual
// time and may deliver an interrupt that the new mask lets through.
void HostSetIrqMask(std::uint8_t irq, std::uint8_t masked) {
    std::uint16_t mask = static_cast<std::uint16_t>(In8(0x21) | (In8(0xA1) << 8));
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << (irq & 15));
    mask = static_cast<std::uint16_t>(masked ? (mask | bit) : (mask & ~bit));
    Out8(0x21, static_cast<std::uint8_t>(mask));
    Out8(0xA1, static_cast<std::uint8_t>(mask >> 8));
}

IrqHandler HostGetIrqVector(std::uint8_t irq) { return M().IrqVector(irq & 15); }
void HostSetIrqVector(std::uint8_t irq, IrqHandler handler) { M().SetIrqVector(irq & 15, handler); }

std::uint32_t HostSetIrqHandler(std::uint8_t irq, IrqHandler /*handler*/, IrqStubArea* stub) {
    // The stub would switch to protected mode and call the handler; this
    // host delivers every IRQ to the protected-mode vector directly, so the
    // stub bytes only mark where the real-mode vector points.
    pc::Memory& mem = M().memory;
    // Each real-mode vector is four bytes, the offset word then the segment word; for example, IRQ
    // 5 is interrupt 0Dh at 34h.
    const std::uint32_t vector_at = RealModeInterruptOfIrq(irq & 15) * 4u;
    // The old vector is packed as segment << 16 | offset, the form HostRestoreIrqHandler takes
    // back.
    const std::uint32_t previous = mem.Read16(vector_at) | (static_cast<std::uint32_t>(mem.Read16(vector_at + 2)) << 16);
    const std::uint32_t stub_linear = HostPtrToLinear(stub);
    // Only a stub below kConventionalLimit can be reached through a segment:offset vector;
    // otherwise the vector stays as it was, but the previous value is still returned.
    if (stub_linear != kNotLinear && stub_linear < pc::kConventionalLimit) {
        std::memset(stub->bytes, 0x90, sizeof stub->bytes);
        stub->bytes[sizeof stub->bytes - 1] = 0xCF;  // IRET
        // The linear address is split into offset = linear & 15 and segment = linear >> 4; for
        // example, 12345h becomes 1234:0005.
        mem.Write16(vector_at, static_cast<std::uint16_t>(stub_linear & 15));
        mem.Write16(vector_at + 2, static_cast<std::uint16_t>(stub_linear >> 4));
    }
    return previous;
}

void HostRestoreIrqHandler(std::uint8_t irq, std::uint32_t real_mode_vector) {
    const std::uint32_t vector_at = RealModeInterruptOfIrq(irq & 15) * 4u;
    M().memory.Write16(vector_at, static_cast<std::uint16_t>(real_mode_vector));
    M().memory.Write16(vector_at + 2, static_cast<std::uint16_t>(real_mode_vector >> 16));
}

// The modulo keeps any 32-bit linear value inside the emulated memory.
std::uint8_t* HostLinearToPtr(std::uint32_t linear) { return M().memory.At(linear % pc::kMemorySize); }

// The result is the byte offset from the block's start, or kNotLinear for a pointer outside it.
std::uint32_t HostPtrToLinear(const void* p) {
    pc::Memory& mem = M().memory;
    if (!mem.Contains(p)) return kNotLinear;
    return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(p) - mem.Data());
}

std::uint32_t HostPspAddress() { return M().PspAddress(); }

std::uint8_t* HostProgramLowArea(std::uint32_t& size) {
    size = pc::kProgramLowAreaSize;
    return M().memory.At(pc::kProgramLowArea);
}

void HostExit() {
    // The host puts back what it changed at start: the PIC masks as they
    // were (slave first), then DOS ends the process.
    DisableInterrupts();
    const std::uint16_t masks = M().InitialIrqMasks();
    Out8(0xA1, static_cast<std::uint8_t>(masks >> 8));
    Out8(0x21, static_cast<std::uint8_t>(masks));
    // Interrupts stay disabled; the caller sees the end of the program as ProgramExit, the same
    // exception HostRealInt throws for a DOS exit.
    throw pc::ProgramExit{};
}

// Each port access advances virtual time by one ISA cycle and can run interrupt handlers before it
// returns.
std::uint8_t In8(std::uint16_t port) { return M().In8(port); }
std::uint16_t In16(std::uint16_t port) { return M().In16(port); }
void Out8(std::uint16_t port, std::uint8_t value) { M().Out8(port, value); }
void Out16(std::uint16_t port, std::uint16_t value) { M().Out16(port, value); }
void DisableInterrupts() { M().DisableInterrupts(); }
void EnableInterrupts() { M().EnableInterrupts(); }
bool InterruptsEnabled() { return M().InterruptFlag(); }
void Pause() { M().Pause(); }
