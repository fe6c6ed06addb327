#pragma once
// The VGA as this program uses it: mode 13h (320x200, 256 colours, frame
// buffer at 0xA0000) and colour text mode 3 (80x25 cells at 0xB8000), the
// DAC and input status 1.
//
//   port   access  meaning
//   0x3C7  write   DAC read index (three 0x3C9 reads per colour follow)
//          read    DAC state: 3 after a read-index write, 0 after a write-index write
//   0x3C8  write   DAC write index (three 0x3C9 writes per colour follow)
//          read    current write index
//   0x3C9  r/w     DAC data, 6 bits, red, green, blue; the index advances after blue
//   0x3DA  read    input status 1: bit 3 vertical retrace, bit 0 display disabled
//
// Timing (mode 13h; mode 3 differs by 0.001 Hz): 25.175 MHz dot clock, 800
// dots a line, 449 lines a frame, 70.086 Hz. Lines 0..399 are displayed,
// the vertical sync (bit 3) covers lines 412 and 413 only, 63.6 us a frame.
// Bit 0 is modelled for the vertical blank (lines 400..448) only; the
// horizontal blanks are not seen by anything this machine runs.
#include <array>
#include <cstdint>

#include "pc/virtual_time.h"

namespace pc {

class Memory;

enum class VideoMode : std::uint8_t { kText80x25 = 3, kGraphics320x200 = 0x13 };

class Vga {
public:
    static constexpr std::int64_t kDotClockHz = 25175000;
    static constexpr std::int64_t kDotsPerLine = 800;
    static constexpr std::int64_t kLinesPerFrame = 449;
    static constexpr std::int64_t kRetraceFirstLine = 412;
    static constexpr std::int64_t kRetraceLastLine = 413;
    static constexpr std::int64_t kDisplayedLines = 400;

    explicit Vga(Memory& memory);

    void SetMode(VideoMode mode);  // the BIOS mode set: clears the screen, loads the default DAC
    VideoMode Mode() const { return mode_; }

    std::uint8_t ReadPort(std::uint16_t port, VirtualTime now);
    void WritePort(std::uint16_t port, std::uint8_t value);

    std::uint8_t InputStatus(VirtualTime now) const;
    // The first time after `now` at which InputStatus changes.
    VirtualTime NextStatusChange(VirtualTime now) const;
    // Start time of the retrace that begins at or after `t`.
    static VirtualTime NextRetraceStart(VirtualTime t);
    static std::int64_t FrameAt(VirtualTime t);

    const std::array<std::uint8_t, 768>& Dac() const { return dac_; }
    void SetCursor(std::uint8_t row, std::uint8_t column) {
        cursor_row_ = row;
        cursor_column_ = column;
    }
    std::uint8_t CursorRow() const { return cursor_row_; }
    std::uint8_t CursorColumn() const { return cursor_column_; }

    // 32-bit 0x00RRGGBB pixels of mode 13h through the DAC, 320x200.
    void RenderGraphics(std::uint32_t* out) const;
    static std::uint32_t DacToRgb(const std::uint8_t* rgb6);

private:
    void LoadDefaultDac();

    Memory& memory_;
    VideoMode mode_ = VideoMode::kText80x25;
    std::array<std::uint8_t, 768> dac_{};
    std::uint8_t write_index_ = 0;
    std::uint8_t read_index_ = 0;
    std::uint8_t write_phase_ = 0;
    std::uint8_t read_phase_ = 0;
    std::uint8_t dac_state_ = 0;
    std::uint8_t write_rgb_[3] = {0, 0, 0};
    std::uint8_t cursor_row_ = 0;
    std::uint8_t cursor_column_ = 0;
};

}  // namespace pc
