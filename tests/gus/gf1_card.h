/*
 * Wraps a test machine with a GF1 at port 0x240 and gives register-level helpers, as a driver
 * would use them. A register is selected through base + 0x103, and its data moves through + 0x104
 * as a word or + 0x105 as a byte; DRAM bytes move through + 0x107 once the address is set. Capture
 * is an audio sink that keeps every interleaved sample it is given, so tests can read back the
 * left and right values of any frame.
 */
#pragma once
// A GF1 on a fresh machine, reached through the port bus as a driver would
// reach it, with its output collected.
#include <cstdint>
#include <vector>

#include "pc/audio_sink.h"
#include "pc/dma8237.h"
#include "pc/gf1.h"
#include "tests/test_machine.h"

namespace gus_test {

struct Capture : pc::AudioSink {
    void Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) override {
        rate = rate_hz;
        data.insert(data.end(), samples, samples + frames * static_cast<std::size_t>(channels));
    }
    // Divides by two, so these accessors only make sense for two-channel output.
    std::size_t Frames() const { return data.size() / 2; }
    std::int16_t Left(std::size_t i) const { return data[2 * i]; }
    std::int16_t Right(std::size_t i) const { return data[2 * i + 1]; }
    int rate = 0;
    std::vector<std::int16_t> data;
};

class Gf1Card {
public:
    static constexpr std::uint16_t kBase = 0x240;

    explicit Gf1Card(std::uint32_t memory_kb = 1024) : pc_(Config(memory_kb)), m_(*pc_.machine) {}

    static pc::MachineConfig Config(std::uint32_t memory_kb) {
        auto c = testing_support::TestPc::Defaults();
        c.gus.memory_kb = memory_kb;
        return c;
    }

    pc::Machine& Machine() { return m_; }
    pc::Gf1& Card() { return *m_.gus; }

    // Out of reset with DAC and IRQs on, latches enabled.
    void Start(int voices = 14) {
        Write8(0x4C, 7);
        m_.Out8(kBase, 0x08);
        // The active-voice register holds the count minus one in its low bits with the top two
        // bits set; for example, 14 voices writes 0xCD.
        Write8(0x0E, static_cast<std::uint8_t>(0xC0 | (voices - 1)));
    }
    void Voice(int v) { m_.Out8(kBase + 0x102, static_cast<std::uint8_t>(v)); }
    void Write8(std::uint8_t reg, std::uint8_t value) {
        m_.Out8(kBase + 0x103, reg);
        m_.Out8(kBase + 0x105, value);
    }
    void Write16(std::uint8_t reg, std::uint16_t value) {
        m_.Out8(kBase + 0x103, reg);
        m_.Out16(kBase + 0x104, value);
    }
    std::uint8_t Read8(std::uint8_t reg) {
        m_.Out8(kBase + 0x103, reg);
        return m_.In8(kBase + 0x105);
    }
    std::uint16_t Read16(std::uint8_t reg) {
        m_.Out8(kBase + 0x103, reg);
        return m_.In16(kBase + 0x104);
    }
    std::uint8_t Status() { return m_.In8(kBase + 0x006); }
    // The low 16 address bits go to register 0x43 and bits 16 and up go to 0x44, before the byte
    // moves through the data port at base + 0x107.
    void Poke(std::uint32_t address, std::uint8_t value) {
        Write16(0x43, static_cast<std::uint16_t>(address));
        Write8(0x44, static_cast<std::uint8_t>(address >> 16));
        m_.Out8(kBase + 0x107, value);
    }
    std::uint8_t Peek(std::uint32_t address) {
        Write16(0x43, static_cast<std::uint16_t>(address));
        Write8(0x44, static_cast<std::uint8_t>(address >> 16));
        return m_.In8(kBase + 0x107);
    }
    // A voice address register pair from a byte address and a fraction.
    void Address(std::uint8_t high_register, std::uint32_t address, std::uint16_t fraction = 0) {
        // The high register takes byte-address bits 7 to 19. The low register takes bits 0 to 6,
        // moved up to bits 9 to 15 above the fraction. For 0x12345 that gives 0x0246 and 0x8A00.
        Write16(high_register, static_cast<std::uint16_t>((address >> 7) & 0x1FFF));
        Write16(static_cast<std::uint8_t>(high_register + 1), static_cast<std::uint16_t>(((address & 0x7F) << 9) | fraction));
    }
    // The current position in bytes, with its 9-bit fraction.
    double Position() {
        const std::uint32_t high = Read16(0x8A);
        const std::uint32_t low = Read16(0x8B);
        // Rejoined, the pair is the byte address shifted left by 9 with the fraction below it. So
        // 0x0246 and 0x8A00 give 0x02468A00, which is 0x12345 after dividing by 512.
        const std::uint32_t fixed = (high << 16) | low;
        return static_cast<double>(fixed) / 512.0;
    }
private:
    testing_support::TestPc pc_;
    // Declared after pc_ so that pc_ is built first, because the constructor binds this reference
    // to pc_'s machine.
    pc::Machine& m_;
};

}  // namespace gus_test
