/*
 * Keeps one device pointer per port. Map stores the device into each port of a range and returns a
 * Mapping that nulls that range again when released, destroyed or overwritten by a move.
 */
#include "pc/port_bus.h"

namespace pc {

std::uint16_t PortDevice::Read16(std::uint16_t port) {
    const std::uint8_t lo = Read8(port);
    return static_cast<std::uint16_t>(lo | (Read8(static_cast<std::uint16_t>(port + 1)) << 8));
}

void PortDevice::Write16(std::uint16_t port, std::uint16_t value) {
    Write8(port, static_cast<std::uint8_t>(value));
    Write8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

PortBus::Mapping& PortBus::Mapping::operator=(Mapping&& o) noexcept {
    if (this != &o) {
        Release();
        bus_ = o.bus_;
        first_ = o.first_;
        count_ = o.count_;
        o.bus_ = nullptr;
    }
    return *this;
}

void PortBus::Mapping::Release() {
    if (!bus_) return;
    for (std::uint32_t p = first_; p < static_cast<std::uint32_t>(first_) + count_ && p < 65536; ++p) bus_->devices_[p] = nullptr;
    bus_ = nullptr;
}

PortBus::Mapping PortBus::Map(std::uint16_t first, std::uint16_t count, PortDevice* device) {
    // The p < 65536 bound ends a range that runs past port 0xFFFF there, instead of wrapping to
    // port 0.
    for (std::uint32_t p = first; p < static_cast<std::uint32_t>(first) + count && p < 65536; ++p) devices_[p] = device;
    return Mapping(this, first, count);
}

}  // namespace pc
