/*
 * Timers join their scheduler on construction and leave it on destruction. An armed timer has a
 * due time and a sequence number; the earliest is the lowest due time, with ties going to the
 * lower sequence. That answer is cached and rescanned only when a change could have displaced it.
 */
#include "pc/scheduler.h"

#include <algorithm>

namespace pc {

Timer::Timer(Scheduler& scheduler, Callback callback)
    : scheduler_(scheduler), callback_(std::move(callback)) {
    scheduler_.Add(this);
}

Timer::~Timer() { scheduler_.Remove(this); }

void Timer::Arm(VirtualTime due) {
    due_ = due;
    sequence_ = scheduler_.next_sequence_++;
    scheduler_.Armed(this);
}

void Timer::Cancel() {
    due_ = kNever;
    scheduler_.Cancelled(this);
}

void Scheduler::Add(Timer* t) { timers_.push_back(t); }

void Scheduler::Remove(Timer* t) {
    timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end());
    earliest_known_ = false;
}

void Scheduler::Armed(Timer* t) {
    // With no cached answer there is nothing to update. Re-arming the cached earliest itself may
    // move it later, so the next query rescans.
    if (!earliest_known_) return;
    // A timer armed now comes after every armed one of the same due time.
    if (t == earliest_) earliest_known_ = false;
    else if (t->due_ != kNever && (!earliest_ || t->due_ < earliest_->due_)) earliest_ = t;
}

Timer* Scheduler::Earliest() const {
    if (earliest_known_) return earliest_;
    Timer* best = nullptr;
    for (Timer* t : timers_) {
        if (t->due_ == kNever) continue;
        if (!best || t->due_ < best->due_ || (t->due_ == best->due_ && t->sequence_ < best->sequence_)) best = t;
    }
    earliest_ = best;
    earliest_known_ = true;
    return best;
}

VirtualTime Scheduler::NextDue() const {
    const Timer* t = Earliest();
    return t ? t->due_ : kNever;
}

bool Scheduler::FireEarliest(VirtualTime limit) {
    Timer* t = Earliest();
    if (!t || t->due_ > limit) return false;
    const VirtualTime due = t->due_;
    SetNow(due);
    t->due_ = kNever;  // one-shot; the callback re-arms periodic timers
    // The fired timer was the cached earliest, so the cache is dropped before the callback, which
    // may arm timers.
    earliest_known_ = false;
    t->callback_(due);
    return true;
}

}  // namespace pc
