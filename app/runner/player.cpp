/*
 * Drives the music library through a list of module files on the emulated machine. PlayFiles sets
 * up the card and starts the first file that plays, then loops on Pause, acting on front-end
 * commands and printing status until the run is finished. Songs change from OnSongEnd, which the
 * library calls from the card's interrupt, and from the next, previous and seek commands; all of
 * them reach the run through g_run, which points at a PlayerRun on PlayFiles' stack. TryStart is
 * the one place a song begins, and StopCurrent and OnSongEnd the places one is freed; each keeps
 * PlayerState::module and the loaded flag in step.
 */
#include "app/runner/player.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/runner/cp437.h"
#include "app/runner/module_info.h"
#include "app/runner/silent_run.h"
#include "frame/file_access.h"
#include "frame/host.h"
#include "music/music.h"
#include "music/sample_view.h"
#include "music/sequencer.h"

namespace runner {

namespace {

using WallClock = std::chrono::steady_clock;

// The run's context: its pointers are borrowed from PlayFiles' arguments and locals and are valid
// only while PlayFiles runs. `module` is the record the library plays, reused for each song;
// `loaded` says it holds a started song that must be freed.
struct PlayerRun {
    const PlayerSettings* settings = nullptr;
    const std::vector<std::string>* dos_names = nullptr;
    PlayerReport* report = nullptr;
    PlayerState* state = nullptr;
    ModuleRecord module{};
    bool loaded = false;
    bool finished = false;
    bool status_open = false;  // a status line waits for its end on the terminal
    WallClock::time_point next_status{};
    WallClock::time_point next_progress{};
    bool progress_shown = false;
};

// Set by PlayFiles and cleared by its Clear guard on every return; the end-of-song callback and
// every helper here find the run only through it.
PlayerRun* g_run = nullptr;

// Song time is machine time since song_start, so moving song_start (a seek, a looped song) moves
// the clock a front end shows.
pc::VirtualTime SongTime() { return pc::Machine::Current()->Now() - g_run->state->song_start; }

double Seconds(pc::VirtualTime t) { return static_cast<double>(t) / pc::kSecond; }

// Files past the end of settings.lengths have no known length, the same as an empty entry.
std::optional<double> LengthOf(std::size_t file) {
    const auto& lengths = g_run->settings->lengths;
    return file < lengths.size() ? lengths[file] : std::nullopt;
}

// Finishes an open terminal status line with a newline so the next output starts on a line of its
// own.
void EndStatusLine() {
    if (g_run->status_open) {
        std::fputc('\n', g_run->settings->out);
        g_run->status_open = false;
    }
}

// A line about the list: printed, or kept for the front end.
void Say(const std::string& line) {
    std::FILE* out = g_run->settings->out;
    // With no output stream the line is only stored, for a front end reading
    // PlayerState::messages.
    if (out == nullptr) {
        g_run->state->messages.push_back(line);
        return;
    }
    EndStatusLine();
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

void PrintStatus() {
    const ModuleRecord& m = g_run->module;
    std::FILE* out = g_run->settings->out;
    if (out == nullptr || !g_run->loaded) return;
    const auto length = LengthOf(g_run->state->current);
    const std::string time = MinutesSeconds(Seconds(SongTime())) + (length ? " / " + MinutesSeconds(*length) : std::string());
    // On a terminal the line starts with a carriage return and ends with an erase-to-end-of-line
    // sequence, so each status overwrites the last; status_open makes the next Say or the run's
    // end add the newline first. Otherwise each status is a line of its own.
    if (g_run->settings->terminal) {
        std::fprintf(out, "\r  %s  order %3u/%u  row %2u\x1b[K", time.c_str(), static_cast<unsigned>(m.playedOrder),
                     static_cast<unsigned>(m.orderCount), static_cast<unsigned>(m.playedRow));
        g_run->status_open = true;
    } else {
        std::fprintf(out, "  %s  order %u/%u row %u\n", time.c_str(), static_cast<unsigned>(m.playedOrder),
                     static_cast<unsigned>(m.orderCount), static_cast<unsigned>(m.playedRow));
    }
    std::fflush(out);
}

// The render's progress on stderr: from its first second on, a few times
// a second, in place.
void ShowProgress() {
    const auto now = WallClock::now();
    // Throttled to one line per 250 ms of wall-clock time; nothing shows while no song is loaded.
    if (now < g_run->next_progress || !g_run->loaded) return;
    g_run->next_progress = now + std::chrono::milliseconds(250);
    const PlayerState& state = *g_run->state;
    const auto length = LengthOf(state.current);
    // Files count from 1 here: index 1 of five files shows 2/5.
    std::string line = "rendering " + std::to_string(state.current + 1) + "/" + std::to_string(g_run->settings->files.size()) + "  " +
                       MinutesSeconds(Seconds(SongTime()));
    if (length) line += " / " + MinutesSeconds(*length);
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    g_run->progress_shown = true;
}

void EndProgress() {
    // Erases the progress line only if one was drawn, so runs without progress leave stderr as it
    // was.
    if (!g_run->progress_shown) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
}

// Clears state.module before freeing so a front end never reads a freed record; does nothing
// between songs.
void StopCurrent() {
    if (!g_run->loaded) return;
    g_run->state->module = nullptr;
    MusFreeModule(&g_run->module, 1);
    g_run->loaded = false;
}

// Resets the record, loads file i under its mapped DOS name and starts it. A failure at either
// step says why, records i in report.failed and leaves nothing loaded; a module that loads but
// cannot start is freed here. On success the song is published to PlayerState, song_start is
// stamped with the current machine time and the title, channel count and any truncation note are
// reported.
bool TryStart(std::size_t i) {
    const PlayerSettings& s = *g_run->settings;
    g_run->module = ModuleRecord{};
    if (!MusLoadModule((*g_run->dos_names)[i].c_str(), &g_run->module, LoadToCard)) {
        Say(s.files[i] + ": cannot play: " + LoadFailureReason(s.files[i]));
        g_run->report->failed.push_back(i);
        return false;
    }
    if (!MusStart(&g_run->module, s.amplification)) {
        Say(s.files[i] + ": cannot play: the samples do not fit in the card's memory");
        MusFreeModule(&g_run->module, 1);
        g_run->report->failed.push_back(i);
        return false;
    }
    g_run->loaded = true;
    PlayerState& state = *g_run->state;
    state.current = i;
    state.module = &g_run->module;
    state.song_start = pc::Machine::Current()->Now();
    ++state.songs_started;
    g_run->report->started.push_back(i);
    Say(s.files[i] + ": \"" + Cp437TextToUtf8(g_run->module.title) + "\", " + std::to_string(g_run->module.channelCount) + " channels" + TruncationNote(g_run->module));
    return true;
}

// Starts the first file from `first` on (going `step` files at a time,
// round the list when it loops) that plays; false when none does.
bool StartFrom(std::size_t first, int step) {
    const PlayerSettings& s = *g_run->settings;
    const std::size_t n = s.files.size();
    std::size_t i = first;
    // At most n attempts, so a list where nothing plays ends instead of circling. Example: n = 3,
    // first = 2, step 1, loop_list on and a file already started: tries 2, then index 3 wraps to
    // 0, then tries 1.
    for (std::size_t tried = 0; tried < n; ++tried) {
        if (i >= n) {
            // Round the list only while something in it has played.
            if (!s.loop_list || g_run->report->started.empty()) return false;
            i = step > 0 ? 0 : n - 1;
        }
        if (TryStart(i)) return true;
        // Going backwards, index 0 steps to n, which the check at the loop's top turns into a wrap
        // to n - 1 or a stop.
        i = step > 0 ? i + 1 : (i == 0 ? n : i - 1);
    }
    return false;
}

// The end-of-song callback: runs inside the sound card's interrupt.
void OnSongEnd(ModuleRecord* module) {
    PlayerState& state = *g_run->state;
    // Returning without freeing leaves the module playing; only the clock is reset, so song time
    // starts again from zero.
    if (state.loop_song) {
        // The sequencer goes on at the first order: the song plays again.
        state.song_start = pc::Machine::Current()->Now();
        return;
    }
    // The record the library hands in is freed and the run marked unloaded before StartFrom reuses
    // g_run->module for the next file.
    MusFreeModule(module, 1);
    g_run->loaded = false;
    state.module = nullptr;
    // When nothing after it plays, the main loop sees finished and shuts down, and the switch
    // record names files.size().
    const bool next = StartFrom(state.current + 1, 1);
    if (!next) g_run->finished = true;
    SongSwitch change;
    change.next_file = next ? state.current : g_run->settings->files.size();
    change.inside_interrupt = pc::Machine::Current()->InterruptDepth() > 0;
    change.low_free = HostLowAvail();
    change.high_free = HostHighAvail();
    g_run->report->switches.push_back(change);
}

// The card's voices after a silent run to `reached`: each channel whose
// note would still sound starts again where its sample would be by now.
void RestartVoicesAt(ModuleRecord& module, double reached, const std::array<double, kChannelCount>& started_at) {
    // Only channels both the module and the channel array have are touched; a channel with
    // instrument 255 or zero output volume is left alone.
    const int count = std::min<int>(module.channelCount, kChannelCount);
    for (int c = 0; c < count; ++c) {
        ChannelRecord& ch = ChannelArray[c];
        if (ch.instrument == 255 || ch.outVolume == 0) continue;
        const std::uint8_t* header = FindInstrument(&module, ch.instrument);
        SampleView view;
        if (header == nullptr || !SampleViewOf(&module, header, view) || view.length == 0) continue;
        // Samples played since the note's last restart, at the channel's pitch: offset 0,
        // restarted at 10.0 s, reached 12.0 s at 8363 Hz gives 16726. A looping sample wraps into
        // its loop: loop 1000..9000 turns 16726 into 1000 + (15726 mod 8000) = 8726.
        double position = ch.sampleOffset + (reached - started_at[c]) * PeriodToHz(ch.outPeriod);
        if (view.loop && position >= view.loopEnd)
            position = view.loopStart + std::fmod(position - view.loopStart, static_cast<double>(view.loopEnd - view.loopStart));
        // A note that has played out stays silent; an offset the driver
        // cannot take starts the note too late to matter: it stays silent too.
        if (position >= view.length || position > 0xFFFF) continue;
        ch.sampleOffset = static_cast<std::uint16_t>(position);
        // These flags make the driver restart the voice at the new offset with its volume, pitch
        // and panning.
        ch.updateFlags = static_cast<std::uint8_t>(ch.updateFlags | UpdRestart | UpdVolume | UpdPeriod | UpdPanning);
    }
    ChannelArray[0].updateFlags = static_cast<std::uint8_t>(ChannelArray[0].updateFlags | UpdTempo);
}

void Next() {
    StopCurrent();
    // Moves on to the next file that plays, wrapping only when the list loops; running off the end
    // finishes the run.
    if (!StartFrom(g_run->state->current + 1, 1)) g_run->finished = true;
}

void Previous() {
    StopCurrent();
    const std::size_t current = g_run->state->current;
    const std::size_t n = g_run->settings->files.size();
    // Before the first file: the first again, or the last when the list loops.
    const std::size_t from = current > 0 ? current - 1 : (g_run->settings->loop_list ? n : 0);
    // Nothing before it plays: the same file again.
    if (!StartFrom(from, from == current ? 1 : -1) && !StartFrom(current, 1)) g_run->finished = true;
}

// Moves the song to `target` seconds: the sequencer runs silently from the
// start to there, then the card plays on from that point.
void SeekTo(double target) {
    // Does nothing between songs. Example: at 3 s a 10 s step back asks for -7, clamped to 0; a
    // target at or past the known length skips to the next file instead.
    if (!g_run->loaded) return;
    target = std::max(0.0, target);
    if (const auto length = LengthOf(g_run->state->current); length && target >= *length) {
        Next();
        return;
    }
    ModuleRecord& module = g_run->module;
    // Restarts the module from its first order; if that fails the song plays on untouched.
    if (!MusStart(&module, g_run->settings->amplification)) return;
    std::array<double, kChannelCount> started_at{};
    double reached = 0;
    {
        // Interrupts stay off while the sequencer is rewound and run forward, so the card's
        // interrupt cannot step the song in between.
        InterruptGuard cli;
        SilentRunLimits limits;
        // The extra second is only a cap: the callback below stops the run at the first tick at or
        // past target, and song end does not stop it.
        limits.max_seconds = target + 1;
        limits.stop_at_song_end = false;
        SilentRunResult result;
        RunSilently(module, limits, [&](const TickView& v) {
            // Records when each channel's note last restarted, which RestartVoicesAt needs to
            // place its sample.
            for (int c = 0; c < kChannelCount; ++c)
                if (v.update_flags[c] & UpdRestart) started_at[static_cast<std::size_t>(c)] = v.time_s;
            reached = v.time_s;
            return v.time_s < target;
        }, result);
        // Song ends passed during the silent run are cleared before playing resumes.
        SongEndCount = 0;
        RestartVoicesAt(module, reached, started_at);
    }
    // Moves song time 0 back by the time reached so SongTime reads the seek's arrival at once:
    // reached 30.02 s makes the status show 30.02 s.
    g_run->state->song_start = pc::Machine::Current()->Now() - static_cast<pc::VirtualTime>(std::llround(reached * pc::kSecond));
    g_run->report->seeks.push_back(reached);
}

void TakeCommand() {
    PlayerState& state = *g_run->state;
    // The command is read and cleared before acting, so each one is handled once even when it
    // starts a new song; song time is taken before any switch.
    const PlayerCommand command = state.command;
    state.command = PlayerCommand::kNone;
    const double now = Seconds(SongTime());
    switch (command) {
    case PlayerCommand::kNone: return;
    case PlayerCommand::kNext: Next(); return;
    case PlayerCommand::kPrevious: Previous(); return;
    case PlayerCommand::kSeekBack: SeekTo(now - g_run->settings->seek_step_s); return;
    case PlayerCommand::kSeekForward: SeekTo(now + g_run->settings->seek_step_s); return;
    // Stop only ends the main loop; PlayFiles then frees the song and shuts the card down.
    case PlayerCommand::kStop: g_run->finished = true; return;
    }
}

}  // namespace

std::string LoadFailureReason(const std::string& path) {
    std::error_code ec;
    // Checks go from the path's kind to readability, the length of the 0x30-byte header and the
    // SCRM signature at offset 0x2C; a file that passes them all gets the generic reason.
    if (std::filesystem::is_directory(path, ec)) return "a directory, not an S3M module";
    if (!std::filesystem::is_regular_file(path, ec)) return "no such file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be read";
    std::array<char, 0x30> header{};
    if (!in.read(header.data(), header.size())) return "too short for an S3M module";
    if (std::string(header.data() + 0x2C, 4) != "SCRM") return "not an S3M module (no SCRM signature)";
    return "damaged or too large for memory";
}

std::vector<std::string> MapPlayerFiles(pc::Machine& machine, const std::vector<std::string>& files) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        char name[16];
        // Names count from 1 and wrap after 999999: file index 0 is mapped as TP000001.S3M.
        std::snprintf(name, sizeof name, "TP%06zu.S3M", (i + 1) % 1000000);
        std::error_code ec;
        machine.dos.MapName(name, std::filesystem::absolute(files[i], ec));
        names.emplace_back(name);
    }
    return names;
}

