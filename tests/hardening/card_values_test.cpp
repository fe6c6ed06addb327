// The ULTRASND value as the GUS driver reads it: a value cut short, with
// letters where digits belong, or naming a channel or an IRQ out of range
// means no card. (The BLASTER reader has its own table with the SB tests.)
#include <gtest/gtest.h>

#include <string>

#include "devices/gus_card.h"

namespace {

TEST(CardValues, UltrasndTable) {
    struct Case {
        const char* value;
        bool found;
        std::uint16_t port;
        std::uint8_t dma, irq;
    };
    const Case cases[] = {
        {"240,3,3,5,5", true, 0x240, 3, 5},
        {"220,1,1,11,7", true, 0x220, 1, 11},
        {"260,7,6,15,15", true, 0x260, 7, 15},
        {"240,3,3,5", true, 0x240, 3, 5},  // the MIDI IRQ is not read
        {"", false, 0, 0, 0},
        {"2", false, 0, 0, 0},
        {"240", false, 0, 0, 0},
        {"240,", false, 0, 0, 0},
        {"240,3", false, 0, 0, 0},
        {"240,3,", false, 0, 0, 0},
        {"240,3,3", false, 0, 0, 0},
        {"240,3,3,", false, 0, 0, 0},
        {"2A0,3,3,5,5", false, 0, 0, 0},
        {"240,X,3,5,5", false, 0, 0, 0},
        {"240,3,3,X,5", false, 0, 0, 0},
        {"240;3,3,5,5", false, 0, 0, 0},
        {"240,8,3,5,5", false, 0, 0, 0},
        {"240,3,3,1,5", false, 0, 0, 0},
        {"240,3,3,16,5", false, 0, 0, 0},
        {"240,3,3,99,5", false, 0, 0, 0},
        {"240,3,3,0,5", false, 0, 0, 0},
        {"240,33,3,5,5", false, 0, 0, 0},
        {"240,3,,5,5", false, 0, 0, 0},
        {"240,,3,5,5", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Exactly the value's bytes on the host heap, so a read past its end shows.
        const std::string value(c.value);
        std::uint16_t port = 0;
        std::uint8_t dma = 0, irq = 0;
        EXPECT_EQ(GusParseUltrasnd(value.c_str(), port, dma, irq), c.found);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(dma, c.dma);
        EXPECT_EQ(irq, c.irq);
    }
}

}  // namespace
