// The GF1's two timers (80 us and 320 us units), reached through the
// AdLib-compatible ports and register 0x45.
#include <algorithm>

#include "pc/gf1.h"
#include "pc/machine.h"

namespace pc {

void Gf1::WriteTimerControl(std::uint8_t value) {
    const bool timer1_rearmed = !(timer_control_ & 0x04) && (value & 0x04);
    timer_control_ = value;
    if (!(value & 0x04)) timer1_pending_ = false;
    if (!(value & 0x08)) timer2_pending_ = false;
    // An acknowledge (b2 cleared, count reloaded, b2 set) starts the next
    // period from the new count, counted from the end of the last one.
    if (timer1_rearmed && timer1_running_) {
        const VirtualTime period = (256 - timer1_count_) * kTimer1Unit;
        timer1_.Arm(std::max(machine_.Now(), timer1_period_start_ + period));
    }
    UpdateIrq(false);
}

void Gf1::WriteAdlibData(std::uint8_t value) {
    if (adlib_index_ != 4) return;
    if (value & 0x80) {
        timer1_expired_ = timer2_expired_ = false;
        return;
    }
    timer1_masked_ = (value & 0x40) != 0;
    timer2_masked_ = (value & 0x20) != 0;
    const bool start1 = (value & 0x01) != 0;
    const bool start2 = (value & 0x02) != 0;
    if (start1 && !timer1_running_) {
        timer1_period_start_ = machine_.Now();
        timer1_.Arm(machine_.Now() + (256 - timer1_count_) * kTimer1Unit);
    } else if (!start1) {
        timer1_.Cancel();
    }
    if (start2 && !timer2_running_) timer2_.Arm(machine_.Now() + (256 - timer2_count_) * kTimer2Unit);
    else if (!start2) timer2_.Cancel();
    timer1_running_ = start1;
    timer2_running_ = start2;
}

void Gf1::OnTimer1(VirtualTime due) {
    CatchUp(due);
    timer1_period_start_ = due;
    timer1_.Arm(due + (256 - timer1_count_) * kTimer1Unit);
    if (timer1_masked_) return;
    timer1_expired_ = true;
    if (timer_control_ & 0x04) {
        timer1_pending_ = true;
        UpdateIrq(true);
    }
}

void Gf1::OnTimer2(VirtualTime due) {
    CatchUp(due);
    timer2_.Arm(due + (256 - timer2_count_) * kTimer2Unit);
    if (timer2_masked_) return;
    timer2_expired_ = true;
    if (timer_control_ & 0x08) {
        timer2_pending_ = true;
        UpdateIrq(true);
    }
}

}  // namespace pc
