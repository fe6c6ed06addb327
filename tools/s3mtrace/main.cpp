// s3mtrace: plays an S3M file with the music library, without sound, and
// prints what the sequencer does row by row (or tick by tick), or the
// song's playing time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/s3mtrace/trace_run.h"

namespace {

// The usage text goes to standard error whenever Parse fails. That includes --help and -h as well
// as any bad argument, so asking for help also exits with status 2.
constexpr const char* kUsage =
    "usage: s3mtrace [--ticks] [--seconds T] FILE.s3m\n"
    "       s3mtrace --length FILE.s3m\n"
    "\n"
    "Loads FILE with the music library on an emulated PC without a sound card\n"
    "and calls the sequencer tick by tick. A tick lasts 2.5/tempo seconds;\n"
    "times count from the tick that reads the first row.\n"
    "\n"
    "Default: one line per row tick, up to the first end of song:\n"
    "  TIME ord ORDER pat PATTERN row ROW spd SPEED tmp TEMPO gv GLOBALVOL [delay]\n"
    "  followed, for each played channel that has a note or an entry in the\n"
    "  row, by  | CH NOTE INS VOL OUTPERIOD EFFECT\n"
    "  (NOTE as C-5, ... for none; INS 01..99 or ..; EFFECT letter and hex\n"
    "  parameter, or ... for none). \"delay\" marks a row repeated by SEx;\n"
    "  on such a line ROW is the library's playedRow, the row that follows.\n"
    "--ticks      also one line per tick between rows: TIME tick N | channels\n"
    "--seconds T  stop after T seconds of song time (the song wraps and goes on)\n"
    "--length     print only the playing time to the first end of song (the\n"
    "             first row of order 0 after the order list has been run\n"
    "             past), to the millisecond, and the channel count:\n"
    "               <m:ss.mmm> <N> channels    e.g. \"3:07.240 8 channels\"\n"
    "             or, when the song does not end within 60 minutes:\n"
    "               no end <N> channels\n"
    "\n"
    "Exit status: 0, or 1 when the file cannot be loaded, 2 on bad usage.\n";

// seconds stays -1 unless --seconds is given. main treats any value of 0 or more as a time limit
// that also keeps the run going past the end of song.
struct Options {
    bool ticks = false;
    bool length = false;
    double seconds = -1;
    const char* file = nullptr;
};

// Walks the arguments once, and flags may come in any order; a repeated flag just sets the same
// field again. A second plain argument, an unknown dash argument, or --seconds as the last
// argument makes it fail. Returns true only when a file was named.
bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--ticks") {
            o.ticks = true;
        } else if (a == "--length") {
            o.length = true;
        } else if (a == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            o.seconds = std::strtod(argv[++i], &end);
            // The value must parse in full: "12x" leaves end on "x", and an empty string leaves
            // end at its start. NaN fails the !(x >= 0) test, and the upper bound is 100 hours.
            if (end == argv[i] || *end != 0 || !(o.seconds >= 0) || o.seconds > 360000) return false;
        } else if (a == "--help" || a == "-h") {
            return false;
        } else if (!a.empty() && a[0] != '-' && o.file == nullptr) {
            o.file = argv[i];
        } else {
            return false;
        }
    }
    return o.file != nullptr;
}

// Turns an effect number into its letter and two hex digits: effect 4 with param 0x10 gives "D10".
// Numbers 1..26 map to A..Z, and higher ones print as '?'.
std::string Effect(std::uint8_t effect, std::uint8_t param) {
    if (effect == 0 || effect == 255) return "...";
    char text[8];
    std::snprintf(text, sizeof text, "%c%02X", effect <= 26 ? static_cast<char>('A' + effect - 1) : '?', param);
    return text;
}

void PrintChannels(const s3mtrace::TickView& v) {
    // Stops at whichever is smaller: the module's channel count or the size of the fixed record
    // array.
    for (int c = 0; c < v.module.channelCount && c < kChannelCount; ++c) {
        const ChannelRecord& ch = v.channels[c];
        // Channels with neither a note nor a shown effect print nothing, so a row with no activity
        // is just the header line.
        if (ch.note == 0 && ch.shownEffect == 0) continue;
        char ins[4] = "..";
        // Instrument 255 stays "..". Any other is printed modulo 100, so the text always fits in
        // two digits plus the terminator.
        if (ch.instrument != 255) std::snprintf(ins, sizeof ins, "%02u", ch.instrument % 100u);
        std::printf(" | %d %s %s %u %u %s", c, ch.note ? s3mtrace::NoteName(ch.note).c_str() : "...", ins,
                    static_cast<unsigned>(ch.outVolume), static_cast<unsigned>(ch.outPeriod),
                    Effect(ch.shownEffect, ch.shownParam).c_str());
    }
    std::printf("\n");
}

// Always returns true, so printing never stops the run; only the limits set in main end it. Ticks
// between rows print only when every_tick is set.
bool PrintTick(const s3mtrace::TickView& v, bool every_tick) {
    const ModuleRecord& m = v.module;
    if (v.row_tick) {
        std::printf("%.3f ord %u pat %u row %u spd %u tmp %u gv %u%s", v.time_s, static_cast<unsigned>(m.playedOrder),
                    static_cast<unsigned>(m.playedPattern), static_cast<unsigned>(m.playedRow),
                    static_cast<unsigned>(m.speed), static_cast<unsigned>(m.tempo),
                    static_cast<unsigned>(m.globalVolume), v.delay_repeat ? " delay" : "");
        PrintChannels(v);
    } else if (every_tick) {
        std::printf("%.3f tick %d", v.time_s, v.tick_in_row);
        PrintChannels(v);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    s3mtrace::RunLimits limits;
    // --length takes its own measuring path and ignores --ticks and --seconds.
    if (o.length) {
        const auto r = runner::MeasureSong(o.file);
        if (!r.loaded) {
            std::fprintf(stderr, "s3mtrace: %s: %s\n", o.file, r.error.c_str());
            return 1;
        }
        if (r.ended)
            std::printf("%s %d channels\n", runner::MinutesSecondsMillis(r.length_s).c_str(), r.channel_count);
        else
            std::printf("no end %d channels\n", r.channel_count);
        return 0;
    }
    // A time limit turns off the stop at song end, so the trace runs on through the wrap until the
    // limit. Without it, the default limits stop at the first end of song.
    if (o.seconds >= 0) {
        limits.max_seconds = o.seconds;
        limits.stop_at_song_end = false;
    }
    const bool every_tick = o.ticks;
    const auto r = s3mtrace::Run(o.file, limits, [every_tick](const s3mtrace::TickView& v) { return PrintTick(v, every_tick); });
    if (!r.loaded) {
        std::fprintf(stderr, "s3mtrace: %s: %s\n", o.file, r.error.c_str());
        return 1;
    }
    return 0;
}
