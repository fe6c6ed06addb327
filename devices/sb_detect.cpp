// Finding the card: the BLASTER variable of the DOS environment, for
// example "A220 I5 D1 T6". Only A (port, three hex digits), I (IRQ, one or
// two digits) and D (8-bit DMA channel, one digit) are read, in that order,
// each searched for from where the previous field ended; other fields are
// passed over. Everything is read within the string: a missing or short
// field, a port that is not hexadecimal, an IRQ outside 2..15 or a DMA
// channel above 7 means no card. Port and IRQ stay stored when a later
// field is missing.
#include <cstring>
#include <string_view>

#include "devices/sb_driver.h"
#include "frame/host.h"
#include "music/music.h"

namespace {

// DOS keeps an environment within 32 KB.
constexpr std::uint32_t kEnvironmentLimit = 32768;

// The value of BLASTER, or an empty view.
std::string_view FindBlaster() {
    const std::uint8_t* psp = HostLinearToPtr(HostPspAddress());
    const std::uint32_t segment = static_cast<std::uint32_t>(psp[0x2C] | (psp[0x2D] << 8));
    const auto* env = reinterpret_cast<const char*>(HostLinearToPtr(segment * 16));
    std::uint32_t at = 0;
    while (at < kEnvironmentLimit && env[at] != '\0') {
        const std::size_t length = strnlen(env + at, kEnvironmentLimit - at);
        const std::string_view entry(env + at, length);
        if (entry.substr(0, 8) == "BLASTER=") return entry.substr(8);
        at += static_cast<std::uint32_t>(length) + 1;
    }
    return {};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool SbDetect() {
    const std::string_view value = FindBlaster();
    std::size_t at = value.find('A');
    if (at == std::string_view::npos || value.size() - at < 4) return false;
    unsigned port = 0;
    for (std::size_t i = at + 1; i < at + 4; ++i) {
        const int digit = HexDigit(value[i]);
        if (digit < 0) return false;
        port = port * 16 + static_cast<unsigned>(digit);
    }
    CardBasePort = static_cast<std::uint16_t>(port);
    at += 4;

    at = value.find('I', at);
    if (at == std::string_view::npos || at + 1 >= value.size() || !IsDigit(value[at + 1])) return false;
    unsigned irq = static_cast<unsigned>(value[at + 1] - '0');
    at += 2;
    if (at < value.size() && IsDigit(value[at])) {
        irq = irq * 10 + static_cast<unsigned>(value[at] - '0');
        ++at;
    }
    if (irq < 2 || irq > 15) return false;
    CardIrq = static_cast<std::uint8_t>(irq);

    at = value.find('D', at);
    if (at == std::string_view::npos || at + 1 >= value.size() || !IsDigit(value[at + 1])) return false;
    const unsigned dma = static_cast<unsigned>(value[at + 1] - '0');
    if (dma > 7 || (at + 2 < value.size() && IsDigit(value[at + 2]))) return false;
    CardDmaChannel = static_cast<std::uint8_t>(dma);
    return true;
}
