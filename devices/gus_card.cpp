/*
 * Finds, resets and drives the UltraSound through port I/O. GusDetect walks the DOS environment
 * for ULTRASND and stores port, DMA and IRQ in the shared card settings. The DRAM helpers,
 * GusProbe and GusSizeMemory build their ports from CardBasePort, while the register helpers use
 * port variables that only GusReset fills, so GusReset must run before any GusWrite or GusRead.
 * GusReset also fixes the voice count and output rate. GusTempoToUnits and GusLoadTimer split one
 * sequencer tick into timer 1 periods through GusTickUnitsLeft.
 */
#include "devices/gus_card.h"

#include "devices/gus_driver.h"
#include "frame/host.h"
#include "frame/program_state.h"
#include "music/music.h"

const std::uint16_t GusRateTable[kGusMaxVoices - kGusMinVoices + 1] = {
    44100, 41160, 38587, 36317, 34300, 32494, 30870, 29400, 28063, 26843,
    25725, 24696, 23746, 22866, 22050, 21289, 20580, 19916, 19293};

std::uint16_t GusActiveVoices = 14;
std::uint16_t GusOutputRate = 44100;
std::uint16_t GusRegSelectPort = 0;
std::uint16_t GusDataLowPort = 0;
std::uint16_t GusDataHighPort = 0;
std::uint16_t GusTickUnits = 0;
// Units of the current tick not yet loaded into timer 1; GusLoadTimer lowers it with each period
// it loads.
volatile std::uint16_t GusTickUnitsLeft = 0;

namespace {

// Back to the defaults the globals are defined with: 14 voices at 44100 Hz and no ports.
void ResetCardState() {
    GusActiveVoices = 14;
    GusOutputRate = 44100;
    GusRegSelectPort = GusDataLowPort = GusDataHighPort = 0;
    GusTickUnits = 0;
    GusTickUnitsLeft = 0;
}
TAVREN_STATE_RESET(ResetCardState);

constexpr char kVariable[] = "ULTRASND=";
constexpr std::uint32_t kEnvironmentLimit = 0x8000;  // DOS keeps the block under 32 KB

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A DMA or IRQ field: one digit, or two when the character two places on
// ends the field; two digits read as 10 + the second.
bool ReadSmallField(const char*& p, std::uint8_t& value) {
    // Examples: "11," reads 11 and "7" at the string's end reads 7, while "1," reads 1 and leaves
    // p on the comma.
    if (!IsDigit(p[0])) return false;
    if (IsDigit(p[1]) && (p[2] == ',' || p[2] == '\0')) {
        value = static_cast<std::uint8_t>(10 + (p[1] - '0'));
        p += 2;
    } else {
        value = static_cast<std::uint8_t>(p[0] - '0');
        p += 1;
    }
    return true;
}

// Register 0x43 takes the low 16 bits of the DRAM address and 0x44 takes bits 16-23; the ports
// come from CardBasePort, so this works before GusReset sets the port variables.
void SelectDramAddress(std::uint32_t address) {
    Out8(static_cast<std::uint16_t>(CardBasePort + 0x103), 0x43);
    Out16(static_cast<std::uint16_t>(CardBasePort + 0x104), static_cast<std::uint16_t>(address));
    Out8(static_cast<std::uint16_t>(CardBasePort + 0x103), 0x44);
    Out8(static_cast<std::uint16_t>(CardBasePort + 0x105), static_cast<std::uint8_t>(address >> 16));
}

void ClearPendingInterrupts() {
    // Reads the IRQ status port and registers 0x41, 0x49 and 0x8F, discarding each value.
    In8(static_cast<std::uint16_t>(CardBasePort + 0x006));
    GusRead8(0x41);
    GusRead8(0x49);
    GusRead8(0x8F);
}

void DelayTimes(int n) {
    for (int i = 0; i < n; ++i) GusDelay();
}

}  // namespace

bool GusParseUltrasnd(const char* p, std::uint16_t& port, std::uint8_t& dma, std::uint8_t& irq) {
    std::uint16_t base = 0;
    // The three digits are read as hex nibbles, so "220" gives port 0x220; a letter, as in 2B0,
    // fails the digit test and refuses the value.
    for (int i = 0; i < 3; ++i, ++p) {
        if (!IsDigit(*p)) return false;
        base = static_cast<std::uint16_t>((base << 4) | (*p - '0'));
    }
    if (*p++ != ',') return false;
    std::uint8_t play_dma = 0;
    if (!ReadSmallField(p, play_dma) || *p++ != ',') return false;
    // The recording DMA: at least one character, then up to its comma.
    if (*p == '\0' || *p == ',') return false;
    while (*p != '\0' && *p != ',') ++p;
    // The recording DMA's text is skipped without checking; a missing comma after it fails the
    // parse.
    if (*p++ != ',') return false;
    std::uint8_t gf1_irq = 0;
    // Nothing after the GF1 IRQ is read, so the MIDI IRQ is ignored: "220,1,1,11,7" yields port
    // 0x220, DMA 1 and IRQ 11.
    if (!ReadSmallField(p, gf1_irq)) return false;
    // The range checks run before any output is written, so a refused value leaves port, dma and
    // irq as they were.
    if (play_dma > 7 || gf1_irq < 2 || gf1_irq > 15) return false;
    port = base;
    dma = play_dma;
    irq = gf1_irq;
    return true;
}

