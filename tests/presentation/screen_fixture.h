#pragma once
// A machine with the disk's pictures unpacked and the display in mode 13h,
// as the main sequence leaves it before the introduction, plus scripted
// keys, pictures taken at chosen virtual times and a stand-in for the
// sound card's interrupt.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/machine.h"
#include "tests/test_machine.h"

namespace presentation_test {

using pc::VirtualTime;

inline constexpr VirtualTime Seconds(double s) { return static_cast<VirtualTime>(s * 1e9); }

// What the frame buffer and the DAC held at one moment.
struct Snapshot {
    VirtualTime at = 0;
    std::vector<std::uint8_t> screen;  // 64000 bytes
    std::array<std::uint8_t, 768> dac{};
};

class ScreenPc {
public:
    ScreenPc();
    ~ScreenPc();

    // Types the key (scan code, character) at virtual time t.
    void KeyAt(VirtualTime t, std::uint8_t scan, std::uint8_t character = 0);
    // Keeps a copy of the screen and the DAC at t.
    void SnapAt(VirtualTime t);
    // Raises the stand-in sound interrupt at t; it sends the end of
    // interrupt and runs `handler` as the sound card's handler would.
    void InterruptAt(VirtualTime t, std::function<void()> handler);

    // Runs `piece` after the main sequence's steps up to the unpacking.
    runner::RunResult Run(const std::function<void()>& piece, bool unpack = true);

    pc::Machine& machine() { return *pc_.machine; }
    const Snapshot& snap(std::size_t i) const { return snaps_.at(i); }
    std::size_t snap_count() const { return snaps_.size(); }

private:
    testing_support::TestPc pc_;
    std::vector<std::unique_ptr<pc::Timer>> timers_;
    std::vector<Snapshot> snaps_;
};

// Pixels of `colour` in the text row's character cells (y = 8r+3 .. 8r+10).
int CountInTextRow(const std::vector<std::uint8_t>& screen, int row, std::uint8_t colour);

// The painted pictures, as the packer packs them.
struct Pictures {
    std::vector<std::uint8_t> palette, background, logo, font, strip;
};
const Pictures& PaintedPictures();

}  // namespace presentation_test
