/*
 * Keeps the BIOS keyboard ring inside emulated memory. Head and tail are read from memory on every
 * call, so changes the program makes to them are seen. Push stores at the tail and advances it,
 * while Pop takes the entry Peek sees at the head and advances the head; an offset outside the
 * buffer is taken as its start.
 */
#include "pc/keyboard_buffer.h"

#include "pc/memory.h"

namespace pc {

// Empties the ring (head = tail = start) and writes the buffer's start and end words.
void KeyboardBuffer::Reset() {
    memory_.Write16(kHead, kStart);
    memory_.Write16(kTail, kStart);
    memory_.Write16(0x480, kStart);
    memory_.Write16(0x482, kEnd);
}

std::uint16_t KeyboardBuffer::Next(std::uint16_t offset) const {
    // The program may have written anything into head or tail; keep the
    // pointer inside the buffer and word-aligned.
    std::uint16_t next = static_cast<std::uint16_t>(offset + 2);
    // For example, offset 3Ch gives 3Eh, which is not below kEnd, so the result wraps to 1Eh.
    if (next >= kEnd || next < kStart) next = kStart;
    return next;
}

bool KeyboardBuffer::Empty() const { return memory_.Read16(kHead) == memory_.Read16(kTail); }

bool KeyboardBuffer::Push(std::uint8_t scan_code, std::uint8_t character) {
    std::uint16_t tail = memory_.Read16(kTail);
    if (tail < kStart || tail >= kEnd) tail = kStart;
    const std::uint16_t next = Next(tail);
    // One slot always stays unused, so that a full ring differs from an empty one: 16 slots hold
    // 15 keys.
    if (next == memory_.Read16(kHead)) return false;
    memory_.Write16(0x400u + tail, static_cast<std::uint16_t>((scan_code << 8) | character));
    memory_.Write16(kTail, next);
    return true;
}

std::optional<std::uint16_t> KeyboardBuffer::Peek() const {
    if (Empty()) return std::nullopt;
    std::uint16_t head = memory_.Read16(kHead);
    if (head < kStart || head >= kEnd) head = kStart;
    return memory_.Read16(0x400u + head);
}

std::optional<std::uint16_t> KeyboardBuffer::Pop() {
    auto key = Peek();
    if (!key) return key;
    // The head is clamped here the same way Peek clamped it, so the pointer advances past the
    // entry that was returned.
    std::uint16_t head = memory_.Read16(kHead);
    if (head < kStart || head >= kEnd) head = kStart;
    memory_.Write16(kHead, Next(head));
    return key;
}

}  // namespace pc
