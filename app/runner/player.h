#pragma once
// tavren-play's program: plays S3M files one after another with the music
// library, the next file started from inside the end-of-song callback as
// the disk does, and ends after the last one.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace runner {

struct PlayerSettings {
    std::vector<std::string> files;  // host paths, anywhere and with any name
    std::uint8_t card = 255;
    std::uint8_t amplification = 0;
    std::uint16_t rate = 44100;
    std::uint16_t buffer_size = 1024;
    std::FILE* out = stdout;
    bool terminal = false;  // one updating status line instead of plain lines
};

// What a run did, for tests: each song end and the pools after the switch.
struct SongSwitch {
    std::size_t next_file = 0;  // index of the file that started, or files.size() at the end
    bool inside_interrupt = false;
    std::uint32_t low_free = 0;
    std::uint32_t high_free = 0;
};
struct PlayerReport {
    std::vector<std::size_t> started;  // files that started, in order
    std::vector<std::size_t> failed;   // files that could not be loaded
    std::vector<SongSwitch> switches;
};

// Gives each file a DOS name the library can open ("TPLAY001.S3M" ...).
std::vector<std::string> MapPlayerFiles(pc::Machine& machine, const std::vector<std::string>& files);
// The program piece: runs on the current machine until the last song has
// ended (or the machine stops).
void PlayFiles(const PlayerSettings& settings, const std::vector<std::string>& dos_names, PlayerReport& report);

}  // namespace runner
