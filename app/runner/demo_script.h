#pragma once
// --demo: a tour of the disk typed by the runner. The introduction, the
// menu, the introduction's text (two pages), a song chosen with SPACE and
// its notes, a second song, the farewell. Each step waits a set time after
// the program has taken the previous key from the BIOS keyboard buffer, so
// the tour keeps its shape however long the program's own fades and loads
// take; a step may instead name a moment worth a screen shot.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/runner/key_names.h"
#include "pc/machine.h"

namespace runner {

struct DemoStep {
    pc::VirtualTime wait;  // after the previous key was taken (or the previous step)
    const char* key;       // a key name, or null for a shot
    const char* shot;      // the shot's label when `key` is null
};

const std::vector<DemoStep>& DemoTour();

class DemoPlayer {
public:
    // How often the player looks at the keyboard buffer.
    static constexpr pc::VirtualTime kPollPeriod = 10 * pc::kMillisecond;
    // A key the program has not taken after this long, or a program that
    // has not ended this long after the last key, ends the run.
    static constexpr pc::VirtualTime kGiveUpAfter = 60 * pc::kSecond;

    using ShotTaker = std::function<void(const std::string& label)>;
    DemoPlayer(pc::Machine& machine, std::vector<DemoStep> steps, ShotTaker take_shot);
    DemoPlayer(const DemoPlayer&) = delete;
    DemoPlayer& operator=(const DemoPlayer&) = delete;

    bool Finished() const { return next_ >= steps_.size(); }

private:
    void Poll(pc::VirtualTime now);

    pc::Machine& machine_;
    std::vector<DemoStep> steps_;
    ShotTaker take_shot_;
    pc::Timer timer_;
    std::size_t next_ = 0;
    bool key_waiting_ = false;
    pc::VirtualTime since_ = 0;  // when the previous key was taken or the previous step ran
};

}  // namespace runner
