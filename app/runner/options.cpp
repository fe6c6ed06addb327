/*
 * Reads the runner's command line in one pass. An argument not starting with "--", and every
 * argument after a bare "--", belongs to the DOS program. Flags set booleans. Valued options are
 * recognised by Matches and read by TakeValue, which accepts both "--name=value" and "--name
 * value". Each value is checked, and the first bad one returns nullopt with a message in `error`.
 * After the loop the video size gets its default, and the program's arguments are joined into a
 * DOS command tail within its length limit. EndlessRunNotice and RunnerHelpText build the texts
 * shown to the user.
 */
#include "app/runner/options.h"

#include <algorithm>
#include <charconv>

namespace runner {

namespace {

// With "=" the rest of the argument is the value, possibly empty: "--data=" gives "". Otherwise
// the next argument is taken whatever it looks like, so "--data --headless" sets the data
// directory to "--headless". Advancing i makes the main loop skip it.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value,
               std::string& error) {
    const std::string& arg = args[i];
    const std::string prefix = "--" + name + "=";
    if (arg.rfind(prefix, 0) == 0) {
        value = arg.substr(prefix.size());
        return true;
    }
    // An option at the very end has no value to take.
    if (i + 1 >= args.size()) {
        error = "option --" + name + " needs a value";
        return false;
    }
    value = args[++i];
    return true;
}

// The exact name or the name followed by "="; so "--video-size=640x400" does not match "video",
// and the order of the checks below does not matter.
bool Matches(const std::string& arg, const std::string& name) {
    return arg == "--" + name || arg.rfind("--" + name + "=", 0) == 0;
}

// The whole text must be a number within [low, high]. Empty text, "5x", " 5" and "+5" fail; "-5"
// parses and then fails the range check.
bool ParseInt(const std::string& text, int low, int high, int& out) {
    int v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

std::optional<RunnerOptions> ParseRunnerOptions(const std::vector<std::string>& args, std::string& error) {
    RunnerOptions o;
    std::vector<std::string> program_args;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only a "--" prefix marks an option, so "-d" goes to the program.
        if (options_done || a.rfind("--", 0) != 0) {
            program_args.push_back(a);
            continue;
        }
        std::string v;
        if (a == "--") {
            // This "--" itself is not passed on; a later "--" is passed as a program argument.
            options_done = true;
        } else if (a == "--help") {
            // Flags are compared exactly, so "--headless=1" ends up as an unknown option.
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--no-gus") {
            o.no_gus = true;
        } else if (a == "--no-sb") {
            o.no_sb = true;
        } else if (Matches(a, "data")) {
            if (!TakeValue(args, i, "data", v, error)) return std::nullopt;
            o.data_dir = v;
        } else if (Matches(a, "keys")) {
            if (!TakeValue(args, i, "keys", v, error)) return std::nullopt;
            auto keys = ParseKeyScript(v, error);
            if (!keys) return std::nullopt;
            // Each --keys appends its events after those of earlier ones; nothing sorts them by
            // time.
            o.keys.insert(o.keys.end(), keys->begin(), keys->end());
        } else if (Matches(a, "until")) {
            if (!TakeValue(args, i, "until", v, error)) return std::nullopt;
            o.until = ParseSeconds(v);
            if (!o.until) {
                error = "bad time '" + v + "' for --until";
                return std::nullopt;
            }
        } else if (Matches(a, "shot")) {
            if (!TakeValue(args, i, "shot", v, error)) return std::nullopt;
            const auto colon = v.find(':');
            // The time is the text before the first colon, and the file name is everything after
            // it, further colons included. An empty file name is rejected.
            const auto at = colon == std::string::npos ? std::nullopt : ParseSeconds(v.substr(0, colon));
            if (!at || colon + 1 >= v.size()) {
                error = "--shot wants T:FILE.png, not '" + v + "'";
                return std::nullopt;
            }
            o.shots.push_back({*at, v.substr(colon + 1)});
        } else if (Matches(a, "wav")) {
            if (!TakeValue(args, i, "wav", v, error)) return std::nullopt;
            o.wav_path = v;
        } else if (Matches(a, "video")) {
            if (!TakeValue(args, i, "video", v, error)) return std::nullopt;
            // The kind comes from the file name. Only the kind and path are set here, so
            // --video-size may come before or after --video.
            const auto kind = VideoKindFor(v);
            if (!kind) {
                error = "--video wants a .mkv or .mp4 file, not '" + v + "'";
                return std::nullopt;
            }
            o.video_path = v;
            o.video.kind = *kind;
        } else if (Matches(a, "video-size")) {
            if (!TakeValue(args, i, "video-size", v, error)) return std::nullopt;
            const auto x = v.find('x');
            int w = 0, h = 0;
            // "640x400" splits at the first 'x'. Odd sizes such as 641x400 are refused.
            if (x == std::string::npos || !ParseInt(v.substr(0, x), 16, 7680, w) || !ParseInt(v.substr(x + 1), 16, 4320, h) ||
                w % 2 != 0 || h % 2 != 0) {
                error = "--video-size wants WxH, even numbers from 16x16 to 7680x4320, not '" + v + "'";
                return std::nullopt;
            }
            o.video.width = w;
            o.video.height = h;
        } else if (Matches(a, "video-fps")) {
            if (!TakeValue(args, i, "video-fps", v, error)) return std::nullopt;
            if (!ParseInt(v, 1, 240, o.video.fps)) {
                error = "--video-fps wants 1..240, not '" + v + "'";
                return std::nullopt;
            }
        } else if (Matches(a, "gus-memory")) {
            if (!TakeValue(args, i, "gus-memory", v, error)) return std::nullopt;
            int kb = 0;
            // The range check comes first, then only the four listed sizes pass.
            if (!ParseInt(v, 0, 1024, kb) || (kb != 256 && kb != 512 && kb != 768 && kb != 1024)) {
                error = "--gus-memory wants 256, 512, 768 or 1024, not '" + v + "'";
                return std::nullopt;
            }
            o.gus_memory_kb = static_cast<std::uint32_t>(kb);
        } else if (Matches(a, "scale")) {
            if (!TakeValue(args, i, "scale", v, error)) return std::nullopt;
            if (!ParseInt(v, 1, 16, o.scale)) {
                error = "--scale wants 1..16, not '" + v + "'";
                return std::nullopt;
            }
        } else if (Matches(a, "latency")) {
            if (!TakeValue(args, i, "latency", v, error)) return std::nullopt;
            if (!ParseInt(v, 5, 1000, o.latency_ms)) {
                error = "--latency wants 5..1000 ms, not '" + v + "'";
                return std::nullopt;
            }
        } else {
            error = "unknown option '" + a + "' (try --help)";
            return std::nullopt;
        }
    }
    // The default size applies only to a video whose width is still 0, that is when no
    // --video-size was given.
    if (!o.video_path.empty() && o.video.width == 0) {
        const VideoFormat fallback = DefaultVideoFormat(o.video.kind);
        o.video.width = fallback.width;
        o.video.height = fallback.height;
    }
    // Arguments are joined with single spaces, so an argument containing a space reads the same as
    // two arguments.
    for (std::size_t i = 0; i < program_args.size(); ++i) {
        if (i) o.program_tail += ' ';
        o.program_tail += program_args[i];
    }
    // A DOS command tail holds 126 characters before its CR.
    if (o.program_tail.size() > 126) {
        error = "the program's command line is longer than DOS allows (126 characters)";
        return std::nullopt;
    }
    return o;
}

std::string EndlessRunNotice(const RunnerOptions& o) {
    // Scan code 1 is ESC. Any ESC in the script, at any time, counts.
    constexpr std::uint8_t kScanEsc = 0x01;
    const bool esc_typed = std::any_of(o.keys.begin(), o.keys.end(), [](const KeyEvent& k) { return k.key.scan_code == kScanEsc; });
    // The notice is empty unless the run is headless with none of --until, --demo or a scripted
    // ESC.
    if (!o.headless || o.until || o.demo || esc_typed) return {};
    return "tavren: headless with no --until and no ESC in --keys, the disk waits for keys at full speed for ever: "
           "end it with Ctrl+C\n";
}

// `name` fills the usage line; the rest of the text is fixed.
std::string RunnerHelpText(const std::string& name) {
    return "usage: " + name + " [runner options] [--] [program options]\n"
           "\n"
           "Runs the tavren music disk on its own emulated PC. Runner options:\n"
           "  --headless           no window and no sound device; runs as fast as it can\n"
           "  --data DIR           the data directory, the program's current directory\n"
           "  --keys T:KEY,...     keys typed at virtual times T (seconds); KEY is ESC,\n"
           "                       ENTER, SPACE, UP, DOWN, LEFT, RIGHT, HOME, END, PGUP,\n"
           "                       PGDN, INS, DEL, TAB, BACKSPACE, F1..F10 or one character\n"
           "  --until T            switch the machine off at virtual time T seconds\n"
           "  --shot T:FILE.png    save the screen as shown at time T (repeatable)\n"
           "  --wav FILE           record the sound card's output as a WAV file\n"
           "  --video FILE         record picture and sound as a video: FILE.mkv lossless\n"
           "                       (FFV1, FLAC), FILE.mp4 to share (H.264, AAC)\n"
           "  --video-size WxH     the video's picture size (default 640x400 for .mkv,\n"
           "                       1440x1080 for .mp4); always shown at 4:3\n"
           "  --video-fps N        the .mp4's frame rate (default 60; .mkv follows the\n"
           "                       picture, at most the VGA's 70 Hz)\n"
           "  --no-gus, --no-sb    take the UltraSound or the Sound Blaster out, and its\n"
           "                       default ULTRASND or BLASTER with it\n"
           "  --gus-memory KB      UltraSound memory: 256, 512, 768 or 1024\n"
           "  --scale N            window size as a multiple of 320x240\n"
           "  --fullscreen         start in full screen (Alt+Enter toggles)\n"
           "  --latency MS         sound queued ahead of the picture (default 40)\n"
           "  --demo               a built-in key script that tours the disk\n"
           "  --help               this text\n"
           "\n"
           "Without --headless the disk plays in a window where there is a display (else\n"
           "it tours itself headless into ./tavren-demo). In the window: Alt+Enter full\n"
           "screen, Alt+Pause pause, Ctrl+F5 save the picture, Ctrl+F6 record the sound,\n"
           "Ctrl+Alt+F5 record a video (tavren-NNN.mkv in the current directory).\n"
           "\n"
           "Every other argument goes to the program as its DOS command line:\n"
           "  -d        disables DMA sample loading (gus only)\n"
           "  -m######  sets mixing rate in hz (sb only)\n"
           "  -b######  sets buffer size in bytes (sb only)\n"
           "  -a###     forces a fixed amplification (sb only)\n"
           "  -c#       selects a sound card (GUS=1, SB=2)\n"
           "  -?        the program's own usage text\n"
           "\n"
           "ULTRASND and BLASTER are passed to the program when set; otherwise the\n"
           "emulated cards sit at ULTRASND=240,3,3,5,5 and BLASTER=A220 I7 D1 T6.\n";
}

}  // namespace runner
