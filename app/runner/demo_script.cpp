#include "app/runner/demo_script.h"

#include <cstdio>

namespace runner {

namespace {
constexpr pc::VirtualTime S(double seconds) { return static_cast<pc::VirtualTime>(seconds * pc::kSecond); }
}  // namespace

const std::vector<DemoStep>& DemoTour() {
    // Menu entries: 0 introduction, 1..6 the songs, 7 credits; song 1
    // plays from the start.
    static const std::vector<DemoStep> tour = {
        {S(7), nullptr, "intro"},       // the logo has slid in, the introduction is typed
        {S(1), "SPACE", nullptr},       // any key ends the introduction
        {S(5), nullptr, "menu"},        // the fades are over, the menu waits
        {S(1), "ENTER", nullptr},       // the introduction's text, first page
        {S(4), nullptr, "text-page"},
        {S(1), "SPACE", nullptr},       // its second page
        {S(4), "ESC", nullptr},         // back to the menu
        {S(2), "DOWN", nullptr},
        {S(1), "DOWN", nullptr},        // song 2
        {S(1), "SPACE", nullptr},
        {S(8), "ENTER", nullptr},       // its notes
        {S(5), nullptr, "song-notes"},
        {S(1), "LEFT", nullptr},        // back to the menu
        {S(2), "DOWN", nullptr},
        {S(1), "DOWN", nullptr},        // song 4
        {S(1), "SPACE", nullptr},
        {S(12), "ESC", nullptr},        // the farewell
        {S(5), nullptr, "farewell"},
        {S(1), "SPACE", nullptr},       // the second screen, and back to DOS
    };
    return tour;
}

DemoPlayer::DemoPlayer(pc::Machine& machine, std::vector<DemoStep> steps, ShotTaker take_shot)
    : machine_(machine),
      steps_(std::move(steps)),
      take_shot_(std::move(take_shot)),
      timer_(machine.scheduler, [this](pc::VirtualTime now) { Poll(now); }) {
    since_ = machine.Now();
    timer_.Arm(machine.Now() + kPollPeriod);
}

void DemoPlayer::Poll(pc::VirtualTime now) {
    if (key_waiting_) {
        if (machine_.keyboard.Empty()) {
            key_waiting_ = false;
            since_ = now;
        } else if (now - since_ > kGiveUpAfter) {
            std::fprintf(stderr, "tavren: the program did not take the demo's %s key; switching off\n",
                         steps_[next_ - 1].key);
            throw pc::PowerOff{};
        }
    }
    while (!key_waiting_ && !Finished() && now - since_ >= steps_[next_].wait) {
        const DemoStep& step = steps_[next_++];
        since_ += step.wait;
        if (!step.key) {
            if (take_shot_) take_shot_(step.shot);
            continue;
        }
        const auto key = BiosKeyForName(step.key);
        if (key) machine_.TypeKey(key->scan_code, key->character);
        key_waiting_ = true;
        since_ = now;
    }
    if (Finished() && !key_waiting_ && now - since_ > kGiveUpAfter) {
        std::fprintf(stderr, "tavren: the program did not end after the demo; switching off\n");
        throw pc::PowerOff{};
    }
    timer_.Arm(now + kPollPeriod);
}

}  // namespace runner
