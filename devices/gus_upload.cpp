#include "devices/gus_upload.h"

#include <cstring>

#include "devices/dma.h"
#include "devices/gus_card.h"
#include "devices/gus_driver.h"
#include "devices/gus_voices.h"
#include "frame/host.h"
#include "frame/program_state.h"
#include "music/sample_view.h"

std::uint8_t* GusDmaBuffer = nullptr;
std::uint32_t GusDmaBufferSize = 4096;
std::uint32_t GusDmaBufferCost = 0;
volatile std::uint8_t GusDmaDone = 0;

namespace {

void ResetUploadState() {
    GusDmaBuffer = nullptr;
    GusDmaBufferSize = 4096;
    GusDmaBufferCost = 0;
    GusDmaDone = 0;
}
TAVREN_STATE_RESET(ResetUploadState);

constexpr std::uint32_t kHeaderLength = 0x50;
constexpr std::uint32_t kHeaderCardAddress = 0x2C;

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void StoreCardAddress(std::uint8_t* header, std::uint32_t address) {
    for (int i = 0; i < 4; ++i) header[kHeaderCardAddress + i] = static_cast<std::uint8_t>(address >> (8 * i));
}

void PokeWithInterruptsOff(std::uint32_t address, std::uint8_t value) {
    DisableInterrupts();
    GusPokeByte(address, value);
    EnableInterrupts();
}

void CopyByPorts(const std::uint8_t* data, std::uint32_t address, std::uint32_t length, bool sixteen_bit) {
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t value = sixteen_bit ? data[i] : static_cast<std::uint8_t>(data[i] ^ 0x80);
        PokeWithInterruptsOff(address + i, value);
    }
}

bool WaitForDmaDone() {
    for (std::uint32_t i = 0; i < kGusDmaWaitDelays; ++i) {
        if (GusDmaDone != 0) return true;
        GusDelay();
    }
    return GusDmaDone != 0;
}

}  // namespace

std::uint32_t GusDmaChunk(std::uint32_t at, std::uint32_t left) {
    std::uint32_t chunk = GusDmaBufferSize & ~31u;
    if (left < chunk) chunk = left;
    if ((at >> 17) != ((at + chunk) >> 17)) {
        const std::uint32_t to_boundary = (((at >> 17) + 1) << 17) - at;
        chunk = to_boundary & ~31u;
        if (chunk == 0) chunk = to_boundary;  // only for an address off the 32-byte grid
    }
    return chunk;
}

void GusStartUploadDma(std::uint32_t address, bool sixteen_bit) {
    std::uint8_t control = 0xA1;
    if (sixteen_bit) control = 0x61;
    if (CardDmaChannel >= 4) {
        control |= 0x04;
        address = GusAddress16(address);
    }
    DisableInterrupts();
    GusWrite16(0x42, static_cast<std::uint16_t>(address >> 4));
    GusWrite8(0x41, control);
    GusDmaDone = 0;
    EnableInterrupts();
}

void GusCopyToDram(const std::uint8_t* data, std::uint32_t address, std::uint32_t length, bool sixteen_bit) {
    if (DmaUploadEnabled != 1 || GusDmaBuffer == nullptr || !DmaSelectChannel()) {
        CopyByPorts(data, address, length, sixteen_bit);
        return;
    }
    const DmaSplit split = DmaSplitAddress(GusDmaBuffer);
    std::uint32_t left = length;
    std::uint32_t at = address;
    while (left != 0) {
        const std::uint32_t chunk = GusDmaChunk(at, left);
        std::memcpy(GusDmaBuffer, data, chunk);
        DmaStartTransfer(split.offset, static_cast<std::uint16_t>(chunk - 1), DmaModeSingleRead, split.page);
        GusStartUploadDma(at, sixteen_bit);
        if (!WaitForDmaDone()) {
            // The completion never came (a DMA channel or IRQ the card does
            // not use): stop the card's transfer and finish by ports.
            DisableInterrupts();
            GusWrite8(0x41, 0);
            EnableInterrupts();
            DmaUploadEnabled = 0;
            CopyByPorts(data, at, left, sixteen_bit);
            return;
        }
        data += chunk;
        left -= chunk;
        at += chunk;
    }
}

bool GusUploadSample(const std::uint8_t* instrument_header, ModuleRecord* module) {
    const std::uint32_t header_at = static_cast<std::uint32_t>(instrument_header - module->image);
    std::uint8_t* header = module->image + header_at;
    SampleView view;
    if (!SampleViewOf(module, header, view) || view.length == 0) {
        StoreCardAddress(header, 0);
        return true;
    }
    const std::uint32_t start = CardMemoryUsed;
    const std::uint32_t next = (((start + view.length + 1) >> 5) + 1) << 5;
    if (next > CardMemorySize || next < start) {
        // It does not fit: the sample stays off the card, and its notes stay silent.
        StoreCardAddress(header, 0);
        return false;
    }
    StoreCardAddress(header, start);
    CardMemoryUsed = next;

    // The byte after the end: for a loop, the loop start at the loop end, so
    // that interpolation runs on into the loop; otherwise the byte that
    // follows the data in the image (silence when the data ends the image).
    std::uint32_t position = start + view.length;
    std::uint8_t value = 128;
    if (view.loop) {
        position = start + view.loopEnd;
        value = view.data[view.loopStart];
    } else if (static_cast<std::uint32_t>(view.data - module->image) + view.length < module->imageSize) {
        value = view.data[view.length];
    }
    value ^= 0x80;

    GusCopyToDram(view.data, start, view.length, view.sixteenBit);
    PokeWithInterruptsOff(position, value);
    return true;
}

bool GusUploadSamples(ModuleRecord* module) {
    if (module == nullptr || module->image == nullptr || module->imageSize < 0x60) return false;
    const std::uint8_t* image = module->image;
    const std::uint32_t order_count = Get16(image + 0x20);
    const std::uint32_t instrument_count = Get16(image + 0x22);
    // The card memory this module gives back when freed is what the upload
    // really took: the card address stored into each header can change an
    // overlapping header's sample range, so the count made at load time
    // may differ from it.
    const std::uint32_t used_before = CardMemoryUsed;
    for (std::uint32_t i = 0; i < instrument_count; ++i) {
        const std::uint32_t pointer_at = 0x60 + order_count + 2 * i;
        if (pointer_at + 2 > module->imageSize) break;
        const std::uint32_t header_at = Get16(image + pointer_at) * 16u;
        if (header_at == 0 || header_at + kHeaderLength > module->imageSize) continue;
        GusUploadSample(image + header_at, module);  // a sample that does not fit stays silent
    }
    module->cardBytesNeeded = CardMemoryUsed - used_before;
    return true;
}
