// The unpacker against streams built symbol by symbol, and the packer's
// streams against the unpacker.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "presentation/lzhuf_decoder.h"
#include "tools/content/lzhuf_encoder.h"
#include "tools/paint/paint.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using content::LzhufStreamWriter;

// The unpacker's tables, as large as the program takes them.
struct Tables {
    Bytes ring = Bytes(lzhuf::kRingBytes, 0xEE);
    std::vector<std::uint16_t> freq = std::vector<std::uint16_t>(lzhuf::kFreqBytes / 2);
    std::vector<std::uint16_t> parent = std::vector<std::uint16_t>(lzhuf::kParentBytes / 2);
    std::vector<std::uint16_t> child = std::vector<std::uint16_t>(lzhuf::kChildBytes / 2);
    UnpackWork Work() { return {ring.data(), {freq.data(), parent.data(), child.data()}}; }
};

constexpr std::uint8_t kGuard = 0xA5;

// Unpacks into a buffer of `size` bytes followed by guard bytes; fails
// the test if a guard byte changed.
Bytes Unpack(const Bytes& packed, std::uint32_t stored_length, std::uint32_t size, std::uint32_t* written = nullptr) {
    Tables t;
    Bytes out(size + 64, kGuard);
    const std::uint32_t n = UnpackStreamInto(packed.data(), static_cast<std::uint32_t>(packed.size()), out.data(), size,
                                             stored_length, t.Work());
    if (written) *written = n;
    for (std::uint32_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], kGuard) << "written past the buffer at " << i;
    out.resize(size);
    return out;
}

TEST(Unpacker, DecodesStreamsOfChosenSymbols) {
    struct Case {
        std::string name;
        void (*write)(LzhufStreamWriter&);
        std::uint32_t stored_length;
        std::string expected;
    };
    const Case cases[] = {
        // The ring starts as spaces below 4036: a first match copies them.
        {"first symbol a match into the spaces", [](LzhufStreamWriter& w) { w.Match(5, 200); }, 5, "     "},
        {"first match right behind the start", [](LzhufStreamWriter& w) { w.Match(3, 0); w.Literal('x'); }, 4, "   x"},
        // Offset 0 copies the byte just written, again and again.
        {"length 60 at offset 0 repeats the last byte",
         [](LzhufStreamWriter& w) { w.Literal('k'); w.Match(60, 0); }, 61, std::string(61, 'k')},
        {"an overlapping match repeats a pattern",
         [](LzhufStreamWriter& w) { w.Literal('a'); w.Literal('b'); w.Match(6, 1); }, 8, "abababab"},
        {"literals of every kind", [](LzhufStreamWriter& w) { for (int b : {0, 255, 128, 32}) w.Literal(static_cast<std::uint8_t>(b)); },
         4, std::string("\0\xFF\x80 ", 4)},
    };
    for (const Case& c : cases) {
        LzhufStreamWriter w;
        c.write(w);
        const Bytes out = Unpack(w.Finish(), c.stored_length, c.stored_length);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.name;
    }
}

TEST(Unpacker, AMatchThatReachesTheStoredLengthRunsToItsEnd) {
    LzhufStreamWriter w;
    w.Literal('q');
    w.Match(60, 0);
    w.Literal('z');  // never decoded
    std::uint32_t written = 0;
    const Bytes out = Unpack(w.Finish(), 10, 100, &written);
    EXPECT_EQ(written, 61u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 61), std::string(61, 'q'));
    EXPECT_EQ(out[61], kGuard);
}

TEST(Unpacker, AtLeastOneSymbolIsDecodedEvenForLengthZero) {
    LzhufStreamWriter w;
    w.Literal('a');
    std::uint32_t written = 0;
    const Bytes out = Unpack(w.Finish(), 0, 4, &written);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(out[0], 'a');
}

