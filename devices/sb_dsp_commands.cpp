/*
 * Drives the DSP through ports at offsets from CardBasePort. Every write and read first polls bit
 * 7 of a status port at most kSbWaitPolls times, so a silent card makes the call return false
 * instead of hanging. SbSetRate only stores the time constant. SbStartNextBuffer sends that
 * constant again before each block, after arming DMA on whichever buffer did not start last.
 */
#include "devices/sb_dsp_commands.h"

#include "devices/dma.h"
#include "devices/sb_state.h"
#include "frame/host.h"
#include "music/music.h"

namespace {

std::uint16_t Port(std::uint16_t offset) { return static_cast<std::uint16_t>(CardBasePort + offset); }

// Returns true as soon as bit 7 of the port matches bit7_set: the write port must show it clear,
// and the read-status port must show it set.
bool WaitForStatus(std::uint16_t offset, bool bit7_set) {
    for (std::uint32_t poll = 0; poll < kSbWaitPolls; ++poll)
        if (((In8(Port(offset)) & 0x80) != 0) == bit7_set) return true;
    return false;
}

}  // namespace

bool SbDspWrite(std::uint8_t value) {
    if (!WaitForStatus(kSbWritePort, false)) return false;
    Out8(Port(kSbWritePort), value);
    return true;
}

bool SbDspRead(std::uint8_t& value) {
    if (!WaitForStatus(kSbReadStatusPort, true)) return false;
    value = In8(Port(kSbReadDataPort));
    return true;
}

bool SbResetDsp() {
    Out8(Port(kSbResetPort), 1);
    // The DSP wants the reset line high for at least 3 us.
    volatile std::uint32_t spin = 0;
    while (spin < 65536) spin = spin + 1;
    Out8(Port(kSbResetPort), 0);
    // After a reset the DSP should answer 0xAA; up to 256 other bytes are read and skipped before
    // giving up.
    for (int attempt = 0; attempt < 256; ++attempt) {
        std::uint8_t answer = 0;
        if (!SbDspRead(answer)) return false;
        if (answer == 0xAA) return SbDspWrite(0xD1);  // speaker on
    }
    return false;
}

bool SbReadDspVersion() {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    if (!SbDspWrite(0xE1) || !SbDspRead(major) || !SbDspRead(minor)) return false;
    SbDspVersion = static_cast<std::uint16_t>(major * 256 + minor);
    return true;
}

std::uint16_t SbSetRate(std::uint16_t requested) {
    if (requested == 0) return 0;
    std::uint32_t t = 0;
    std::uint32_t actual = 0;
    if (SbDspVersion >= kSbFirstHighSpeedVersion && requested > kSbNormalSpeedLimit) {
        // For 44100 Hz: 256000000 / 44100 = 5804, and (65536 - 5804) / 256 = 233. The actual rate
        // is then 256000000 / (65536 - 59648) = 43478 Hz.
        t = (65536 - 256000000u / requested) / 256;
        if (t > 233) t = 233;
        actual = 256000000u / (65536 - 256 * t);
    } else {
        // Below 3,906 Hz the time constant would go negative: take the slowest rate.
        const std::uint32_t period = 1000000u / requested;
        // For 8000 Hz: the period is 125, so t = 131 and the actual rate is 1000000 / 125 = 8000
        // Hz.
        t = period >= 256 ? 0 : 256 - period;
        if (t > 210) t = 210;
        actual = 1000000u / (256 - t);
    }
    SbTimeConstant = static_cast<std::uint8_t>(t);
    return static_cast<std::uint16_t>(actual);
}

bool SbSetTimeConstant() { return SbDspWrite(0x40) && SbDspWrite(SbTimeConstant); }

bool SbStartTransfer(std::uint16_t length) {
    // The DSP takes the block length less one, low byte first, just as the DMA count takes the
    // length less one.
    const auto last = static_cast<std::uint16_t>(length - 1);
    const auto low = static_cast<std::uint8_t>(last & 0xFF);
    const auto high = static_cast<std::uint8_t>(last >> 8);
    if (SbMixingRate > kSbNormalSpeedLimit) return SbDspWrite(0x48) && SbDspWrite(low) && SbDspWrite(high) && SbDspWrite(0x91);
    return SbDspWrite(0x14) && SbDspWrite(low) && SbDspWrite(high);
}

void SbStartNextBuffer() {
    std::uint8_t* buffer = nullptr;
    if (SbBStarted) {
        SbBStarted = 0;
        buffer = SbPlayBufferA;
    } else {
        SbBStarted = 1;
        buffer = SbPlayBufferB;
    }
    const DmaSplit split = DmaSplitAddress(buffer);
    DmaStartTransfer(split.offset, static_cast<std::uint16_t>(SbPlayBufferLength - 1), DmaModeSingleRead, split.page);
    // The time constant goes again before every block. A DSP that stays busy
    // skips this block start; the card then stays silent.
    if (SbSetTimeConstant()) SbStartTransfer(SbPlayBufferLength);
}
