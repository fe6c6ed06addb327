/*
 * Models the VGA's DAC palette, input status 1 and mode sets on top of the shared Memory. Port
 * reads and writes move separate read and write cursors through the 768-byte DAC table, each
 * cursor advancing one colour per three data accesses. The timing queries keep no clock: the beam
 * line is worked out from the virtual time passed in, so status, next change and next retrace
 * depend only on that time. A mode set reloads the default palette and clears the matching video
 * memory, and RenderGraphics turns the frame buffer into RGB pixels through the DAC.
 */
#include "pc/vga.h"

#include <cstring>

#include "pc/memory.h"

namespace pc {

namespace {

// Line number (since power-on) at time t, and the time a line starts.
std::int64_t LineAt(VirtualTime t) { return ClocksAt(t, Vga::kDotClockHz, Vga::kDotsPerLine); }
VirtualTime LineStart(std::int64_t line) {
    // Round up so that LineAt(LineStart(n)) == n.
    VirtualTime t = TimeOfClock(line, Vga::kDotClockHz, Vga::kDotsPerLine);
    while (LineAt(t) < line) ++t;
    return t;
}

std::uint8_t StatusOfLine(std::int64_t line_in_frame) {
    std::uint8_t s = 0;
    if (line_in_frame >= Vga::kDisplayedLines) s |= 0x01;
    if (line_in_frame >= Vga::kRetraceFirstLine && line_in_frame <= Vga::kRetraceLastLine) s |= 0x08;
    return s;
}

}  // namespace

Vga::Vga(Memory& memory) : memory_(memory) { LoadDefaultDac(); }

void Vga::LoadDefaultDac() {
    // First 64 entries: the EGA rgbRGB set (primary bits 42, secondary 21),
    // which text mode's attribute palette reaches (0..5, 0x14, 7, 0x38..0x3F).
    for (int i = 0; i < 256; ++i) {
        // Only the low six bits of the index are used, so entries 64..255 repeat the first 64. For
        // example, e = 0x14 gives red 42, green 21 and blue 0, and e = 0x3F gives 63 in every
        // channel.
        const int e = i & 63;
        const std::uint8_t r = static_cast<std::uint8_t>(((e >> 2) & 1) * 42 + ((e >> 5) & 1) * 21);
        const std::uint8_t g = static_cast<std::uint8_t>(((e >> 1) & 1) * 42 + ((e >> 4) & 1) * 21);
        const std::uint8_t b = static_cast<std::uint8_t>((e & 1) * 42 + ((e >> 3) & 1) * 21);
        dac_[i * 3 + 0] = r;
        dac_[i * 3 + 1] = g;
        dac_[i * 3 + 2] = b;
    }
}

void Vga::SetMode(VideoMode mode) {
    mode_ = mode;
    LoadDefaultDac();
    if (mode == VideoMode::kGraphics320x200) {
        // Mode 13h zeroes the whole 64 KB graphics window. Text mode fills all 80x25 cells with a
        // space on attribute 0x07.
        std::memset(memory_.At(kFrameBuffer), 0, 65536);
    } else {
        for (std::uint32_t i = 0; i < 80 * 25; ++i) {
            memory_.Write8(kTextMemory + i * 2, 0x20);
            memory_.Write8(kTextMemory + i * 2 + 1, 0x07);
        }
    }
    cursor_row_ = 0;
    cursor_column_ = 0;
}

std::int64_t Vga::FrameAt(VirtualTime t) { return LineAt(t) / kLinesPerFrame; }

std::uint8_t Vga::InputStatus(VirtualTime now) const { return StatusOfLine(LineAt(now) % kLinesPerFrame); }

VirtualTime Vga::NextStatusChange(VirtualTime now) const {
    const std::int64_t line = LineAt(now);
    const std::uint8_t s = StatusOfLine(line % kLinesPerFrame);
    for (std::int64_t l = line + 1; l <= line + kLinesPerFrame; ++l) {
        if (StatusOfLine(l % kLinesPerFrame) != s) return LineStart(l);
    }
    return LineStart(line + 1);
}

VirtualTime Vga::NextRetraceStart(VirtualTime t) {
    const std::int64_t line = LineAt(t);
    std::int64_t frame = line / kLinesPerFrame;
    std::int64_t target = frame * kLinesPerFrame + kRetraceFirstLine;
    if (target < line || (target == line && LineStart(line) < t)) target += kLinesPerFrame;
    return LineStart(target);
}

std::uint8_t Vga::ReadPort(std::uint16_t port, VirtualTime now) {
    switch (port) {
    case 0x3C7: return dac_state_;
    case 0x3C8: return write_index_;
    case 0x3C9: {
        // read_index_ is 8 bits, so index * 3 + phase never passes 767, and the index wraps from
        // 255 back to 0.
        const std::uint8_t v = dac_[read_index_ * 3 + read_phase_];
        if (++read_phase_ == 3) {
            read_phase_ = 0;
            ++read_index_;
        }
        return v;
    }
    case 0x3DA: return InputStatus(now);
    default: return 0xFF;
    }
}

void Vga::WritePort(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case 0x3C7:
        // Writing a read index also sets the write index to the entry after it, and writing a
        // write index sets the read index to the entry before it. dac_state_ records which of the
        // two was written last.
        read_index_ = value;
        read_phase_ = 0;
        write_index_ = static_cast<std::uint8_t>(value + 1);
        dac_state_ = 3;
        break;
    case 0x3C8:
        write_index_ = value;
        write_phase_ = 0;
        read_index_ = static_cast<std::uint8_t>(value - 1);
        dac_state_ = 0;
        break;
    case 0x3C9:
        // Each component keeps only its low six bits. The colour is stored only once blue arrives,
        // and a write to 0x3C8 resets the phase, so a partly written triple is dropped.
        write_rgb_[write_phase_] = value & 63;
        if (++write_phase_ == 3) {
            write_phase_ = 0;
            std::memcpy(&dac_[write_index_ * 3], write_rgb_, 3);
            ++write_index_;
        }
        break;
    default: break;
    }
}

std::uint32_t Vga::DacToRgb(const std::uint8_t* rgb6) {
    // Widens 6 bits to 8 by copying the top two bits into the low two, so 63 becomes 255 and 42
    // becomes 168 | 2 = 170.
    auto widen = [](std::uint8_t v) { return static_cast<std::uint32_t>((v << 2) | (v >> 4)); };
    return (widen(rgb6[0]) << 16) | (widen(rgb6[1]) << 8) | widen(rgb6[2]);
}

void Vga::RenderGraphics(std::uint32_t* out) const {
    std::uint32_t lut[256];
    // The 256 colours are converted once, so each of the 64000 pixels needs only a table look-up.
    for (int i = 0; i < 256; ++i) lut[i] = DacToRgb(&dac_[i * 3]);
    const std::uint8_t* fb = memory_.Data() + kFrameBuffer;
    for (int i = 0; i < 320 * 200; ++i) out[i] = lut[fb[i]];
}

}  // namespace pc
