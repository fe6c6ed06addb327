/*
 * Wraps DOS file calls (open, close, seek, read and print) made through HostRealInt into interrupt
 * 0x21 with one shared RealModeCall register block. Names and buffers that DOS cannot reach below
 * 1 MB pass through TransferBuffer. Each call runs with interrupts off, so neither the block nor
 * the buffer is reused midway. Opens nest: each one saves the previous handle and each close
 * restores it, for up to two levels, while the other calls act on the current handle.
 */
#include "frame/file_access.h"

#include <cstring>

#include "frame/host.h"
#include "frame/program_state.h"

RealModeCallBlock RealModeCall;
std::uint8_t* TransferBuffer = nullptr;

namespace {

constexpr std::uint32_t kConventionalLimit = 0x100000;
constexpr std::uint32_t kDirectStep = 65520;  // 4095 paragraphs
constexpr int kHandleLevels = 2;              // the foreground and the song switch

struct FileState {
    std::uint16_t handle = 0;
    std::uint16_t saved_handles[kHandleLevels] = {};
    int depth = 0;
};
FileState state;

void ResetFileState() {
    state = FileState{};
    TransferBuffer = nullptr;
    RealModeCall = RealModeCallBlock{};
}
TAVREN_STATE_RESET(ResetFileState);

// The linear address is split into segment = linear / 16 and offset = linear mod 16, so 0x12345
// gives DS 0x1234 and DX 5; the upper half of EDX is kept.
void SetRealModeAddress(std::uint32_t linear) {
    RealModeCall.ds = static_cast<std::uint16_t>(linear >> 4);
    RealModeCall.edx = (RealModeCall.edx & 0xFFFF0000u) | (linear & 15);
}

// Returns AX, and true when DOS leaves the carry flag clear; on failure AX holds the DOS error
// code.
bool Dos(std::uint16_t& ax) {
    const std::uint16_t flags = HostRealInt(0x21, RealModeCall);
    ax = static_cast<std::uint16_t>(RealModeCall.eax);
    return (flags & kCarryFlag) == 0;
}

void SetAx(std::uint16_t ax) { RealModeCall.eax = (RealModeCall.eax & 0xFFFF0000u) | ax; }
void SetBx(std::uint16_t bx) { RealModeCall.ebx = (RealModeCall.ebx & 0xFFFF0000u) | bx; }
void SetCx(std::uint16_t cx) { RealModeCall.ecx = (RealModeCall.ecx & 0xFFFF0000u) | cx; }

// One DOS read of `count` bytes to a real-mode linear address.
bool DosRead(std::uint32_t linear, std::uint16_t count, std::uint16_t& got) {
    SetAx(0x3F00);
    SetBx(state.handle);
    SetCx(count);
    SetRealModeAddress(linear);
    return Dos(got);
}

}  // namespace

bool FileOpen(const char* name) {
    InterruptGuard cli;
    std::uint32_t linear = HostPtrToLinear(name);
    if (linear == kNotLinear || linear >= kConventionalLimit - kTransferBufferSize) {
        // DOS cannot see the name where it is: copy it below 1 MB.
        if (!TransferBuffer) return false;
        // The copied name is cut to kTransferBufferSize - 1 bytes and zero-ended.
        std::uint32_t n = 0;
        while (n < kTransferBufferSize - 1 && name[n]) ++n;
        std::memcpy(TransferBuffer, name, n);
        TransferBuffer[n] = 0;
        linear = HostPtrToLinear(TransferBuffer);
    }
    // Open for reading only: nothing is ever written, and a read-only disk
    // must not stop the program.
    SetAx(0x3D00);
    SetRealModeAddress(linear);
    std::uint16_t ax = 0;
    const bool ok = Dos(ax);
    // BX takes AX either way, before the carry flag is checked.
    SetBx(ax);
    if (!ok) return false;
    // Only the first kHandleLevels handles are saved; a deeper open still counts in depth, and its
    // close leaves the current handle unchanged.
    if (state.depth < kHandleLevels) state.saved_handles[state.depth] = state.handle;
    ++state.depth;
    state.handle = ax;
    return true;
}

bool FileClose() {
    InterruptGuard cli;
    SetAx(0x3E00);
    SetBx(state.handle);
    std::uint16_t ax = 0;
    const bool ok = Dos(ax);
    // Depth drops even when DOS fails, so opens and closes stay paired.
    if (state.depth > 0) {
        --state.depth;
        if (state.depth < kHandleLevels) state.handle = state.saved_handles[state.depth];
    }
    return ok;
}

