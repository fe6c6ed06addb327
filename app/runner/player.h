#pragma once
// tavren-play's program: plays S3M files one after another with the music
// library, the next file started from inside the end-of-song callback as
// the disk does, and ends after the last one (or goes round the list again).
// A front end that runs beside it (the terminal screen) reads where it is
// from PlayerState and hands it commands there.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "music/music.h"
#include "pc/machine.h"

namespace runner {

enum class PlayerCommand { kNone, kNext, kPrevious, kSeekBack, kSeekForward, kStop };

// Shared between the program and a front end; both run on the machine's
// one thread, the front end from a timer.
struct PlayerState {
    // Written by the program.
    std::size_t current = 0;                // the file playing
    const ModuleRecord* module = nullptr;   // null between songs
    pc::VirtualTime song_start = 0;         // virtual time of song time 0 (moved by a seek)
    std::uint32_t songs_started = 0;        // counts every start, so a front end sees a restart
    std::vector<std::string> messages;      // what went wrong, in order, when `out` is null
    // Written by the front end.
    PlayerCommand command = PlayerCommand::kNone;
    bool loop_song = false;  // the song starts again at its end
};

struct PlayerSettings {
    std::vector<std::string> files;  // host paths, anywhere and with any name
    // Each file's playing time to its first end of song, when known (from
    // a silent run before the machine starts); a seek stops short of it.
    std::vector<std::optional<double>> lengths;
    std::uint8_t card = 255;
    std::uint8_t amplification = 0;
    std::uint16_t rate = 44100;
    std::uint16_t buffer_size = 1024;
    std::FILE* out = stdout;  // null: lines go to PlayerState::messages only
    bool terminal = false;    // one updating status line instead of plain lines
    bool status = true;       // the position at most once a second
    bool render_progress = false;  // a progress line on stderr (a render someone watches)
    bool loop_list = false;   // after the last file, the first again
    double seek_step_s = 10;
    PlayerState* state = nullptr;  // for a front end; may be null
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
    std::vector<double> seeks;         // song time each seek arrived at
};

// Gives each file a DOS name the library can open ("TPLAY001.S3M" ...).
std::vector<std::string> MapPlayerFiles(pc::Machine& machine, const std::vector<std::string>& files);
// The program piece: runs on the current machine until the last song has
// ended (or the machine stops).
void PlayFiles(const PlayerSettings& settings, const std::vector<std::string>& dos_names, PlayerReport& report);

// Why a file cannot be played, told from the file itself.
std::string LoadFailureReason(const std::string& path);

}  // namespace runner