bool GusDetect() {
    const std::uint8_t* psp = HostLinearToPtr(HostPspAddress());
    // The word at offset 0x2C of the DOS PSP is the environment's segment; multiplied by 16 it
    // gives the linear address.
    const std::uint32_t segment = static_cast<std::uint32_t>(psp[0x2C] | (psp[0x2D] << 8));
    const char* block = reinterpret_cast<const char*>(HostLinearToPtr(segment * 16));
    std::uint32_t at = 0;
    // Each entry is a zero-ended NAME=value string, and an empty entry ends the block; at counts
    // bytes from the block's start.
    while (at < kEnvironmentLimit && block[at] != '\0') {
        const char* entry = block + at;
        std::uint32_t length = 0;
        while (at + length < kEnvironmentLimit && entry[length] != '\0') ++length;
        if (at + length >= kEnvironmentLimit) return false;  // no end in sight: a broken block
        // sizeof kVariable counts the closing zero, so the prefix compared is the nine characters
        // of ULTRASND=.
        bool match = length >= sizeof kVariable - 1;
        for (std::uint32_t i = 0; match && i < sizeof kVariable - 1; ++i) match = entry[i] == kVariable[i];
        if (match) {
            std::uint16_t port = 0;
            std::uint8_t dma = 0;
            std::uint8_t irq = 0;
            // The first ULTRASND entry decides: a value that does not parse ends the search with
            // false, and the card settings are written only on success.
            if (!GusParseUltrasnd(entry + sizeof kVariable - 1, port, dma, irq)) return false;
            CardBasePort = port;
            CardDmaChannel = dma;
            CardIrq = irq;
            return true;
        }
        // Steps past the entry and its zero to the next entry.
        at += length + 1;
    }
    return false;
}

// --- DRAM -------------------------------------------------------------------

std::uint8_t GusPeekByte(std::uint32_t address) {
    // Each byte access first loads the 24-bit DRAM address, then moves the byte through port
    // +0x107.
    SelectDramAddress(address);
    return In8(static_cast<std::uint16_t>(CardBasePort + 0x107));
}

void GusPokeByte(std::uint32_t address, std::uint8_t value) {
    SelectDramAddress(address);
    Out8(static_cast<std::uint16_t>(CardBasePort + 0x107), value);
}

// The word forms carry the DRAM byte in their upper half; only that byte
// matters, so the byte port does the work.
std::uint16_t GusPeekWord(std::uint32_t address) { return static_cast<std::uint16_t>(GusPeekByte(address) << 8); }
// The low half of value is dropped.
void GusPokeWord(std::uint32_t address, std::uint16_t value) { GusPokeByte(address, static_cast<std::uint8_t>(value >> 8)); }

void GusDelay() {
    // The seven reads of the DRAM port only spend time; their values are discarded.
    for (int i = 0; i < 7; ++i) In8(static_cast<std::uint16_t>(CardBasePort + 0x107));
}

// --- registers ----------------------------------------------------------------

void GusSelectVoice(std::uint8_t voice) { Out8(static_cast<std::uint16_t>(CardBasePort + 0x102), voice); }

// These helpers send through the port variables, which are 0 until GusReset fills them.
void GusWrite8(std::uint8_t reg, std::uint8_t value) {
    Out8(GusRegSelectPort, reg);
    Out8(GusDataHighPort, value);
}

void GusWrite16(std::uint8_t reg, std::uint16_t value) {
    Out8(GusRegSelectPort, reg);
    Out16(GusDataLowPort, value);
}

std::uint8_t GusRead8(std::uint8_t reg) {
    Out8(GusRegSelectPort, reg);
    return In8(GusDataHighPort);
}

std::uint16_t GusRead16(std::uint8_t reg) {
    Out8(GusRegSelectPort, reg);
    return In16(GusDataLowPort);
}

// --- probe, reset, size ---------------------------------------------------

bool GusProbe() {
    // The write to address 1 comes between writing and reading address 0, so 0xAA reads back only
    // if address 0 kept its own byte. Only byte 0 is put back, through the word form.
    const std::uint16_t saved = GusPeekWord(0);
    GusPokeByte(0, 0xAA);
    GusPokeByte(1, 0x55);
    const std::uint8_t read = GusPeekByte(0);
    GusPokeWord(0, saved);
    return read == 0xAA;
}

