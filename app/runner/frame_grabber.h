#pragma once
// The picture the emulated VGA shows at a retrace, taken again only when
// what it is made of (mode, frame buffer or text memory, DAC, blink phase)
// has changed, with the rows that differ from the last one. A screen that
// stands still costs two memory comparisons a frame.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/runner/screen_capture.h"
#include "pc/vga.h"

namespace pc {
class Machine;
}

namespace runner {

class FrameGrabber {
public:
    // The font for text mode; without one, text mode shows a black screen.
    explicit FrameGrabber(std::optional<VgaFont> font) : font_(std::move(font)) {}

    // Takes the picture at virtual time `now`. True when it changed; then
    // `first_row`..`last_row` are the rows that differ (all rows when the
    // size changed).
    bool Grab(const pc::Machine& machine, std::int64_t now, int& first_row, int& last_row);
    const runner::Picture& Picture() const { return picture_; }
    // Forgets the last picture: the next Grab reports every row.
    void Invalidate() { inputs_.clear(); }
    // The picture at `now`, taken afresh.
    runner::Picture Capture(const pc::Machine& machine, std::int64_t now) const;

private:

    std::optional<VgaFont> font_;
    std::vector<std::uint8_t> inputs_;  // mode, blink phase, DAC, memory the picture was made from
    std::vector<std::uint8_t> scratch_;
    runner::Picture picture_;
};

// The blink phase of text mode at virtual time t: 16 frames on, 16 off.
bool BlinkOn(std::int64_t t);

}  // namespace runner
