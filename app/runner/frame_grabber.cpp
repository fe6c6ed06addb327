/*
 * Renders the emulated VGA into an RGB picture and reports which rows changed since the last one.
 * Grab packs mode, blink phase, DAC and the shown memory into scratch_ and compares it with
 * inputs_, the bytes the current picture_ was made from; an exact match returns false without
 * rendering anything. In mode 13h with an unchanged mode, blink byte and DAC, only the 320-byte
 * rows that differ are looked up again through a 256-entry palette table. In every other case
 * Capture renders afresh and changed rows are found by comparing pixels. Invalidate empties
 * inputs_, so the next Grab cannot take the early exit.
 */
#include "app/runner/frame_grabber.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"

namespace runner {

// Frames 0..15 are on, 16..31 off, and so on: frame 20 gives 20 / 16 = 1, which is odd, so it is
// off.
bool BlinkOn(std::int64_t t) { return (pc::Vga::FrameAt(t) / 16) % 2 == 0; }

runner::Picture FrameGrabber::Capture(const pc::Machine& machine, std::int64_t now) const {
    if (machine.vga.Mode() == pc::VideoMode::kGraphics320x200) return CaptureGraphics(machine);
    if (font_) return CaptureText(machine, *font_, true, BlinkOn(now));
    // Text mode without a font gives an all-zero 720x400 picture.
    return runner::Picture{720, 400, std::vector<std::uint32_t>(720 * 400, 0)};
}

bool FrameGrabber::Grab(const pc::Machine& machine, std::int64_t now, int& first_row, int& last_row) {
    const bool graphics = machine.vga.Mode() == pc::VideoMode::kGraphics320x200;
    const bool blink_on = BlinkOn(now);
    const auto& dac = machine.vga.Dac();
    const std::uint8_t* memory = machine.memory.Data() + (graphics ? pc::kFrameBuffer : pc::kTextMemory);
    const std::size_t memory_size = graphics ? 320 * 200 : 80 * 25 * 2;

    // Layout: byte 0 is the mode, byte 1 the blink phase, then the DAC, then memory. In graphics
    // the blink byte is forced to 0, so the phase turning never forces a redraw there.
    scratch_.resize(2 + dac.size() + memory_size);
    scratch_[0] = static_cast<std::uint8_t>(machine.vga.Mode());
    scratch_[1] = graphics ? 0 : static_cast<std::uint8_t>(blink_on);
    std::memcpy(&scratch_[2], dac.data(), dac.size());
    std::memcpy(&scratch_[2 + dac.size()], memory, memory_size);
    // Same inputs, same picture: first_row and last_row are left untouched.
    if (scratch_ == inputs_) return false;
    // Mode 13h under the same DAC: only rows whose pixels changed are
    // looked up again (the menu's strip changes every frame, the rest
    // seldom).
    const std::size_t head = 2 + dac.size();
    // A matching size and head means the same mode and DAC, and picture_ must already be 320x200
    // to be patched row by row in place.
    if (graphics && inputs_.size() == scratch_.size() && std::equal(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(head), inputs_.begin()) &&
        picture_.width == 320 && picture_.height == 200) {
        std::uint32_t lut[256];
        for (int i = 0; i < 256; ++i) lut[i] = pc::Vga::DacToRgb(&dac[static_cast<std::size_t>(i) * 3]);
        // Starting past the ends lets min and the assignment below pick the real bounds.
        first_row = 200;
        last_row = -1;
        for (int y = 0; y < 200; ++y) {
            const std::size_t at = head + static_cast<std::size_t>(y) * 320;
            if (std::memcmp(&scratch_[at], &inputs_[at], 320) == 0) continue;
            first_row = std::min(first_row, y);
            last_row = y;
            std::uint32_t* row = &picture_.pixels[static_cast<std::size_t>(y) * 320];
            for (std::size_t x = 0; x < 320; ++x) row[x] = lut[scratch_[at + x]];
        }
        // The swap keeps the old buffer in scratch_ for reuse next call, without reallocating.
        inputs_.swap(scratch_);
        return last_row >= 0;
    }
    // inputs_ is updated before Capture, which reads the machine and not these bytes.
    inputs_.swap(scratch_);

    runner::Picture next = Capture(machine, now);
    // A size change, such as a mode switch or a first call on an empty picture, reports every row.
    if (next.width != picture_.width || next.height != picture_.height) {
        picture_ = std::move(next);
        first_row = 0;
        last_row = picture_.height - 1;
        return true;
    }
    first_row = picture_.height;
    last_row = -1;
    const std::size_t width = static_cast<std::size_t>(picture_.width);
    for (int y = 0; y < picture_.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * width;
        if (std::memcmp(&next.pixels[at], &picture_.pixels[at], width * sizeof(std::uint32_t)) == 0) continue;
        first_row = std::min(first_row, y);
        last_row = y;
    }
    picture_ = std::move(next);
    return last_row >= 0;
}

}  // namespace runner