void PlayFiles(const PlayerSettings& settings, const std::vector<std::string>& dos_names, PlayerReport& report) {
    PlayerState own_state;
    PlayerRun run;
    run.settings = &settings;
    run.dos_names = &dos_names;
    run.report = &report;
    // A caller without a front end gets a private state that lives as long as the run.
    run.state = settings.state ? settings.state : &own_state;
    g_run = &run;
    struct Clear {
        ~Clear() { g_run = nullptr; }
    } clear;

    EnableInterrupts();
    // File access goes through the program's transfer buffer in low memory.
    TransferBuffer = HostAllocLow(kTransferBufferSize);
    // Without the transfer buffer the run ends without a message, before the card is touched.
    if (!TransferBuffer) return;
    if (!MusInit(settings.card, settings.rate, settings.buffer_size)) {
        Say("tavren-play: no sound card found");
        return;
    }
    std::uint32_t free_memory = 0;
    // Checks after init that the card answers; on failure the library is shut down again.
    if (!MusFreeCardMemory(free_memory)) {
        Say("tavren-play: the sound card does not answer");
        MusShutdown();
        return;
    }
    // The callback is set before the first song starts so that song's end is caught too.
    MusSetEndCallback(OnSongEnd);
    if (!StartFrom(0, 1)) {
        MusShutdown();
        return;
    }
    // Status and progress both wait one second from the first song's start.
    run.next_status = WallClock::now() + std::chrono::seconds(1);
    run.next_progress = run.next_status;
    // Its destructor clears the progress line on every way out from here on.
    struct ProgressEnd {
        ~ProgressEnd() { EndProgress(); }
    } progress_end;
    while (!run.finished) {
        // Each pass after Pause handles one command, then progress, then status at most once a
        // second.
        Pause();
        TakeCommand();
        if (settings.render_progress) ShowProgress();
        if (settings.status && !run.finished && WallClock::now() >= run.next_status) {
            PrintStatus();
            run.next_status = WallClock::now() + std::chrono::seconds(1);
        }
    }
    // Closes the status line before the last song is freed and the library shut down.
    EndStatusLine();
    StopCurrent();
    MusShutdown();
}

}  // namespace runner
