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
}

void Timer::Cancel() { due_ = kNever; }

void Scheduler::Add(Timer* t) { timers_.push_back(t); }

void Scheduler::Remove(Timer* t) { timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end()); }

Timer* Scheduler::Earliest() const {
    Timer* best = nullptr;
    for (Timer* t : timers_) {
        if (t->due_ == kNever) continue;
        if (!best || t->due_ < best->due_ || (t->due_ == best->due_ && t->sequence_ < best->sequence_)) best = t;
    }
    return best;
}

VirtualTime Scheduler::NextDue() const {
    const Timer* t = Earliest();
    return t ? t->due_ : kNever;
}

bool Scheduler::FireNext(VirtualTime limit) {
    Timer* t = Earliest();
    if (!t || t->due_ > limit) return false;
    const VirtualTime due = t->due_;
    SetNow(due);
    t->due_ = kNever;  // one-shot; the callback re-arms periodic timers
    t->callback_(due);
    return true;
}

}  // namespace pc
