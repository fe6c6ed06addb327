/*
 * Decodes one LZHUF stream into a caller's buffer. BitReader hands out bits most significant
 * first. DecodeSymbol walks the shared adaptive tree and updates it after every symbol.
 * DecodeOffset turns an 8-bit prefix plus extra bits into a 12-bit ring distance. UnpackStreamInto
 * resets the tree, fills the ring with spaces, then writes literals and copies matches from the
 * ring until the wanted length is reached. The tables in UnpackWork are reused by every call, so
 * one stream has to finish before the next one starts.
 */
#include "presentation/lzhuf_decoder.h"

namespace {

using namespace lzhuf;

// Most significant bit first, byte after byte, refilled while 8 bits or
// fewer are left.
class BitReader {
public:
    BitReader(const std::uint8_t* bytes, std::uint32_t length) : bytes_(bytes), length_(length) {}

    std::uint32_t ReadBit() {
        Refill();
        const std::uint32_t bit = bit_buffer_ >> 15;
        bit_buffer_ = static_cast<std::uint16_t>(bit_buffer_ << 1);
        --bit_count_;
        return bit;
    }

    std::uint32_t ReadBits8() {
        Refill();
        const std::uint32_t byte = bit_buffer_ >> 8;
        bit_buffer_ = static_cast<std::uint16_t>(bit_buffer_ << 8);
        bit_count_ = static_cast<std::uint8_t>(bit_count_ - 8);
        return byte;
    }

private:
    void Refill() {
        // Leaves 9 to 16 bits buffered, so ReadBits8 can always take a full byte; reads past the
        // end of the stream feed zero bytes.
        while (bit_count_ <= 8) {
            const std::uint32_t b = read_index_ < length_ ? bytes_[read_index_] : 0;
            ++read_index_;
            // Each byte lands just below the bits still held: with 0 held it fills the top byte
            // (shift 8), with 8 held it fills the low byte (shift 0).
            bit_buffer_ = static_cast<std::uint16_t>(bit_buffer_ | (b << (8 - bit_count_)));
            bit_count_ = static_cast<std::uint8_t>(bit_count_ + 8);
        }
    }

    const std::uint8_t* bytes_;
    std::uint32_t length_;
    std::uint32_t read_index_ = 0;
    std::uint16_t bit_buffer_ = 0;
    std::uint8_t bit_count_ = 0;
};

std::uint32_t DecodeSymbol(BitReader& in, const HuffTables& m) {
    // child[R] is the first of the root's two children, and adding the bit picks its sibling; any
    // value of T or more is a leaf holding T + symbol.
    std::uint32_t c = m.child[R];
    while (c < T) c = m.child[c + in.ReadBit()];
    const std::uint32_t s = c - T;
    UpdateHuffModel(m, s);
    return s;
}

std::uint32_t DecodeOffset(BitReader& in) {
    std::uint32_t i = in.ReadBits8();
    const std::uint32_t hi = kOffsetTables.high[i];
    const std::uint32_t n = kOffsetTables.length[i] - 2u;
    // Worked: byte 0x05 falls in the first group, giving upper bits 0 and length 3, so one more
    // bit is read; with that bit 1, i becomes 11 and the offset is 11.
    for (std::uint32_t k = 0; k < n; ++k) i = (i << 1) + in.ReadBit();
    return (hi << 6) | (i & 63);
}

}  // namespace

std::uint32_t UnpackStreamInto(const std::uint8_t* packed, std::uint32_t packed_length, std::uint8_t* destination,
                               std::uint32_t destination_size, std::uint32_t stored_length, const UnpackWork& work) {
    const std::uint32_t limit = stored_length < destination_size ? stored_length : destination_size;
    BitReader in(packed, packed_length);
    InitHuffModel(work.model);
    for (std::uint32_t i = 0; i < kRingStart; ++i) work.ring[i] = ' ';
    std::uint32_t r = kRingStart;
    std::uint32_t count = 0;
    auto put = [&](std::uint8_t b) {
        if (count < destination_size) destination[count] = b;
        work.ring[r] = b;
        r = (r + 1) & (N - 1);
        ++count;
    };
    // The test follows each symbol, so one symbol is always decoded and a
    // match may carry the count past the stored length.
    do {
        const std::uint32_t s = DecodeSymbol(in, work.model);
        if (s < 256) {
            put(static_cast<std::uint8_t>(s));
        } else {
            // Offset 0 means the byte just written: with r at 4036, p is 4035.
            const std::uint32_t p = (r - DecodeOffset(in) - 1) & (N - 1);
            // Symbols 256 to 313 give lengths 3 to 60.
            const std::uint32_t length = s - 253;
            // Bytes are copied one at a time, so a match that overlaps the write position repeats
            // what it has just written.
            for (std::uint32_t k = 0; k < length; ++k) put(work.ring[(p + k) & (N - 1)]);
        }
    } while (count < limit);
    return count < destination_size ? count : destination_size;
}
