#pragma once
// Packs a byte stream into the LZHUF format the disk's unpacker reads:
// the same adaptive tree (no rescaling), the same 4096-byte ring that
// starts with 4036 spaces, the same offset code and match lengths 3..60.
#include <cstdint>
#include <memory>
#include <vector>

namespace content {

// The longest stream one packed chunk may hold: the tree's counts are
// 16-bit and never rescaled.
inline constexpr std::size_t kMaxPackedSymbols = 65221;

// Writes a stream symbol by symbol, for packers and for building streams
// of exactly chosen symbols.
class LzhufStreamWriter {
public:
    LzhufStreamWriter();
    ~LzhufStreamWriter();
    LzhufStreamWriter(const LzhufStreamWriter&) = delete;
    LzhufStreamWriter& operator=(const LzhufStreamWriter&) = delete;

    void Literal(std::uint8_t byte);
    // length 3..60; offset 0..4095 copies from offset + 1 bytes back.
    void Match(std::uint32_t length, std::uint32_t offset);
    // Pads the last byte with zero bits and hands the stream over.
    std::vector<std::uint8_t> Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Returns the packed bytes; `data` must not be longer than 64000 bytes
// (one symbol per byte at worst keeps within kMaxPackedSymbols).
std::vector<std::uint8_t> PackLzhuf(const std::vector<std::uint8_t>& data);

}  // namespace content
