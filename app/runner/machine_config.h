#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "app/runner/options.h"
#include "pc/machine.h"

namespace runner {

// The machine's configuration: data directory, DOS command tail, the DOS
// environment (ULTRASND and BLASTER from the Linux environment when set,
// else the emulated cards' defaults) and the cards placed where those
// values say.
std::optional<pc::MachineConfig> MachineConfigFor(const RunnerOptions& options, const std::filesystem::path& default_data_dir,
                                                  std::string& error);

}  // namespace runner
