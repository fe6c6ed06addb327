/*
 * Holds the picture buffers and the unpacker's work tables, and fills the buffers from the packed
 * data file. AllocUnpackTables and AllocAssetBuffers must succeed before LoadPackedData runs.
 * LoadPackedData opens the file and passes each of the five chunks, in file order, to UnpackChunk.
 * Each chunk is a four-byte little-endian stored length followed by packed bytes whose count comes
 * from the generated table. All chunks are read into one shared PackedBuffer that is sized for the
 * largest chunk.
 */
#include "presentation/packed_data.h"

#include <algorithm>

#include "frame/file_access.h"
#include "frame/host.h"
#include "frame/program_state.h"
#include "generated/packed_chunks.h"
#include "presentation/lzhuf_decoder.h"

std::uint8_t* Palette = nullptr;
std::uint8_t* Background = nullptr;
std::uint8_t* Logo = nullptr;
std::uint8_t* FontSheet = nullptr;
std::uint8_t* StripImage = nullptr;
std::uint8_t* StripWork = nullptr;
std::uint8_t* PackedBuffer = nullptr;

const std::uint32_t PackedChunkTable[kPackedChunkCount] = {kPackedChunkLengths[0], kPackedChunkLengths[1],
                                                            kPackedChunkLengths[2], kPackedChunkLengths[3],
                                                            kPackedChunkLengths[4]};

namespace {

constexpr const char* kPackedFileName = "tavrdata.pkd";

constexpr std::uint32_t LargestPackedChunk() {
    std::uint32_t n = 0;
    for (std::uint32_t length : kPackedChunkLengths) n = std::max(n, length);
    return n;
}
// Every chunk's packed bytes fit, since the buffer is as large as the biggest one.
constexpr std::uint32_t kPackedBufferSize = LargestPackedChunk();

// Shared by every chunk; InitHuffModel resets its tree at the start of each stream.
UnpackWork Work{};

void ResetPackedData() {
    // Nulling the pointers means a later run starts with no buffers.
    Palette = Background = Logo = FontSheet = StripImage = StripWork = PackedBuffer = nullptr;
    Work = UnpackWork{};
}
TAVREN_STATE_RESET(ResetPackedData);

// The tables are taken from the pool as bytes and used as 16-bit arrays.
std::uint16_t* Table16(std::uint8_t* block) { return reinterpret_cast<std::uint16_t*>(block); }

}  // namespace

bool AllocUnpackTables() {
    Work.ring = HostAllocLow(lzhuf::kRingBytes);
    std::uint8_t* freq = HostAllocLow(lzhuf::kFreqBytes);
    std::uint8_t* parent = HostAllocLow(lzhuf::kParentBytes);
    std::uint8_t* child = HostAllocLow(lzhuf::kChildBytes);
    Work.model = {Table16(freq), Table16(parent), Table16(child)};
    // All four blocks are requested even when one fails; any null makes the result false.
    return Work.ring && freq && parent && child;
}

bool AllocAssetBuffers() {
    Palette = HostAlloc(kPaletteSize);
    Background = HostAlloc(kBackgroundSize);
    Logo = HostAlloc(kLogoSize);
    FontSheet = HostAlloc(kFontSheetSize);
    StripImage = HostAlloc(kStripSize);
    StripWork = HostAlloc(kStripSize);
    PackedBuffer = HostAlloc(kPackedBufferSize);
    return Palette && Background && Logo && FontSheet && StripImage && StripWork && PackedBuffer;
}

void UnpackChunk(std::uint32_t packed_length, std::uint8_t* destination, std::uint32_t destination_size) {
    std::uint8_t length_bytes[4] = {};
    std::uint32_t got = 0;
    FileRead(length_bytes, 4, got);
    // Little-endian: bytes 00 FA 00 00 give 64000. After a short read, the missing bytes keep the
    // zeros from the initialiser.
    const std::uint32_t stored_length = static_cast<std::uint32_t>(length_bytes[0]) | (length_bytes[1] << 8) |
                                        (length_bytes[2] << 16) | (static_cast<std::uint32_t>(length_bytes[3]) << 24);
    // Keeps the read inside PackedBuffer whatever the table says.
    packed_length = std::min(packed_length, kPackedBufferSize);
    FileRead(PackedBuffer, packed_length, got);
    // A short read leaves the rest of the stream reading as zeros, never as
    // the previous chunk's bytes.
    UnpackStreamInto(PackedBuffer, std::min(got, packed_length), destination, destination_size, stored_length, Work);
}

void LoadPackedData() {
    // The file was measured at start; a sound interrupt that loads a song
    // meanwhile opens its own handle and gives this one back on close.
    FileOpen(kPackedFileName);
    // The order must match the chunk order in the file, since nothing in the file names the
    // chunks.
    UnpackChunk(PackedChunkTable[0], Palette, kPaletteSize);
    UnpackChunk(PackedChunkTable[1], Background, kBackgroundSize);
    UnpackChunk(PackedChunkTable[2], Logo, kLogoSize);
    UnpackChunk(PackedChunkTable[3], FontSheet, kFontSheetSize);
    UnpackChunk(PackedChunkTable[4], StripImage, kStripSize);
    FileClose();
}
