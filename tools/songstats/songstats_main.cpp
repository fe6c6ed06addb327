// tavren-songstats: measures one song from a silent run of its sequencer
// and, when given, its render, so that songs can be compared with each
// other and with real tracker songs by numbers rather than by ear.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/s3mtrace/trace_run.h"
#include "tools/songstats/render_measures.h"
#include "tools/songstats/score_measures.h"
#include "tools/songstats/song_picture.h"
#include "tools/songstats/song_trace.h"

namespace {

// Printed to stderr whenever the arguments do not parse. It also states each measure's definition
// and the bound that the marks in main apply.
constexpr const char* kUsage =
    "usage: tavren-songstats [--row | --header] [--check] [--loop-limit PCT] [--png OUT.png]\n"
    "                        [--seconds T] SONG.s3m [RENDER.wav]\n"
    "\n"
    "Plays SONG with the music library's sequencer without sound (as s3mtrace\n"
    "does) and follows each channel's voice as a GUS plays it; RENDER is the\n"
    "song rendered by tavren-play (any WAV). The song's time runs from the first\n"
    "row to the first end of song; a song that does not end within T seconds\n"
    "(default 1200: it jumps back for ever) is measured over one run through\n"
    "its orders, up to where the playback first returns to an order it played.\n"
    "\n"
    "Voice model: a note (or an O offset, or a retrigger) starts the channel's\n"
    "sample at its offset; the position advances by the playback rate (the\n"
    "channel's output period as Hz) times each tick's length, wraps in the loop,\n"
    "and a sample without a loop ends at its length; a note cut ends it. A\n"
    "voice SOUNDS on a tick when its sample has not ended and its level\n"
    "(channel volume x global volume / 64, as the card gets it) is above 0. A\n"
    "loop whose bytes are all one value holds no sound: the voice counts as\n"
    "ended when it reaches it.\n"
    "\n"
    "Measures (each printed with its name):\n"
    "  length        song time to the first end of song (m:ss), or of the one run\n"
    "                through the orders followed by '*' for a song without end\n"
    "  channels      channels the song plays\n"
    "  notes         cells with a note (not a cut) in the rows the playback\n"
    "                reads, each time it reads them (a row repeated by SEx once)\n"
    "  shaping/note  shaping events per note: cells, in the same rows, with a\n"
    "                volume-column value and no note, or effect D, K or L, or E/F\n"
    "                with a parameter below E0 (each cell counts once), divided\n"
    "                by the notes. Must be >= 0.4.\n"
    "  short loops   share of the sounding voice-time (all channels) spent\n"
    "                inside a loop that lasts under 0.1 s at the voice's current\n"
    "                playback rate; the attack before the loop is reached counts\n"
    "                as voice-time but not as loop time. Must be <= 5 % (or the\n"
    "                --loop-limit).\n"
    "  hanging       the number of (order, channel) where a voice with a\n"
    "                sounding loop sounds on every tick of the order's pattern\n"
    "                while that pattern has no entry on the channel in any of its\n"
    "                64 rows; worst = the longest run of such orders on one\n"
    "                channel, in seconds. Must be 0.\n"
    "  memory        GUS card memory of all samples: 32 x (floor((length + 1) / 32)\n"
    "                + 1) bytes each, in KB of 1024 bytes. Must be 150..450 KB.\n"
    "  voices        voices sounding at once: time-weighted mean and 90th\n"
    "                percentile over the song's ticks\n"
    "With RENDER (loudness = RMS of both channels together in dBFS, a full-scale\n"
    "square wave reading 0; digital silence reads -120). tavren-play's render\n"
    "ends where the song ends: its last <length> seconds are taken as the song\n"
    "(the machine's start-up before them is left out), all of a shorter one.\n"
    "  dynamic range 95th minus 10th percentile (linear between ranks) of the\n"
    "                loudness of the song's whole 1 s windows from its first row\n"
    "                (a last part shorter than 1 s left out). Must be >= 6 dB.\n"
    "  end           the loudest 250 ms window (10 ms steps) in the song's last\n"
    "                2 s, in dBFS. Must be below -40.\n"
    "  plateau       the first second at which the mean of five 1 s windows\n"
    "                reaches the 95th percentile minus 3 dB, and the share of\n"
    "                the 1 s windows from there on within 2 dB of their median\n"
    "\n"
    "--row          one markdown table row: | song | length | ch | notes |\n"
    "               shaping/note | short loops % | hanging (worst s) | KB |\n"
    "               voices mean/p90 | DR dB | end dBFS | plateau s (steady %) |\n"
    "--header       print the header of that table and exit\n"
    "--check        mark each measure outside its bound ('FAIL' in the report,\n"
    "               '!' in a row) and exit 3 when one is\n"
    "--loop-limit P the short-loop bound in percent for --check (default 5)\n"
    "--png OUT.png  also write a picture: the spectrogram of the render's first\n"
    "               60 s, every channel's activity over the song, and the\n"
    "               loudness curve (needs RENDER for the first and last)\n"
    "--seconds T    the longest song time traced (default 1200)\n"
    "\n"
    "Exit status: 0; 1 when a file cannot be read; 2 on bad usage; 3 when\n"
    "--check finds a measure out of bounds.\n";

// Twelve columns, matching a --row line: nine cells from the trace, then three from the render or
// three dashes.
constexpr const char* kHeader =
    "| song | length | ch | notes | shaping/note | short loops % | hanging (worst s) | KB | voices mean/p90 | DR dB | end dBFS | "
    "plateau s (steady %) |\n"
    "|---|---|---|---|---|---|---|---|---|---|---|---|\n";

struct Options {
    bool row = false;
    bool header = false;
    bool check = false;
    double loop_limit = 5;
    double seconds = 1200;
    std::string png;
    std::string song;
    std::string render;
};

// Accepts a value only if the whole argument parses and lies within low..high inclusive, so "5%"
// or an empty argument is rejected.
bool Number(const char* text, double low, double high, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0 && out >= low && out <= high;
}

// An option that needs a value takes one only if another argument follows; otherwise it falls
// through to the last branch and fails. The first bare argument is the song, the second the
// render, and a third is an error.
bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--row") {
            o.row = true;
        } else if (a == "--header") {
            o.header = true;
        } else if (a == "--check") {
            o.check = true;
        } else if (a == "--loop-limit" && has_value) {
            if (!Number(argv[++i], 0, 100, o.loop_limit)) return false;
        } else if (a == "--seconds" && has_value) {
            if (!Number(argv[++i], 1, 36000, o.seconds)) return false;
        } else if (a == "--png" && has_value) {
            o.png = argv[++i];
        } else if (!a.empty() && a[0] != '-' && o.song.empty()) {
            o.song = a;
        } else if (!a.empty() && a[0] != '-' && o.render.empty()) {
            o.render = a;
        } else {
            return false;
        }
    }
    // --header needs no song; every other use does.
    return o.header || !o.song.empty();
}

