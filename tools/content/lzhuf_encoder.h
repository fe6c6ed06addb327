#pragma once
// Packs a byte stream into the LZHUF format the disk's unpacker reads:
// the same adaptive tree (no rescaling), the same 4096-byte ring that
// starts with 4036 spaces, the same offset code and match lengths 3..60.
#include <cstdint>
#include <vector>

namespace content {

// The longest stream one packed chunk may hold: the tree's counts are
// 16-bit and never rescaled.
inline constexpr std::size_t kMaxPackedSymbols = 65221;

// Returns the packed bytes; `data` must not be longer than 64000 bytes
// (one symbol per byte at worst keeps within kMaxPackedSymbols).
std::vector<std::uint8_t> PackLzhuf(const std::vector<std::uint8_t>& data);

}  // namespace content
