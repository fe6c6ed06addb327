/*
 * Owns one 16 MB block of zero-filled pages, taken from an anonymous private mapping on Unix-like
 * hosts or from calloc elsewhere, and released by the matching Free deleter. Byte reads and writes
 * wrap addresses modulo the block size, and the 16-bit forms are two byte accesses, low byte
 * first. Clear empties both pools and zeroes the block, so one Memory can serve many runs.
 */
#include "pc/memory.h"

#include <cstring>
#include <new>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif
#if defined(__linux__)
#include <unistd.h>
#endif

namespace pc {

bool Pool::Take(std::uint32_t size, std::uint32_t& linear) {
    // Testing against limit - current instead of current + size cannot overflow. With current
    // 0x20000 and limit 0x9FC00, Take(0x100) yields 0x20000 and moves current to 0x20100.
    if (size > limit - current) return false;
    linear = current;
    current += size;
    if (current > high_water) high_water = current;
    return true;
}

bool Pool::GiveBack(std::uint32_t linear, std::uint32_t size) {
    // Only the block ending at current comes back. After that Take, GiveBack(0x20000, 0x100)
    // restores 0x20000, while any lower block returns false.
    if (size > current || linear != current - size) return false;
    current = linear;
    return true;
}

namespace {

std::uint8_t* ZeroedPages() {
#if defined(__unix__) || defined(__APPLE__)
    void* p = mmap(nullptr, kMemorySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
#else
    return static_cast<std::uint8_t*>(std::calloc(kMemorySize, 1));
#endif
}

}  // namespace

void Memory::Free::operator()(std::uint8_t* p) const {
#if defined(__unix__) || defined(__APPLE__)
    munmap(p, kMemorySize);
#else
    std::free(p);
#endif
}

Memory::Memory() : bytes_(ZeroedPages()) {
    if (!bytes_) throw std::bad_alloc();
}

void Memory::Clear() {
    std::uint8_t* const base = bytes_.get();
    low_pool = Pool{kLowPoolStart, kLowPoolEnd};
    high_pool = Pool{kHighPoolStart, kHighPoolEnd};
#if defined(__linux__)
    // Pages in memory are cleared by hand (cheaper than giving them back and
    // faulting fresh ones in on the next touch); each run of the others,
    // never touched or swapped out, is handed back and reads as zero again.
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0 && kMemorySize % static_cast<std::uint32_t>(page) == 0) {
        const std::size_t page_size = static_cast<std::size_t>(page);
        std::vector<unsigned char> resident(kMemorySize / page_size);
        if (mincore(base, kMemorySize, resident.data()) == 0) {
            std::size_t i = 0;
            while (i < resident.size()) {
                std::size_t j = i + 1;
                // Bit 0 of each mincore byte marks a resident page. Flags 1,1,0,0,1 give three
                // runs: pages 0-1 cleared by memset, pages 2-3 handed back with madvise, and page
                // 4 cleared.
                const bool in_memory = (resident[i] & 1) != 0;
                while (j < resident.size() && ((resident[j] & 1) != 0) == in_memory) ++j;
                std::uint8_t* const at = base + i * page_size;
                const std::size_t length = (j - i) * page_size;
                if (in_memory) std::memset(at, 0, length);
                else madvise(at, length, MADV_DONTNEED);
                i = j;
            }
            return;
        }
    }
#endif
    std::memset(base, 0, kMemorySize);
}

std::uint16_t Memory::Read16(std::uint32_t linear) const {
    return static_cast<std::uint16_t>(Read8(linear) | (Read8(linear + 1) << 8));
}

void Memory::Write16(std::uint32_t linear, std::uint16_t v) {
    Write8(linear, static_cast<std::uint8_t>(v));
    Write8(linear + 1, static_cast<std::uint8_t>(v >> 8));
}

bool Memory::Contains(const void* p, std::size_t size) const {
    const auto* b = static_cast<const std::uint8_t*>(p);
    const std::uint8_t* base = bytes_.get();
    // size is checked against kMemorySize first, so kMemorySize - size cannot wrap. With size 2,
    // the last accepted start is offset 0xFFFFFE.
    return b >= base && size <= kMemorySize && static_cast<std::size_t>(b - base) <= kMemorySize - size;
}

}  // namespace pc
