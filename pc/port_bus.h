#pragma once
// ISA port space. Devices register a range of ports; the bus brings the
// device up to the current virtual time before every access (so audio is
// rendered with the register values that were in force) and charges the
// access its ISA cycle time.
//
// Unmapped ports read 0xFF: nothing drives the ISA data lines and the bus
// pull-ups win. Writes to unmapped ports are dropped.
#include <array>
#include <cstdint>
#include <memory>

#include "pc/virtual_time.h"

namespace pc {

class PortDevice {
public:
    enum class Access { kRead8, kWrite8, kRead16, kWrite16 };

    virtual ~PortDevice() = default;
    // Brings the device up to `now`.
    virtual void CatchUp(VirtualTime /*now*/) {}
    // Called by the bus before each access with the current virtual time:
    // catches up, unless the device knows that this access neither sees
    // nor changes anything the time in between would have changed.
    virtual void BeforeAccess(std::uint16_t /*port*/, Access /*access*/, VirtualTime now) { CatchUp(now); }
    virtual std::uint8_t Read8(std::uint16_t port) = 0;
    virtual void Write8(std::uint16_t port, std::uint8_t value) = 0;
    // 16-bit accesses: low byte at port, high byte at port + 1, unless the
    // device decodes the word itself (the GF1 data port does).
    virtual std::uint16_t Read16(std::uint16_t port);
    virtual void Write16(std::uint16_t port, std::uint16_t value);
};

class PortBus {
public:
    static constexpr std::uint8_t kOpenBus = 0xFF;

    class Mapping {
    public:
        Mapping() = default;
        Mapping(PortBus* bus, std::uint16_t first, std::uint16_t count) : bus_(bus), first_(first), count_(count) {}
        Mapping(Mapping&& o) noexcept { *this = std::move(o); }
        Mapping& operator=(Mapping&& o) noexcept;
        ~Mapping() { Release(); }
        void Release();

    private:
        PortBus* bus_ = nullptr;
        std::uint16_t first_ = 0;
        std::uint16_t count_ = 0;
    };

    [[nodiscard]] Mapping Map(std::uint16_t first, std::uint16_t count, PortDevice* device);
    PortDevice* DeviceAt(std::uint16_t port) const { return devices_[port]; }

private:
    std::array<PortDevice*, 65536> devices_{};
};

}  // namespace pc
