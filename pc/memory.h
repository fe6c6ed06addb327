#pragma once
// The emulated physical memory and the host's two pools.
//
// Memory map (linear addresses, one byte array, image base = 0):
//   0x00000  real-mode interrupt vector table
//   0x00400  BIOS data area (keyboard buffer head 0x41A, tail 0x41C)
//   0x00900  DOS environment block (kEnvironmentSize bytes)
//   0x01000  program segment prefix (command tail at +0x81, environment segment at +0x2C)
//   0x01100  program area below 1 MB (the IRQ stub area and other fixed low data)
//   0x20000  low pool: free conventional memory, up to 0x9FC00
//   0xA0000  VGA frame buffer (mode 13h); 0xB8000 colour text memory
//   0x100000 high pool: extended memory, up to the end of memory
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace pc {

inline constexpr std::uint32_t kMemorySize = 16u << 20;
inline constexpr std::uint32_t kBiosDataArea = 0x400;
inline constexpr std::uint32_t kEnvironmentBase = 0x900;
inline constexpr std::uint32_t kEnvironmentSize = 0x700;
inline constexpr std::uint32_t kPspBase = 0x1000;
inline constexpr std::uint32_t kProgramLowArea = 0x1100;
inline constexpr std::uint32_t kProgramLowAreaSize = 0x1000;
inline constexpr std::uint32_t kLowPoolStart = 0x20000;
inline constexpr std::uint32_t kLowPoolEnd = 0x9FC00;
inline constexpr std::uint32_t kFrameBuffer = 0xA0000;
inline constexpr std::uint32_t kTextMemory = 0xB8000;
inline constexpr std::uint32_t kHighPoolStart = 0x100000;
inline constexpr std::uint32_t kHighPoolEnd = kMemorySize;
inline constexpr std::uint32_t kConventionalLimit = 0x100000;

// A bump allocator over a range of linear addresses. Blocks come back only
// from the top; a give-back of any other block is ignored (the bytes leak
// until the pool is reset), which keeps the pointer valid whatever order
// the interrupt and the foreground free in.
struct Pool {
    std::uint32_t current = 0;
    std::uint32_t limit = 0;
    std::uint32_t high_water = 0;  // end of the highest block ever taken (0: none yet)

    bool Take(std::uint32_t size, std::uint32_t& linear);
    bool GiveBack(std::uint32_t linear, std::uint32_t size);
    std::uint32_t Available() const { return limit - current; }
};

class Memory {
public:
    Memory();
    // Every byte back to zero and both pools empty, as a new block has them.
    // Costs only the pages that were touched: a process that runs many
    // short machines keeps one block instead of mapping 16 MB for each.
    void Clear();
    std::uint8_t* Data() { return bytes_.get(); }
    const std::uint8_t* Data() const { return bytes_.get(); }
    std::uint8_t* At(std::uint32_t linear) { return bytes_.get() + linear; }
    std::uint8_t Read8(std::uint32_t linear) const { return bytes_[linear % kMemorySize]; }
    std::uint16_t Read16(std::uint32_t linear) const;
    void Write8(std::uint32_t linear, std::uint8_t v) { bytes_[linear % kMemorySize] = v; }
    void Write16(std::uint32_t linear, std::uint16_t v);
    // True when [p, p + size) lies inside the emulated memory.
    bool Contains(const void* p, std::size_t size = 1) const;

    Pool low_pool{kLowPoolStart, kLowPoolEnd};
    Pool high_pool{kHighPoolStart, kHighPoolEnd};

private:
    // Fresh zeroed pages from the system, mapped as they are first touched,
    // so a run pays only for the memory it uses, not for clearing all 16 MB
    // (calloc would clear it by hand once an earlier machine has given its
    // 16 MB back to the heap).
    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
};

}  // namespace pc
