#pragma once
// Reads packed pattern bytes straight from the image, never past its end:
// a byte beyond the image reads as 0, which closes the row, so a pattern cut
// short by the end of the file just has empty rows from there on.
#include <cstdint>

#include "music/music.h"
#include "music/s3m_image.h"

class PatternCursor {
public:
    PatternCursor(const ModuleRecord& m, const std::uint8_t* at)
        : image_(m.image), size_(m.imageSize), position_(s3m_image::OffsetOf(m, at)) {}

    std::uint8_t Next() { return position_ < size_ ? image_[position_++] : 0; }
    void Skip(std::uint32_t n) { position_ = n < size_ - position_ ? position_ + n : size_; }
    const std::uint8_t* Pointer() const { return image_ + position_; }

    // Steps over one packed row, up to and past its closing zero byte.
    void SkipRow() {
        for (std::uint8_t flag = Next(); flag != 0; flag = Next())
            Skip((flag & 0x20 ? 2u : 0u) + (flag & 0x40 ? 1u : 0u) + (flag & 0x80 ? 2u : 0u));
    }

private:
    const std::uint8_t* image_;
    std::uint32_t size_;
    std::uint32_t position_;
};
