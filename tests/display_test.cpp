// Retrace waits, palette uploads at a darkness level and the key wait.
#include <gtest/gtest.h>

#include <array>

#include "frame/host.h"
#include "pc/machine.h"
#include "presentation/display.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TestPc;

// WaitRetrace returns at the start of a vertical retrace; called again inside that pulse, it waits
// for the next frame rather than the current one.
TEST(Display, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
    TestPc pc;
    pc.Run([&] {
        auto& m = *pc.machine;
        WaitRetrace();
        const pc::VirtualTime first = m.Now();
        // Bit 3 of the VGA input status port 0x3DA is set during vertical retrace.
        EXPECT_TRUE(In8(0x3DA) & 8);  // still inside the 63.6 us pulse
        // Called during the retrace: waits for the next one, one frame on.
        WaitRetrace();
        const pc::VirtualTime second = m.Now();
        const double frame_ms = static_cast<double>(second - first) / pc::kMillisecond;
        // One frame at 70.086 Hz lasts about 14.27 ms.
        EXPECT_NEAR(frame_ms, 1000.0 / 70.086, 0.01);
        // 70 frames take one second of virtual time, give or take a frame.
        for (int i = 0; i < 70; ++i) WaitRetrace();
        // 70 frames give 70 / 70.086, about 0.9988 s.
        EXPECT_NEAR(static_cast<double>(m.Now() - second) / pc::kSecond, 70 / 70.086, 0.001);
    });
}

// First clears all 256 DAC entries to 0 at level 0, so any colour the upload skips reads back as
// 0. Then it uploads with the case's start, count and level and reads back the whole DAC.
std::array<std::uint8_t, 768> UploadAndRead(TestPc& pc, std::uint8_t start, std::uint32_t count, std::uint8_t level,
                                            bool upper, const std::array<std::uint8_t, 768>& colours) {
    std::array<std::uint8_t, 768> dac{};
    pc.Run([&] {
        std::uint8_t* zeros = HostAllocLow(768);
        PaletteStart = 0;
        PaletteCount = 256;
        SetPaletteLevel(0, zeros);
        PaletteStart = start;
        PaletteCount = count;
        if (upper) SetUpperPaletteLevel(level, colours.data());
        else SetPaletteLevel(level, colours.data());
        ReadDacPalette(dac.data());
    });
    return dac;
}

TEST(Display, PaletteLevelsLowerEveryValueAndSaturateAtZero) {
    std::array<std::uint8_t, 768> colours{};
    // Values 0 to 63 stay within the 6-bit DAC range; the first component is 10, so level 12 takes
    // it to 0 and level 3 leaves 7.
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint8_t>(i % 64);
    colours[0] = 10;
    const struct {
        std::uint8_t start;
        std::uint32_t count;
        std::uint8_t level;
        bool upper;
    } cases[] = {
        {0, 256, 0, false}, {0, 256, 64, false}, {0, 256, 12, false}, {128, 128, 5, false},
        {0, 64, 63, false}, {0, 256, 3, true},   {7, 3, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << int(c.start) << " count " << c.count << " level " << int(c.level)
                                        << (c.upper ? " upper" : ""));
        TestPc pc;
        const auto dac = UploadAndRead(pc, c.start, c.count, c.level, c.upper, colours);
        // The upper upload ignores PaletteStart and PaletteCount: it fills colours 128 to 255 from
        // the start of the array.
        const std::uint32_t first = c.upper ? 128 : c.start;
        const std::uint32_t n = c.upper ? 128 : c.count;
        for (std::uint32_t colour = 0; colour < 256; ++colour) {
            for (std::uint32_t k = 0; k < 3; ++k) {
                const std::uint32_t at = colour * 3 + k;
                std::uint8_t want = 0;
                if (colour >= first && colour < first + n) {
                    const std::uint8_t v = colours[(colour - first) * 3 + k];
                    // Each component drops by the level and stops at 0: at level 12, 10 gives 0
                    // and 40 gives 28.
                    want = v < c.level ? 0 : static_cast<std::uint8_t>(v - c.level);
                }
                ASSERT_EQ(dac[at], want) << "colour " << colour << " component " << k;
            }
        }
    }
}

// Both keys are typed before the wait, so WaitKey returns without virtual time moving and takes
// both of them.
TEST(Display, WaitKeyReturnsAtOnceWhenKeysWaitAndEmptiesTheBuffer) {
    TestPc pc;
    pc.Run([&] {
        auto& m = *pc.machine;
        m.TypeKey(0x1E, 'a');
        m.TypeKey(0x30, 'b');
        const pc::VirtualTime before = m.Now();
        WaitKey();
        EXPECT_EQ(m.Now(), before);
        EXPECT_TRUE(m.keyboard.Empty());
        // A key typed later is seen by the next reader only.
        m.TypeKey(0x2E, 'c');
        // The word holds the scan code in its high byte and the character in its low byte.
        EXPECT_EQ(*m.keyboard.Peek(), 0x2E63);
    });
}

TEST(Display, WaitKeyWaitsInVirtualTimeForAScriptedKey) {
    TestPc pc;
    // The timer types ESC 90 s into virtual time; WaitKey returns exactly then, leaving the buffer
    // empty again.
    pc::Timer key(pc.machine->scheduler, [&](pc::VirtualTime) { pc.machine->TypeKey(0x01, 0x1B); });
    key.Arm(90 * pc::kSecond);
    pc.Run([&] {
        EnableInterrupts();
        WaitKey();
        EXPECT_EQ(pc.machine->Now(), 90 * pc::kSecond);
        EXPECT_TRUE(pc.machine->keyboard.Empty());
    });
}

}  // namespace
