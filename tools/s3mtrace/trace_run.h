#pragma once
// The tracer's names for the silent sequencer run the player shares: an
// S3M file loaded on a fresh emulated PC without a sound card, and SeqTick
// called directly, one tick after another, as a driver would call it.
#include <string>

#include "app/runner/silent_run.h"

namespace s3mtrace {

using TickView = runner::TickView;
using RunLimits = runner::SilentRunLimits;
using RunResult = runner::SilentRunResult;
using TickObserver = runner::TickObserver;

inline RunResult Run(const std::filesystem::path& file, const RunLimits& limits, const TickObserver& observer) {
    return runner::RunFileSilently(file, limits, observer);
}

// "C-5", "^^^" (cut), "..." (none).
std::string NoteName(std::uint8_t note);

}  // namespace s3mtrace
