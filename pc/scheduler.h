#pragma once
// The machine's event queue. Devices own Timer objects and arm them at
// absolute virtual times; the scheduler fires them in time order, ties
// broken by the order in which they were armed, so every run is
// deterministic. A handful of timers exist at once, so a flat list with a
// linear scan beats a heap here.
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/virtual_time.h"

namespace pc {

class Scheduler;

class Timer {
public:
    using Callback = std::function<void(VirtualTime due)>;
    Timer(Scheduler& scheduler, Callback callback);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void Arm(VirtualTime due);  // re-arming replaces the previous due time
    void Cancel();
    bool Armed() const { return due_ != kNever; }
    VirtualTime Due() const { return due_; }

private:
    friend class Scheduler;
    Scheduler& scheduler_;
    Callback callback_;
    VirtualTime due_ = kNever;
    std::uint64_t sequence_ = 0;
};

class Scheduler {
public:
    VirtualTime Now() const { return now_; }
    // Earliest armed timer's due time, or kNever.
    VirtualTime NextDue() const;
    // Fires the earliest timer if it is due at or before `limit`; sets the
    // clock to its due time first. Returns false when none is due.
    bool FireNext(VirtualTime limit) {
        // The machine asks after every port access; mostly nothing is due.
        if (earliest_known_ && (!earliest_ || earliest_->due_ > limit)) return false;
        return FireEarliest(limit);
    }
    // Moves the clock forward without firing anything (callers fire first).
    void SetNow(VirtualTime t) {
        if (t > now_) now_ = t;
    }

private:
    friend class Timer;
    void Add(Timer* t);
    void Remove(Timer* t);
    Timer* Earliest() const;
    bool FireEarliest(VirtualTime limit);
    void Armed(Timer* t);
    void Cancelled(Timer* t) {
        if (t == earliest_) earliest_known_ = false;
    }

    VirtualTime now_ = 0;
    std::uint64_t next_sequence_ = 0;
    std::vector<Timer*> timers_;
    // The earliest armed timer (null: none), while known; the machine asks
    // after every port access and timers change far more seldom.
    mutable Timer* earliest_ = nullptr;
    mutable bool earliest_known_ = false;
};

}  // namespace pc
