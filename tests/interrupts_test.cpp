// The CPU's interrupt flag, the PIC pair and nested handlers as the sound
// drivers use them.
#include <gtest/gtest.h>

#include <vector>

#include "frame/host.h"
#include "pc/machine.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TestPc;

struct Log {
    int entries = 0;
    int depth = 0;
    int max_depth = 0;
    bool flag_inside = true;
    bool reraise = false;
    bool eoi_and_sti = false;
};
Log log_;

void Handler() {
    ++log_.entries;
    ++log_.depth;
    log_.max_depth = std::max(log_.max_depth, log_.depth);
    log_.flag_inside = InterruptsEnabled();
    if (log_.reraise) {
        log_.reraise = false;
        pc::Machine::Current()->LowerIrq(5);
        pc::Machine::Current()->RaiseIrq(5);  // the card asks again while served
    }
    if (log_.eoi_and_sti) {
        Out8(0x20, 0x20);
        EnableInterrupts();
        DisableInterrupts();
    }
    --log_.depth;
    if (!log_.eoi_and_sti) Out8(0x20, 0x20);
}

void SlaveHandler() {
    ++log_.entries;
    Out8(0xA0, 0x20);
    Out8(0x20, 0x20);
}

TEST(Interrupts, RaisedWhileDisabledIsTakenAtTheNextEnable) {
    TestPc pc;
    log_ = {};
    bool flag_after = false;
    int entries_before_enable = -1;
    pc.Run([&] {
        HostSetIrqVector(5, Handler);
        HostSetIrqMask(5, 0);
        DisableInterrupts();
        pc.machine->RaiseIrq(5);
        In8(0x21);  // a port access while disabled takes nothing
        entries_before_enable = log_.entries;
        EnableInterrupts();
        flag_after = InterruptsEnabled();
    });
    EXPECT_EQ(entries_before_enable, 0);
    EXPECT_EQ(log_.entries, 1);
    EXPECT_FALSE(log_.flag_inside);  // handlers start with interrupts off
    EXPECT_TRUE(flag_after);         // and the flag comes back when they return
    EXPECT_EQ(pc.machine->pic.InService(), 0);
}

TEST(Interrupts, SameIrqDuringItsHandlerNestsOnlyAfterEoiAndEnable) {
    // A card that asks again while its handler runs: with EOI and STI inside
    // the handler it is re-entered at once; without, it is served after.
    const struct {
        bool eoi_and_sti;
        int max_depth;
    } cases[] = {{true, 2}, {false, 1}};
    for (const auto& c : cases) {
        TestPc pc;
        log_ = {};
        log_.reraise = true;
        log_.eoi_and_sti = c.eoi_and_sti;
        pc.Run([&] {
            HostSetIrqVector(5, Handler);
            HostSetIrqMask(5, 0);
            EnableInterrupts();
            pc.machine->RaiseIrq(5);
            In8(0x21);
        });
        EXPECT_EQ(log_.entries, 2) << c.eoi_and_sti;
        EXPECT_EQ(log_.max_depth, c.max_depth) << c.eoi_and_sti;
    }
}

TEST(Interrupts, MaskedIrqIsNeverTaken) {
    TestPc pc;
    log_ = {};
    pc.Run([&] {
        HostSetIrqVector(5, Handler);
        HostSetIrqMask(5, 1);
        EnableInterrupts();
        pc.machine->RaiseIrq(5);
        for (int i = 0; i < 10; ++i) In8(0x21);
        EXPECT_EQ(HostGetIrqMask(5), 1);
    });
    EXPECT_EQ(log_.entries, 0);
}

TEST(Interrupts, SlaveIrqNeedsTheCascadeAndBothEois) {
    TestPc pc;
    log_ = {};
    pc.Run([&] {
        HostSetIrqVector(11, SlaveHandler);
        HostSetIrqMask(11, 0);
        EnableInterrupts();
        pc.machine->RaiseIrq(11);
        In8(0x21);
        EXPECT_EQ(log_.entries, 1);
        EXPECT_EQ(pc.machine->pic.InService(), 0);
        HostSetIrqMask(2, 1);  // cascade masked at the master: nothing from the slave
        pc.machine->LowerIrq(11);
        pc.machine->RaiseIrq(11);
        In8(0x21);
        EXPECT_EQ(log_.entries, 1);
    });
}

TEST(Interrupts, MaskRegistersAreReadModifyWrite) {
    TestPc pc;
    pc.Run([&] {
        const struct {
            std::uint8_t irq;
            std::uint8_t masked;
            std::uint8_t port21;
            std::uint8_t portA1;
        } steps[] = {{7, 0, 0x38, 0xFF}, {11, 0, 0x38, 0xF7}, {7, 1, 0xB8, 0xF7}, {11, 1, 0xB8, 0xFF}};
        for (const auto& s : steps) {
            HostSetIrqMask(s.irq, s.masked);
            EXPECT_EQ(In8(0x21), s.port21);
            EXPECT_EQ(In8(0xA1), s.portA1);
            EXPECT_EQ(HostGetIrqMask(s.irq), s.masked);
        }
    });
}

}  // namespace
