#pragma once
// The LZHUF scheme of the packed data file: LZSS over a 4096-byte ring
// whose literals and match lengths share one adaptive Huffman tree, and
// whose offsets carry their upper six bits in a fixed prefix code. The
// decoder and the content packer both use the model here, so the packer's
// tree always moves exactly as the decoder's does.
#include <cstdint>

namespace lzhuf {

inline constexpr std::uint32_t N = 4096;          // ring size
inline constexpr std::uint32_t F = 60;            // longest match
inline constexpr std::uint32_t THRESHOLD = 2;     // matches are at least 3 bytes
inline constexpr std::uint32_t N_CHAR = 256 - THRESHOLD + F;  // 314 symbols
inline constexpr std::uint32_t T = N_CHAR * 2 - 1;            // 627 tree nodes
inline constexpr std::uint32_t R = T - 1;                     // the root
inline constexpr std::uint32_t kRingStart = N - F;            // first write position (4036)

// Table sizes in bytes as the program takes them from the low pool.
inline constexpr std::uint32_t kRingBytes = 4160;
inline constexpr std::uint32_t kFreqBytes = 1264;    // T + 1 entries, padded
inline constexpr std::uint32_t kParentBytes = 1888;  // T + N_CHAR entries, padded
inline constexpr std::uint32_t kChildBytes = 1264;   // T entries, padded

// The three arrays of the adaptive tree, each 16-bit.
struct HuffTables {
    std::uint16_t* freq;    // [T + 1]; freq[T] is a 0xFFFF sentinel
    std::uint16_t* parent;  // [T + N_CHAR]; parent[T + s] is the leaf of symbol s
    std::uint16_t* child;   // [T]; a leaf holds T + its symbol
};

inline void InitHuffModel(const HuffTables& m) {
    for (std::uint32_t s = 0; s < N_CHAR; ++s) {
        m.freq[s] = 1;
        m.child[s] = static_cast<std::uint16_t>(s + T);
        m.parent[s + T] = static_cast<std::uint16_t>(s);
    }
    std::uint32_t i = 0;
    for (std::uint32_t j = N_CHAR; j <= R; ++j) {
        m.freq[j] = static_cast<std::uint16_t>(m.freq[i] + m.freq[i + 1]);
        m.child[j] = static_cast<std::uint16_t>(i);
        m.parent[i] = static_cast<std::uint16_t>(j);
        m.parent[i + 1] = static_cast<std::uint16_t>(j);
        i += 2;
    }
    m.freq[T] = 0xFFFF;
    m.parent[R] = 0;
}

// Counts symbol s once more and keeps the tree ordered by count. There is
// no rescaling: a stream holds at most 65221 symbols before the root's
// count would pass 16 bits.
inline void UpdateHuffModel(const HuffTables& m, std::uint32_t s) {
    std::uint32_t c = m.parent[s + T];
    do {
        const std::uint16_t k = ++m.freq[c];
        if (k > m.freq[c + 1]) {
            std::uint32_t l = c + 1;
            while (k > m.freq[l + 1]) ++l;
            m.freq[c] = m.freq[l];
            m.freq[l] = k;
            const std::uint32_t i = m.child[c];
            m.parent[i] = static_cast<std::uint16_t>(l);
            if (i < T) m.parent[i + 1] = static_cast<std::uint16_t>(l);
            const std::uint32_t j = m.child[l];
            m.child[l] = static_cast<std::uint16_t>(i);
            m.parent[j] = static_cast<std::uint16_t>(c);
            if (j < T) m.parent[j + 1] = static_cast<std::uint16_t>(c);
            m.child[c] = static_cast<std::uint16_t>(j);
            c = l;
        }
        c = m.parent[c];
    } while (c != 0);
}

// The offset code: the first 8 bits of a code select the upper six bits of
// the offset and the code's total length (3..8 bits before the six low
// bits are appended, less the two that the first 8 bits already hold).
struct OffsetTables {
    std::uint8_t high[256];
    std::uint8_t length[256];
};

constexpr OffsetTables MakeOffsetTables() {
    OffsetTables t{};
    // (upper bits from, upper bits to, entries each, code length)
    struct Group {
        int first, last, repeat, length;
    };
    constexpr Group groups[] = {{0, 0, 32, 3}, {1, 3, 16, 4}, {4, 11, 8, 5}, {12, 23, 4, 6}, {24, 47, 2, 7}, {48, 63, 1, 8}};
    int at = 0;
    for (const Group& g : groups) {
        for (int v = g.first; v <= g.last; ++v) {
            for (int r = 0; r < g.repeat; ++r) {
                t.high[at] = static_cast<std::uint8_t>(v);
                t.length[at] = static_cast<std::uint8_t>(g.length);
                ++at;
            }
        }
    }
    return t;
}

inline constexpr OffsetTables kOffsetTables = MakeOffsetTables();

}  // namespace lzhuf
