// The GF1's DMA upload: blocks from the 8237 into the card's DRAM.
#include "pc/dma8237.h"
#include "pc/gf1.h"
#include "pc/machine.h"

namespace pc {

std::uint32_t Gf1::DmaStartAddress() const {
    const std::uint32_t a = static_cast<std::uint32_t>(dma_address_) << 4;
    if (!(dma_control_ & 0x04)) return a;
    return (a & 0xC0000) | ((a & 0x1FFFF) << 1);  // 16-bit channel: translated form
}

void Gf1::OnDmaBlock(VirtualTime due) {
    CatchUp(due);
    if (!(dma_control_ & 0x01)) return;
    const int channel = settings_.play_dma & 7;
    // The card holds its request until the 8237 serves it.
    dma_block_.Arm(due + kDmaBlockTime);
    if (machine_.dma->Masked(channel)) return;
    std::uint8_t block[kDmaBytesPerBlock];
    const std::size_t n = machine_.dma->ReadFromMemory(channel, block, sizeof block);
    const bool invert = (dma_control_ & 0x80) != 0;
    const bool words = (dma_control_ & 0x40) != 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = block[i];
        // The top bit of each sample: every byte of 8-bit data, the high byte of 16-bit data.
        if (invert && (!words || (dma_next_ & 1))) b ^= 0x80;
        if (dma_next_ < dram_.size()) dram_[dma_next_] = b;
        dma_next_ = (dma_next_ + 1) & 0xFFFFF;
    }
    if (machine_.dma->TerminalCountReached(channel)) {
        dma_control_ &= static_cast<std::uint8_t>(~0x01);
        dma_block_.Cancel();
        if (dma_control_ & 0x20) {
            dma_pending_ = true;
            UpdateIrq(true);
        }
    }
}


}  // namespace pc
