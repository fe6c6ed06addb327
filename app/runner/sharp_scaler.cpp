/*
 * Builds a tap table for each axis once per size change, then makes output rows on demand. Each
 * source row a Scale call needs is scaled across once and cached. Each output row then copies one
 * cached row or blends two. Configure must run before Scale; stamps mark which cached rows belong
 * to the current call.
 */
#include "app/runner/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace runner {

std::vector<SharpScaler::Tap> SharpScaler::AxisTaps(int source_size, int output_size) {
    // Example: 320 source pixels into 1000 give factor 3, an enlarged width of 960 and a final
    // linear step from 960 to 1000. When the output is smaller than the source, factor 1 makes
    // this a plain linear pass.
    const int factor = std::max(1, output_size / source_size);
    const int enlarged = source_size * factor;
    std::vector<Tap> taps(static_cast<std::size_t>(output_size));
    for (int o = 0; o < output_size; ++o) {
        // Centre of output pixel o in the enlarged picture's pixel grid.
        const double x = (o + 0.5) * enlarged / output_size - 0.5;
        const double base = std::floor(x);
        int i0 = static_cast<int>(base);
        double f = x - base;
        // The first output pixel's centre can fall before pixel 0 (o = 0 above gives -0.02), so it
        // is clamped to take pixel 0 whole.
        if (i0 < 0) {
            i0 = 0;
            f = 0;
        }
        const int i1 = std::min(i0 + 1, enlarged - 1);
        i0 = std::min(i0, enlarged - 1);
        Tap t{static_cast<std::uint16_t>(i0 / factor), static_cast<std::uint16_t>(i1 / factor), 0};
        // Neighbours inside one block map to the same source pixel and keep weight 0, so only
        // block edges blend. Example: output 500 lies at 479.98, between enlarged pixels 479 and
        // 480; these are source pixels 159 and 160, with weight 251.
        if (t.a != t.b) t.weight = static_cast<std::uint16_t>(std::lround(f * 256));
        // A weight that rounds to 256 means all of b, so the tap becomes an unblended one on b.
        if (t.weight == 256) t = {t.b, t.b, 0};
        taps[static_cast<std::size_t>(o)] = t;
    }
    return taps;
}

void SharpScaler::Configure(int source_width, int source_height, int output_width, int output_height) {
    source_width = std::max(1, source_width);
    source_height = std::max(1, source_height);
    output_width = std::max(1, output_width);
    output_height = std::max(1, output_height);
    // Unchanged sizes return early, so the cached rows and stamps survive.
    if (source_width == source_width_ && source_height == source_height_ && output_width == OutputWidth() &&
        output_height == OutputHeight())
        return;
    source_width_ = source_width;
    source_height_ = source_height;
    columns_ = AxisTaps(source_width, output_width);
    rows_ = AxisTaps(source_height, output_height);
    whole_across_ = output_width % source_width == 0 ? output_width / source_width : 0;
    scaled_rows_.assign(static_cast<std::size_t>(source_height) * static_cast<std::size_t>(output_width), 0);
    scaled_stamp_.assign(static_cast<std::size_t>(source_height), 0);
    stamp_ = 0;
}

void SharpScaler::OutputRowsFor(int source_first, int source_last, int& first, int& end) const {
    first = OutputHeight();
    end = 0;
    for (int y = 0; y < OutputHeight(); ++y) {
        const Tap& t = rows_[static_cast<std::size_t>(y)];
        const bool touches = (t.a >= source_first && t.a <= source_last) || (t.b >= source_first && t.b <= source_last);
        if (!touches) continue;
        first = std::min(first, y);
        end = y + 1;
    }
    // When no output row touches the source rows, the range is empty: first = end = 0.
    if (end == 0) first = 0;
}

const std::uint32_t* SharpScaler::ScaledRow(const std::uint32_t* source, int source_row) {
    const std::size_t width = columns_.size();
    std::uint32_t* row = &scaled_rows_[static_cast<std::size_t>(source_row) * width];
    // A row whose stamp matches was already scaled in this Scale call and is reused by any later
    // output row that needs it.
    if (scaled_stamp_[static_cast<std::size_t>(source_row)] == stamp_) return row;
    scaled_stamp_[static_cast<std::size_t>(source_row)] = stamp_;
    const std::uint32_t* in = source + static_cast<std::size_t>(source_row) * static_cast<std::size_t>(source_width_);
    if (whole_across_ > 0) {
        // Blocks only: each source pixel repeated, no taps to look up.
        std::uint32_t* out = row;
        for (int x = 0; x < source_width_; ++x, out += whole_across_) std::fill_n(out, whole_across_, in[x]);
        return row;
    }
    for (std::size_t x = 0; x < width; ++x) {
        const Tap& t = columns_[x];
        row[x] = t.weight == 0 ? in[t.a] : Blend(in[t.a], in[t.b], t.weight);
    }
    return row;
}

void SharpScaler::Scale(const std::uint32_t* source, int first, int end, std::uint32_t* out, std::size_t pitch) {
    // A new stamp: rows scaled by an earlier call may hold an older picture.
    if (++stamp_ == 0) {
        std::fill(scaled_stamp_.begin(), scaled_stamp_.end(), 0);
        stamp_ = 1;
    }
    const std::size_t width = columns_.size();
    first = std::max(first, 0);
    end = std::min(end, OutputHeight());
    for (int y = first; y < end; ++y) {
        const Tap& t = rows_[static_cast<std::size_t>(y)];
        std::uint32_t* dst = out + static_cast<std::size_t>(y - first) * pitch;
        const std::uint32_t* a = ScaledRow(source, t.a);
        if (t.weight == 0) {
            std::memcpy(dst, a, width * sizeof(std::uint32_t));
            continue;
        }
        const std::uint32_t* b = ScaledRow(source, t.b);
        for (std::size_t x = 0; x < width; ++x) dst[x] = Blend(a[x], b[x], t.weight);
    }
}

}  // namespace runner
