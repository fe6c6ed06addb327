#pragma once
// The edges of an audio clock one after another: edge n of a `rate` Hz
// clock that had edge 0 at time 0 falls at ceil(n * 1e9 / rate) ns, the
// first instant by which ClocksAt counts n edges. Walking forward keeps
// n * 1e9 as whole * rate + rest, so each step is two additions, not a
// division.
#include <cstdint>

#include "pc/virtual_time.h"

namespace pc {

class ClockEdges {
public:
    void Start(std::int64_t n, int rate) {
        rate_ = rate;
        n_ = n;
        whole_ = TimeOfClock(n, rate);
        // The rest is below rate, so arithmetic modulo 2^64 gives it exactly.
        rest_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(kSecond) -
                                          static_cast<std::uint64_t>(whole_) * static_cast<std::uint64_t>(rate));
        step_whole_ = kSecond / rate;
        step_rest_ = kSecond % rate;
    }
    std::int64_t Index() const { return n_; }
    VirtualTime Time() const { return whole_ + (rest_ != 0 ? 1 : 0); }
    void Next() {
        ++n_;
        whole_ += step_whole_;
        rest_ += step_rest_;
        if (rest_ >= rate_) {
            rest_ -= rate_;
            ++whole_;
        }
    }

private:
    std::int64_t rate_ = 1;
    std::int64_t n_ = 0;
    VirtualTime whole_ = 0;
    std::int64_t rest_ = 0;
    VirtualTime step_whole_ = 0;
    std::int64_t step_rest_ = 0;
};

}  // namespace pc
