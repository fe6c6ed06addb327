/*
 * Packs bytes into an LZHUF stream. Literals and match lengths become symbols of an adaptive
 * Huffman tree built on the lzhuf model, and offsets become a prefix code for their top six bits
 * plus six plain bits. BitWriter packs all of it most-significant bit first. PackLzhuf finds
 * matches with MatchFinder, which hash-chains the decoder's space-filled ring start followed by
 * the data, and feeds them to LzhufStreamWriter. Each position is looked up before it is inserted,
 * and Finish follows the last symbol.
 */
#include "tools/content/lzhuf_encoder.h"

#include <array>
#include <stdexcept>

#include "presentation/lzhuf_model.h"

namespace content {
namespace {

using namespace lzhuf;

class BitWriter {
public:
    // Writes the low `bits` bits of value, highest first; Put(5, 3) writes 1, 0, 1.
    void Put(std::uint32_t value, int bits) {
        for (int b = bits - 1; b >= 0; --b) PutBit((value >> b) & 1);
    }
    void PutBit(std::uint32_t bit) {
        current_ = static_cast<std::uint8_t>((current_ << 1) | bit);
        if (++filled_ == 8) {
            out_.push_back(current_);
            current_ = 0;
            filled_ = 0;
        }
    }
    std::vector<std::uint8_t> Finish() {
        while (filled_ != 0) PutBit(0);
        return std::move(out_);
    }

private:
    std::vector<std::uint8_t> out_;
    std::uint8_t current_ = 0;
    int filled_ = 0;
};

class HuffEncoder {
public:
    // tables_ points into the three arrays, so the model functions work on this object's storage;
    // the arrays are declared first so they exist when tables_ is built.
    HuffEncoder() : tables_{freq_.data(), parent_.data(), child_.data()} { InitHuffModel(tables_); }

    void Encode(std::uint32_t symbol, BitWriter& out) {
        // Walk from the leaf to the root; each step's bit says which of the
        // pair of slots the node sits in. The decoder walks down, so the
        // bits go out in reverse.
        std::array<std::uint8_t, T> path{};
        std::size_t depth = 0;
        for (std::uint32_t k = parent_[symbol + T]; k != R; k = parent_[k])
            path[depth++] = static_cast<std::uint8_t>(k - child_[parent_[k]]);
        while (depth > 0) out.PutBit(path[--depth]);
        // The tree changes only after the code is written, so each code comes from the tree as it
        // stood before this symbol.
        UpdateHuffModel(tables_, symbol);
    }

private:
    std::array<std::uint16_t, T + 1> freq_{};
    std::array<std::uint16_t, T + N_CHAR> parent_{};
    std::array<std::uint16_t, T> child_{};
    HuffTables tables_;
};

struct OffsetCode {
    std::uint8_t prefix;
    std::uint8_t length;
};

// Inverts the decoder's byte-indexed tables: for each byte i, entry high[i] gets the top length[i]
// bits of i as its prefix. Bytes sharing a high value overwrite each other, with the smallest byte
// writing last.
std::array<OffsetCode, 64> MakeOffsetCodes() {
    std::array<OffsetCode, 64> codes{};
    for (int i = 255; i >= 0; --i) {
        const int length = kOffsetTables.length[i];
        codes[kOffsetTables.high[i]] = {static_cast<std::uint8_t>(i >> (8 - length)), static_cast<std::uint8_t>(length)};
    }
    return codes;
}

void EncodeOffset(std::uint32_t offset, BitWriter& out) {
    static const std::array<OffsetCode, 64> codes = MakeOffsetCodes();
    // For example, offset 300 = 4 * 64 + 44 writes codes[4]'s prefix, then 44 in six bits.
    const OffsetCode& c = codes[offset >> 6];
    out.Put(c.prefix, c.length);
    out.Put(offset & 63, 6);
}

// Finds matches in the stream as the decoder sees it: 4036 spaces, then
// the data. Distance d copies from d bytes back (offset d - 1), with the
// copy allowed to overlap the bytes it produces.
class MatchFinder {
public:
    explicit MatchFinder(const std::vector<std::uint8_t>& data) : text_(kRingStart + data.size(), ' ') {
        for (std::size_t i = 0; i < data.size(); ++i) text_[kRingStart + i] = data[i];
        head_.fill(-1);
        prev_.assign(text_.size(), -1);
        // Hashing the leading spaces up front lets early data match into the ring's initial
        // spaces.
        for (std::size_t i = 0; i < kRingStart; ++i) Insert(i);
    }