bool FileSeek(std::int32_t position, std::uint8_t method, std::uint32_t& new_position) {
    InterruptGuard cli;
    const auto p = static_cast<std::uint32_t>(position);
    SetAx(static_cast<std::uint16_t>(0x4200 | method));
    SetBx(state.handle);
    SetCx(static_cast<std::uint16_t>(p >> 16));
    RealModeCall.edx = (RealModeCall.edx & 0xFFFF0000u) | (p & 0xFFFF);
    std::uint16_t ax = 0;
    const bool ok = Dos(ax);
    // DOS returns the new position in DX:AX.
    new_position = (static_cast<std::uint32_t>(RealModeCall.edx & 0xFFFF) << 16) | ax;
    return ok;
}

bool FileSize(std::uint32_t& size) {
    std::uint32_t here = 0;
    std::uint32_t back = 0;
    size = 0;
    // Every one of the three seeks must succeed: a failed one would hand
    // back an error code as a size.
    if (!FileSeek(0, 1, here)) return false;
    if (!FileSeek(0, 2, size)) return false;
    return FileSeek(static_cast<std::int32_t>(here), 0, back);
}

bool FileRead(void* destination, std::uint32_t count, std::uint32_t& bytes_read) {
    bytes_read = 0;
    auto* d = static_cast<std::uint8_t*>(destination);
    const std::uint32_t linear = HostPtrToLinear(d);
    // The read is direct when the whole destination lies below 1 MB, and then DOS reads straight
    // into it in 65520-byte steps; otherwise each step goes through TransferBuffer.
    const bool direct = linear != kNotLinear && static_cast<std::uint64_t>(linear) + count <= kConventionalLimit;
    std::uint32_t left = count;
    if (direct) {
        std::uint32_t at = linear;
        while (left > 0) {
            InterruptGuard cli;
            const auto step = static_cast<std::uint16_t>(left < kDirectStep ? left : kDirectStep);
            std::uint16_t got = 0;
            if (!DosRead(at, step, got)) return false;
            bytes_read += got;
            left -= got;
            // A read that returns zero bytes means the end of the file.
            if (got == 0) break;
            at += kDirectStep;
        }
        return true;
    }
    if (!TransferBuffer) return false;
    const std::uint32_t buffer = HostPtrToLinear(TransferBuffer);
    while (left > 0) {
        InterruptGuard cli;  // the copy out of the shared buffer belongs to the read
        const auto step = static_cast<std::uint16_t>(left < kTransferBufferSize ? left : kTransferBufferSize);
        std::uint16_t got = 0;
        if (!DosRead(buffer, step, got)) return false;
        // Capping got at step keeps the copy within what was asked of the buffer.
        if (got > step) got = step;
        std::memcpy(d, TransferBuffer, got);
        d += got;
        bytes_read += got;
        left -= got;
        if (got == 0) break;
    }
    return true;
}

void DosPrint(const char* text) {
    auto print_at = [](std::uint32_t linear) {
        SetAx(0x0900);
        SetRealModeAddress(linear);
        std::uint16_t ax = 0;
        Dos(ax);
    };
    const std::uint32_t linear = HostPtrToLinear(text);
    // The text is printed in place only when it starts more than 64 KB below 1 MB.
    if (linear != kNotLinear && linear < kConventionalLimit - 65536) {
        InterruptGuard cli;
        print_at(linear);
        return;
    }
    if (!TransferBuffer) return;
    const std::uint32_t buffer = HostPtrToLinear(TransferBuffer);
    std::uint32_t i = 0;
    bool done = false;
    while (!done) {
        InterruptGuard cli;
        std::uint32_t n = 0;
        // The text is copied in chunks of at most kTransferBufferSize - 1 bytes, each ended by '$'
        // because DOS function 9 prints up to '$'; the last chunk carries the text's own '$'.
        while (n < kTransferBufferSize - 1) {
            const char c = text[i];
            TransferBuffer[n++] = static_cast<std::uint8_t>(c);
            if (c == '$') {
                done = true;
                break;
            }
            ++i;
        }
        if (!done) TransferBuffer[n++] = '$';
        print_at(buffer);
    }
}
