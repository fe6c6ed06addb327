#include "frame/host.h"
#include "frame/program_settings.h"
#include "frame/start_up.h"
#include "music/music.h"

namespace {
constexpr std::uint8_t kCr = 0x0D;
// A command tail holds at most 127 bytes after its length byte; a tail
// without its CR ends there.
constexpr std::uint32_t kTailLimit = 127;
}  // namespace

std::uint32_t ParseNumber(const std::uint8_t*& cursor) {
    std::uint32_t value = 0;
    while (*cursor >= '0' && *cursor <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(*cursor - '0');
        ++cursor;
    }
    return value;
}

void ParseCommandLine() {
    const std::uint32_t tail = HostPspAddress() + 0x81;
    const std::uint8_t* const start = HostLinearToPtr(tail);
    // A copy that is sure to end in CR, so no read runs past the tail.
    std::uint8_t line[kTailLimit + 1];
    for (std::uint32_t i = 0; i < kTailLimit; ++i) line[i] = start[i];
    line[kTailLimit] = kCr;
    const std::uint8_t* cursor = line;

    for (;;) {
        const std::uint8_t c = *cursor++;
        if (c == kCr) return;
        if (c == ' ') continue;
        if (c != '-' && c != '/') PrintUsage();
        std::uint8_t option = *cursor++;
        if (option == kCr) return;
        if (option >= 'a' && option <= 'z') option = static_cast<std::uint8_t>(option - 'a' + 'A');
        switch (option) {
        case '?':
        case 'H': PrintUsage();
        case 'D': DmaUploadEnabled = 0; break;
        case 'M': ProgramSettings.mixRate = static_cast<std::uint16_t>(ParseNumber(cursor)); break;
        case 'B': {
            // Keep the low 16 bits first: 65536 would otherwise become a
            // zero-length buffer.
            std::uint32_t n = ParseNumber(cursor) & ~15u & 0xFFFFu;
            if (n == 0) n = 1024;
            ProgramSettings.bufferSize = static_cast<std::uint16_t>(n);
            break;
        }
        case 'A': {
            std::uint32_t n = ParseNumber(cursor);
            if (n < 16) n = 16;
            if (n >= 127) n = 127;
            ProgramSettings.amplification = static_cast<std::uint8_t>(n);
            break;
        }
        case 'C': {
            const std::uint32_t n = ParseNumber(cursor);
            if (n != 1 && n != 2) PrintUsage();
            ProgramSettings.cardChoice = static_cast<std::uint8_t>(n);
            DmaUploadEnabled = 0;
            break;
        }
        default: break;  // unknown options are ignored
        }
    }
}