    struct Match {
        std::uint32_t length = 0;
        std::uint32_t distance = 0;
    };

    // The longest match for data position `pos`, preferring the nearest.
    Match Longest(std::size_t pos) const {
        const std::size_t at = pos + kRingStart;
        Match best;
        const std::size_t left = text_.size() - at;
        const std::uint32_t max_length = static_cast<std::uint32_t>(left < F ? left : F);
        if (max_length < THRESHOLD + 1) return best;
        int chain = 0;
        // Chains run from the newest position back, so on a tie the nearer candidate stays.
        // Positions further than N back end the walk, because older ones are farther still.
        for (std::int64_t cand = head_[Hash(at)]; cand >= 0 && chain < kMaxChain; cand = prev_[cand], ++chain) {
            const std::size_t distance = at - static_cast<std::size_t>(cand);
            if (distance > N) break;
            std::uint32_t length = 0;
            while (length < max_length && text_[cand + length] == text_[at + length]) ++length;
            if (length > best.length) {
                best = {length, static_cast<std::uint32_t>(distance)};
                if (length == max_length) break;
            }
        }
        return best.length > THRESHOLD ? best : Match{};
    }

    void Insert(std::size_t i) {
        // Positions with fewer than three bytes left have no full hash key and are not chained.
        if (i + 3 > text_.size()) return;
        const std::size_t h = Hash(i);
        prev_[i] = head_[h];
        head_[h] = static_cast<std::int64_t>(i);
    }
    void InsertData(std::size_t pos) { Insert(pos + kRingStart); }

private:
    static constexpr int kMaxChain = 1024;
    std::size_t Hash(std::size_t i) const {
        if (i + 3 > text_.size()) return 0;
        return ((text_[i] << 10) ^ (text_[i + 1] << 5) ^ text_[i + 2]) & (kHashSize - 1);
    }
    static constexpr std::size_t kHashSize = 1 << 15;

    std::vector<std::uint8_t> text_;
    std::array<std::int64_t, kHashSize> head_{};
    std::vector<std::int64_t> prev_;
};

}  // namespace

struct LzhufStreamWriter::State {
    BitWriter out;
    HuffEncoder huff;
};

LzhufStreamWriter::LzhufStreamWriter() : state_(std::make_unique<State>()) {}
LzhufStreamWriter::~LzhufStreamWriter() = default;

void LzhufStreamWriter::Literal(std::uint8_t byte) { state_->huff.Encode(byte, state_->out); }

void LzhufStreamWriter::Match(std::uint32_t length, std::uint32_t offset) {
    // Lengths outside THRESHOLD + 1..F and offsets from N up throw, and nothing is written.
    if (length < THRESHOLD + 1 || length > F || offset >= N) throw std::invalid_argument("no such match");
    // Match symbols follow the 256 literals: length 3 becomes symbol 256.
    state_->huff.Encode(length + 253, state_->out);
    EncodeOffset(offset, state_->out);
}

std::vector<std::uint8_t> LzhufStreamWriter::Finish() { return state_->out.Finish(); }

std::vector<std::uint8_t> PackLzhuf(const std::vector<std::uint8_t>& data) {
    if (data.size() > 64000) throw std::invalid_argument("a packed chunk holds at most 64000 bytes");
    LzhufStreamWriter writer;
    MatchFinder finder(data);
    std::size_t pos = 0;
    while (pos < data.size()) {
        MatchFinder::Match m = finder.Longest(pos);
        // One step of lazy matching: a longer match one byte on is worth a
        // literal now.
        if (m.length > 0 && m.length < F && pos + 1 < data.size()) {
            // pos is chained after its own lookup, so it never matches itself, and before the pos
            // + 1 lookup, so that match may start from pos.
            finder.InsertData(pos);
            const MatchFinder::Match next = finder.Longest(pos + 1);
            // For example, 3 bytes at pos against 5 at pos + 1: since 5 > 4, pos becomes a
            // literal. Against 4, the first match stays.
            if (next.length > m.length + 1) m = {};
        } else {
            finder.InsertData(pos);
        }
        if (m.length == 0) {
            writer.Literal(data[pos]);
            ++pos;
            continue;
        }
        writer.Match(m.length, m.distance - 1);
        // The matched bytes after pos are chained too, so later matches can start inside them.
        for (std::size_t k = 1; k < m.length; ++k) finder.InsertData(pos + k);
        pos += m.length;
    }
    return writer.Finish();
}

}  // namespace content