// Records whether any measure fell outside its bound. With checking off, Mark returns "" and
// failed stays false.
struct Checks {
    bool on = false;
    bool failed = false;
    // "" or the mark for a value outside its bound.
    const char* Mark(bool within, const char* mark) {
        if (!on || within) return "";
        failed = true;
        return mark;
    }
};

// Levels at or below the silence level print as -inf; others print with one decimal.
std::string Db(double db) {
    char text[32];
    if (db <= songstats::kSilenceDb) return "-inf";
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Bad usage exits 2 before any file is read.
    if (!Parse(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // --header wins over every other option, even when a song is given.
    if (o.header) {
        std::fputs(kHeader, stdout);
        return 0;
    }
    const songstats::SongTrace trace = songstats::TraceSong(o.song, o.seconds);
    // A song that cannot be loaded exits 1 without a report.
    if (!trace.loaded) {
        std::fprintf(stderr, "tavren-songstats: %s: %s\n", o.song.c_str(), trace.error.c_str());
        return 1;
    }
    const songstats::ScoreMeasures score = songstats::MeasureScore(trace);
    songstats::Render render;
    songstats::RenderMeasures heard;
    const bool have_render = !o.render.empty();
    if (have_render) {
        std::string error;
        if (!songstats::ReadRender(o.render, render, error)) {
            std::fprintf(stderr, "tavren-songstats: %s: %s\n", o.render.c_str(), error.c_str());
            return 1;
        }
        const double render_s = render.Seconds();
        const double lead_in = songstats::AlignToSong(render, trace.length_s);
        // Only a warning: a lead-in over 2 s, or a render more than 0.5 s shorter than the song,
        // still lets the measures run.
        if (lead_in > 2 || render_s < trace.length_s - 0.5)
            std::fprintf(stderr, "tavren-songstats: %s: the render (%.1f s) and the song (%.1f s) differ in length: is it this song's?\n",
                         o.render.c_str(), render_s, trace.length_s);
        // The render is measured over the song's length taken from the trace.
        heard = songstats::MeasureRender(render, trace.length_s);
    }
    // The picture is written before the report; if writing fails, the program exits 1 and prints
    // nothing to stdout.
    if (!o.png.empty()) {
        std::string error;
        if (!songstats::WriteSongPicture(o.png, trace, score, have_render ? &render : nullptr, std::filesystem::path(o.song).filename().string(), error)) {
            std::fprintf(stderr, "tavren-songstats: %s: %s\n", o.png.c_str(), error.c_str());
            return 1;
        }
    }

    // All marks are computed before printing, so checks.failed is final whichever format follows.
    // Without a render, the render's marks stay empty and cannot fail.
    Checks checks{o.check};
    // An asterisk marks a song that never ended and was measured over one run through its orders.
    const std::string length = runner::MinutesSeconds(trace.length_s) + (trace.ended ? "" : "*");
    // Bounds from the usage text: at least 0.4 shaping events per note, short loops within the
    // limit, no hanging voice, 150..450 KB, and, with a render, at least 6 dB of range and an end
    // below -40 dBFS.
    const char* shaping_mark = checks.Mark(score.shaping_per_note >= 0.4, "!");
    const char* loop_mark = checks.Mark(score.short_loop_share * 100 <= o.loop_limit, "!");
    const char* hang_mark = checks.Mark(score.hanging_count == 0, "!");
    const char* memory_mark = checks.Mark(score.card_kb >= 150 && score.card_kb <= 450, "!");
    const char* range_mark = have_render ? checks.Mark(heard.dynamic_range_db >= 6, "!") : "";
    const char* end_mark = have_render ? checks.Mark(heard.end_db < -40, "!") : "";
    // The report spells a set mark as FAIL after the value; the row shows the mark itself.
    auto fail = [](const char* mark) { return *mark ? "  FAIL" : ""; };

    if (o.row) {
        // The trace half of the row: name, length, channels, notes, shaping, loop percent, hanging
        // count with worst seconds, KB and voices.
        std::printf("| %s | %s | %d | %llu | %.2f%s | %.1f%s | %d%s (%.0f) | %.0f%s | %.1f/%.0f |", std::filesystem::path(o.song).filename().string().c_str(), length.c_str(),
                    trace.channels, static_cast<unsigned long long>(score.notes), score.shaping_per_note, shaping_mark,
                    score.short_loop_share * 100, loop_mark, score.hanging_count, hang_mark, score.hanging_worst_s, score.card_kb,
                    memory_mark, score.voices_mean, score.voices_p90);
        if (have_render)
            std::printf(" %.1f%s | %s%s | %.0f (%.0f) |\n", heard.dynamic_range_db, range_mark, Db(heard.end_db).c_str(), end_mark,
                        heard.plateau_s, heard.steady_share * 100);
        else
            std::printf(" - | - | - |\n");
    } else {
        std::printf("song          %s\n", o.song.c_str());
        std::printf("length        %s\n", length.c_str());
        std::printf("channels      %d\n", trace.channels);
        std::printf("notes         %llu\n", static_cast<unsigned long long>(score.notes));
        std::printf("shaping/note  %.2f (%llu events)%s\n", score.shaping_per_note, static_cast<unsigned long long>(score.shaping_events),
                    fail(shaping_mark));
        std::printf("short loops   %.1f %% of %.0f s voice-time%s\n", score.short_loop_share * 100, score.voice_seconds, fail(loop_mark));
        std::printf("hanging       %d (worst %.1f s)%s\n", score.hanging_count, score.hanging_worst_s, fail(hang_mark));
        // One line per joined hanging run, longest first, with a 1-based channel number. A note of
        // 0 is passed to NoteName as 255.
        for (const auto& h : score.hanging)
            std::printf("              channel %d orders %u..%u note %s: %.1f s\n", h.channel + 1, static_cast<unsigned>(h.first_order),
                        static_cast<unsigned>(h.last_order), s3mtrace::NoteName(h.note == 0 ? 255 : h.note).c_str(), h.seconds);
        std::printf("memory        %.0f KB%s\n", score.card_kb, fail(memory_mark));
        std::printf("voices        mean %.1f, 90th percentile %.0f\n", score.voices_mean, score.voices_p90);
        if (have_render) {
            std::printf("dynamic range %.1f dB (p10 %s, p95 %s dBFS over %.0f s)%s\n", heard.dynamic_range_db, Db(heard.p10_db).c_str(),
                        Db(heard.p95_db).c_str(), heard.seconds, fail(range_mark));
            std::printf("end           %s dBFS%s\n", Db(heard.end_db).c_str(), fail(end_mark));
            std::printf("plateau       %.0f s, %.0f %% of the rest within 2 dB\n", heard.plateau_s, heard.steady_share * 100);
        }
    }
    // Exits 3 only when --check is on and some mark was set; the render-length warning does not
    // change the status.
    return checks.failed ? 3 : 0;
}
