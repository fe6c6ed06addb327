#include "pc/memory.h"

#include <new>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

namespace pc {

bool Pool::Take(std::uint32_t size, std::uint32_t& linear) {
    if (size > limit - current) return false;
    linear = current;
    current += size;
    return true;
}

bool Pool::GiveBack(std::uint32_t linear, std::uint32_t size) {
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
    return b >= base && size <= kMemorySize && static_cast<std::size_t>(b - base) <= kMemorySize - size;
}

}  // namespace pc