TEST(Unpacker, BytesPastThePackedStreamReadAsZero) {
    // The last symbol's refill reads up to two bytes past the stream: the
    // same stream with zero bytes after it, or with its final bytes cut
    // where they are zero padding, decodes the same.
    LzhufStreamWriter w;
    for (int i = 0; i < 40; ++i) w.Literal(static_cast<std::uint8_t>('a' + i % 7));
    w.Match(17, 6);
    Bytes packed = w.Finish();
    const Bytes plain = Unpack(packed, 57, 57);
    Bytes padded = packed;
    padded.insert(padded.end(), {0, 0});
    EXPECT_EQ(Unpack(padded, 57, 57), plain);
    Bytes noisy = packed;
    noisy.insert(noisy.end(), {0xFF, 0xFF});
    Tables t;
    Bytes out(57);
    // Stale bytes after the chunk are not read: the length given is the limit.
    UnpackStreamInto(noisy.data(), static_cast<std::uint32_t>(packed.size()), out.data(), 57, 57, t.Work());
    EXPECT_EQ(out, plain);
}

TEST(Unpacker, NeverWritesPastItsBufferWhateverTheStoredLength) {
    const Bytes data(3000, 'w');
    const Bytes packed = content::PackLzhuf(data);
    for (std::uint32_t stored : {3000u, 3001u, 0xFFFFFFFFu}) {
        std::uint32_t written = 0;
        const Bytes out = Unpack(packed, stored, 1000, &written);
        EXPECT_EQ(written, 1000u);
        EXPECT_EQ(out, Bytes(1000, 'w'));
    }
    // Garbage ends when the buffer is full, too.
    Bytes junk(500);
    std::mt19937 rng(3);
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
    Unpack(junk, 0xFFFFFFFFu, 4096);
}

TEST(Packer, EveryPictureAndTheFontComeBackUnchanged) {
    paint::Bytes font, logo;
    std::string error;
    ASSERT_TRUE(paint::MakeFontSheet(std::string(TAVREN_SOURCE_DIR) + "/content/font.txt", font, error)) << error;
    ASSERT_TRUE(paint::MakeLogo(std::string(TAVREN_SOURCE_DIR) + "/content/art/logo.txt", logo, error)) << error;
    const std::vector<std::pair<std::string, Bytes>> assets = {
        {"palette", paint::MakePalette()}, {"background", paint::MakeBackground()}, {"logo", logo},
        {"font", font},                     {"strip", paint::MakeStrip(font)}};
    for (const auto& [name, data] : assets) {
        const Bytes packed = content::PackLzhuf(data);
        const auto n = static_cast<std::uint32_t>(data.size());
        EXPECT_EQ(Unpack(packed, n, n), data) << name;
        EXPECT_LT(packed.size(), data.size()) << name;
    }
}

TEST(Packer, RandomAndRepetitiveDataComeBackUnchanged) {
    std::mt19937 rng(1996);
    std::vector<Bytes> inputs;
    inputs.emplace_back();  // empty
    inputs.emplace_back(1, 'x');
    inputs.emplace_back(64000, ' ');  // matches all the way from the first byte
    for (std::size_t size : {7u, 300u, 5000u, 64000u}) {
        Bytes noise(size), text(size);
        for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
        // Few symbols and repeats at every distance, some past the window.
        for (std::size_t i = 0; i < size; ++i)
            text[i] = i >= 4100 && rng() % 4 ? text[i - 4096 + rng() % 3] : static_cast<std::uint8_t>('a' + rng() % 5);
        inputs.push_back(noise);
        inputs.push_back(text);
    }
    for (const Bytes& data : inputs) {
        const Bytes packed = content::PackLzhuf(data);
        const auto n = static_cast<std::uint32_t>(data.size());
        if (n == 0) continue;  // a stream always yields a symbol; the packer never writes an empty chunk's stream
        EXPECT_EQ(Unpack(packed, n, n), data) << "size " << n;
    }
}

TEST(Packer, FindsLongMatches) {
    // 64000 bytes of one 320-byte row repeated: a good packer needs about
    // one 60-byte match per 60 bytes.
    Bytes row(320);
    std::mt19937 rng(5);
    for (auto& b : row) b = static_cast<std::uint8_t>(rng());
    Bytes data;
    for (int r = 0; r < 200; ++r) data.insert(data.end(), row.begin(), row.end());
    EXPECT_LT(content::PackLzhuf(data).size(), 320u + 64000u / 60u * 2u);
}

}  // namespace
