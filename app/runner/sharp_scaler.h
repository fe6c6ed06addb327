#pragma once
// "Sharp" scaling of the emulated picture to the window: each axis is
// first enlarged by the largest whole factor that fits (nearest neighbour,
// so every emulated pixel stays a crisp block), then brought to the final
// size by one linear pass, which only blends the edges between blocks.
// Done on the CPU, row by row, so a frame in which only the status strip
// changed costs only the strip's rows.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace runner {

class SharpScaler {
public:
    // Sets the source and output sizes (each at least 1).
    void Configure(int source_width, int source_height, int output_width, int output_height);
    int SourceWidth() const { return source_width_; }
    int SourceHeight() const { return source_height_; }
    int OutputWidth() const { return static_cast<int>(columns_.size()); }
    int OutputHeight() const { return static_cast<int>(rows_.size()); }

    // Output rows [first, end) that depend on source rows first..last.
    void OutputRowsFor(int source_first, int source_last, int& first, int& end) const;
    // Writes output rows [first, end) from `source` (0x00RRGGBB, source
    // size) to `out`, whose row y - first starts at out + (y - first) * pitch.
    void Scale(const std::uint32_t* source, int first, int end, std::uint32_t* out, std::size_t pitch);

private:
    // For each output pixel along one axis: the two source pixels it lies
    // between and the weight of the second, 0..256.
    struct Tap {
        std::uint16_t a;
        std::uint16_t b;
        std::uint16_t weight;
    };
    static std::vector<Tap> AxisTaps(int source_size, int output_size);
    const std::uint32_t* ScaledRow(const std::uint32_t* source, int source_row);

    int source_width_ = 0;
    int source_height_ = 0;
    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    int whole_across_ = 0;  // output width / source width when whole, else 0
    // Source rows scaled horizontally, reused by the output rows of one Scale call.
    std::vector<std::uint32_t> scaled_rows_;
    std::vector<std::uint32_t> scaled_stamp_;
    std::uint32_t stamp_ = 0;
};

// a + (b - a) * weight / 256 for each 8-bit channel of 0x00RRGGBB.
inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t rb = (((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8) & 0xFF00FF;
    const std::uint32_t g = (((a & 0x00FF00) * keep + (b & 0x00FF00) * weight) >> 8) & 0x00FF00;
    return rb | g;
}

}  // namespace runner
