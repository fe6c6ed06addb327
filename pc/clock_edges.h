#pragma once
// The edges of an audio clock one after another: edge n of a `rate` Hz
// clock that had edge 0 at time 0 falls at ceil(n * 1e9 / rate) ns, the
// first instant by which ClocksAt counts n edges. Walking forward keeps
// the quotient and what it lacks, so each step is two additions, not a
// division.
#include <cstdint>

#include "pc/virtual_time.h"

namespace pc {

class ClockEdges {
public:
    void Start(std::int64_t n, int rate) {
        rate_ = rate;
        n_ = n;
        // n * 1e9 = time_ * rate - short_, 0 <= short_ < rate: time_ is the
        // quotient rounded up. The remainder is below rate, so arithmetic
        // modulo 2^64 gives it exactly.
        const VirtualTime down = TimeOfClock(n, rate);
        const auto rest = static_cast<std::int64_t>(static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(kSecond) -
                                                    static_cast<std::uint64_t>(down) * static_cast<std::uint64_t>(rate));
        time_ = rest == 0 ? down : down + 1;
        short_ = rest == 0 ? 0 : rate - rest;
        step_whole_ = kSecond / rate;
        step_rest_ = kSecond % rate;
    }
    std::int64_t Index() const { return n_; }
    VirtualTime Time() const { return time_; }
    void Next() { Step(1); }
    // Steps `by` (0 or 1) edges on; no branch, as the pattern of steps of
    // two clocks against each other is too irregular to predict.
    void Step(std::int64_t by) {
        n_ += by;
        time_ += by * step_whole_;
        short_ -= by * step_rest_;
        const std::int64_t borrow = short_ >> 63;  // -1 when short_ went below 0
        short_ += rate_ & borrow;
        time_ -= borrow;
    }

private:
    std::int64_t rate_ = 1;
    std::int64_t n_ = 0;
    VirtualTime time_ = 0;
    std::int64_t short_ = 0;
    VirtualTime step_whole_ = 0;
    std::int64_t step_rest_ = 0;
};

}  // namespace pc