bool GusReset(std::uint16_t voices) {
    // Counts above 32 are refused before anything changes; counts below 14 run as 14.
    if (voices > kGusMaxVoices) return false;
    if (voices < kGusMinVoices) voices = kGusMinVoices;
    GusActiveVoices = voices;
    // The table is indexed from 14 voices: 14 gives 44100 Hz, 20 gives index 6 and 30870 Hz, and
    // 32 gives 19293 Hz.
    GusOutputRate = GusRateTable[voices - kGusMinVoices];
    GusPokeWord(0, 0);

    // The port variables must be set before the first GusWrite8, which sends through them.
    DisableInterrupts();
    GusRegSelectPort = static_cast<std::uint16_t>(CardBasePort + 0x103);
    GusDataLowPort = static_cast<std::uint16_t>(CardBasePort + 0x104);
    GusDataHighPort = static_cast<std::uint16_t>(CardBasePort + 0x105);
    // Per the reset register's values, 0 holds the card in reset and 1 lets it run; each step is
    // followed by ten delays.
    GusWrite8(0x4C, 0);
    DelayTimes(10);
    GusWrite8(0x4C, 1);
    DelayTimes(10);
    Out8(static_cast<std::uint16_t>(CardBasePort + 0x100), 3);
    DelayTimes(10);
    Out8(static_cast<std::uint16_t>(CardBasePort + 0x100), 0);
    GusWrite8(0x41, 0);
    GusWrite8(0x45, 0);
    GusWrite8(0x49, 0);
    // Sets the number of active voices; for example, 14 voices writes 13 | 0xC0 = 0xCD.
    GusWrite8(0x0E, static_cast<std::uint8_t>((voices - 1) | 0xC0));
    ClearPendingInterrupts();
    // Every active voice, from the highest down, gets the same register values.
    for (int v = voices - 1; v >= 0; --v) {
        GusSelectVoice(static_cast<std::uint8_t>(v));
        GusWrite8(0x00, 3);
        GusWrite8(0x0D, 3);
        GusDelay();
        GusWrite16(0x01, 0x0400);
        GusWrite16(0x02, 0);
        GusWrite16(0x03, 0);
        GusWrite16(0x04, 0);
        GusWrite16(0x05, 0);
        GusWrite8(0x06, 0x3F);
        GusWrite8(0x07, 0x10);
        GusWrite8(0x08, 0xE0);
        GusWrite16(0x09, 0);
        GusWrite16(0x0A, 0);
        GusWrite16(0x0B, 0);
        GusWrite8(0x0C, 7);
    }
    ClearPendingInterrupts();
    // A value of 7 runs the card with DAC and IRQs, and 9 to the mix control port then ends the
    // reset. Interrupts are enabled on return, whatever their state on entry.
    GusWrite8(0x4C, 7);
    DelayTimes(10);
    Out8(CardBasePort, 9);
    EnableInterrupts();
    return true;
}

std::uint32_t GusSizeMemory() {
    // Tests one byte every 256 KB up to 1 MB and puts each one back; the first address that does
    // not keep 0xCC is the size. DRAM answering only at 0 and 0x40000 gives 0x80000, and a failing
    // first address gives 0.
    for (std::uint32_t address = 0; address < 0x100000; address += 0x40000) {
        const std::uint8_t saved = GusPeekByte(address);
        GusPokeByte(address, 0xCC);
        const std::uint8_t read = GusPeekByte(address);
        GusPokeByte(address, saved);
        if (read != 0xCC) return address;
    }
    return 0x100000;
}

// --- timer 1 ------------------------------------------------------------------

bool GusTempoToUnits(std::uint8_t tempo, std::uint16_t& units) {
    if (tempo == 0) return false;
    // One unit is 80 us: tempo 125 gives 250 units, or 20 ms per tick, and tempo 1 gives 31250.
    units = static_cast<std::uint16_t>(31250 / tempo);
    return true;
}

void GusLoadTimer() {
    // Timer 1 counts at most 256 units; a longer tick takes several periods,
    // the last of them longer than 16 units.
    std::uint16_t left = GusTickUnitsLeft;
    // A period is 256 - count units, so a remainder up to 256 fits in one load and ends the tick;
    // for example, 200 writes 56.
    if (left <= 256) {
        GusWrite8(0x46, static_cast<std::uint8_t>(256 - left));
        GusTickUnitsLeft = 0;
        return;
    }
    left = static_cast<std::uint16_t>(left - 256);
    // A remainder of 1..16 after a full period shrinks this period to 240 units and carries 16
    // more, so the last period stays above 16 units: 260 runs as 240 then 20. Otherwise, count 0
    // gives a full 256 units: 300 runs as 256 then 44.
    if (left <= 16) {
        left = static_cast<std::uint16_t>(left + 16);
        GusWrite8(0x46, 16);
    } else {
        GusWrite8(0x46, 0);
    }
    GusTickUnitsLeft = left;
}
