#include "app/runner/machine_config.h"

#include <cstdlib>

namespace runner {

std::optional<pc::MachineConfig> MachineConfigFor(const RunnerOptions& o, const std::filesystem::path& default_data_dir,
                                                  std::string& error) {
    pc::MachineConfig c;
    c.data_dir = o.data_dir.empty() ? default_data_dir : std::filesystem::path(o.data_dir);
    std::error_code ec;
    if (!std::filesystem::is_directory(c.data_dir, ec)) {
        error = "data directory " + c.data_dir.string() + " does not exist";
        return std::nullopt;
    }
    c.command_tail = o.program_tail;
    const char* ultrasnd = std::getenv("ULTRASND");
    const char* blaster = std::getenv("BLASTER");
    const std::string gus_value = ultrasnd ? ultrasnd : std::string(pc::kDefaultUltrasnd);
    const std::string sb_value = blaster ? blaster : std::string(pc::kDefaultBlaster);
    // DOS keeps environment names in upper case; values pass unchanged.
    c.environment.emplace_back("PATH", "C:\\");
    // Without the emulated UltraSound its default variable goes too, as on a
    // PC without the card; a ULTRASND the user set stays, so a card that
    // does not answer where the variable says can be tried.
    if (ultrasnd || !o.no_gus) c.environment.emplace_back("ULTRASND", gus_value);
    c.environment.emplace_back("BLASTER", sb_value);
    c.gus = pc::GusSettingsFrom(gus_value);
    c.gus.present = !o.no_gus;
    c.gus.memory_kb = o.gus_memory_kb;
    c.sb = pc::SbSettingsFrom(sb_value);
    c.sb.present = !o.no_sb;
    return c;
}

}  // namespace runner
