/*
 * Parses tavren-play's command line in one pass. Arguments not starting with "--", and every
 * argument after a bare "--", are files; card, amplification, info, loop, shuffle, seed, out and
 * rate are taken here, and everything else is collected, with its value where one follows, and
 * handed to ParseRunnerOptions. The runner's result is then merged: --out becomes the runner's
 * recording path and format and makes the run headless and a render. The first error ends parsing
 * with nullopt and a one-line message in `error`.
 */
#include "app/runner/player_options.h"

#include <algorithm>
#include <charconv>

namespace runner {

namespace {

// Runner options whose value may follow as the next argument.
constexpr const char* kRunnerValueOptions[] = {"--data", "--keys", "--until", "--shot", "--wav", "--gus-memory", "--scale", "--latency"};

// Only the bare form counts; "--data=x" carries its own value and is passed on alone.
bool TakesValue(const std::string& arg) {
    return std::any_of(std::begin(kRunnerValueOptions), std::end(kRunnerValueOptions), [&](const char* name) { return arg == name; });
}

// The whole text must be a number within low..high: an empty text, "12x", "-1", and "128" for
// 0..127 all fail, as does a value too big for unsigned, which from_chars reports as out of range.
bool ParseNumber(const std::string& text, unsigned low, unsigned high, unsigned& out) {
    unsigned v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < low || v > high) return false;
    out = v;
    return true;
}

// "--name=value" or "--name value".
bool OwnOption(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value,
               bool& matched, std::string& error) {
    const std::string& arg = args[i];
    const std::string flag = "--" + name;
    // Returns false only when a bare flag ends the list with no value; a different option leaves
    // matched false and i unchanged.
    matched = false;
    // The "=" keeps "--cards" from matching "--card"; "--card=" gives an empty value.
    if (arg.rfind(flag + "=", 0) == 0) {
        value = arg.substr(flag.size() + 1);
    } else if (arg == flag) {
        if (i + 1 >= args.size()) {
            error = "option " + flag + " needs a value";
            return false;
        }
        // Consumes the next argument even when it starts with "--".
        value = args[++i];
    } else {
        return true;
    }
    matched = true;
    return true;
}

}  // namespace

std::optional<PlayerOptions> ParsePlayerOptions(const std::vector<std::string>& args, std::string& error) {
    PlayerOptions o;
    std::vector<std::string> runner_args;
    std::string out_path;
    SoundFormat out_format = SoundFormat::kWav;
    bool files_only = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A single dash is no option here: "-h" is taken as a file.
        if (files_only || a.rfind("--", 0) != 0) {
            o.files.push_back(a);
            continue;
        }
        if (a == "--") {
            files_only = true;
            continue;
        }
        std::string value;
        bool matched = false;
        // Each option of its own is tried in turn: an error from OwnOption ends parsing, and a
        // match is handled and the loop moves on.
        if (!OwnOption(args, i, "card", value, matched, error)) return std::nullopt;
        if (matched) {
            if (value == "sb") o.card = 2;
            else if (value == "gus") o.card = 1;
            else {
                error = "--card wants sb or gus, not '" + value + "'";
                return std::nullopt;
            }
            continue;
        }
        if (!OwnOption(args, i, "amplification", value, matched, error)) return std::nullopt;
        if (matched) {
            unsigned n = 0;
            if (!ParseNumber(value, 0, 127, n)) {
                error = "--amplification wants 0..127, not '" + value + "'";
                return std::nullopt;
            }
            o.amplification = static_cast<std::uint8_t>(n);
            continue;
        }
        if (a == "--info" || a == "--loop" || a == "--shuffle") {
            (a == "--info" ? o.info : a == "--loop" ? o.loop : o.shuffle) = true;
            continue;
        }
        if (!OwnOption(args, i, "seed", value, matched, error)) return std::nullopt;
        if (matched) {
            unsigned n = 0;
            if (!ParseNumber(value, 0, 0xFFFFFFFFu, n)) {
                error = "--seed wants a whole number, not '" + value + "'";
                return std::nullopt;
            }
            o.seed = n;
            // A seed implies shuffle.
            o.shuffle = true;
            continue;
        }
        if (!OwnOption(args, i, "out", value, matched, error)) return std::nullopt;
        if (matched) {
            const auto format = SoundFormatFor(value);
            if (!format) {
                error = "--out wants a file ending in .wav, .flac or .ogg, not '" + value + "'";
                return std::nullopt;
            }
            // The name is checked before duplicates, so a second --out with a bad name reports the
            // name.
            if (!out_path.empty()) {
                error = "only one --out";
                return std::nullopt;
            }
            out_path = value;
            out_format = *format;
            continue;
        }
        if (!OwnOption(args, i, "rate", value, matched, error)) return std::nullopt;
        if (matched) {
            unsigned n = 0;
            if (!ParseNumber(value, 1, 65535, n)) {
                error = "--rate wants 1..65535 Hz, not '" + value + "'";
                return std::nullopt;
            }
            o.rate = static_cast<std::uint16_t>(n);
            continue;
        }
        // Anything else goes to the runner, together with the next argument when it is a runner
        // option that takes a value, so that value is never read as a file; a missing value is
        // left for ParseRunnerOptions to report.
        runner_args.push_back(a);
        if (TakesValue(a) && i + 1 < args.size()) runner_args.push_back(args[++i]);
    }
    auto runner = ParseRunnerOptions(runner_args, error);
    if (!runner) return std::nullopt;
    o.runner = *runner;
    if (!out_path.empty()) {
        // --out and --wav would both set the runner's recording path, so giving both is refused.
        if (!o.runner.wav_path.empty()) {
            error = "--out and --wav both name a recording: give one";
            return std::nullopt;
        }
        o.runner.wav_path = out_path;
        o.runner.record_format = out_format;
        // A render runs without a sound device, as fast as the host goes, and render tells the
        // caller so.
        o.runner.headless = true;
        o.render = true;
    }
    // --help needs no files; otherwise at least one is required, with a message that fits --info.
    if (!o.runner.help && o.files.empty()) {
        error = o.info ? "no file to describe (try --help)" : "no S3M file to play (try --help)";
        return std::nullopt;
    }
    return o;
}

std::string PlayerHelpText() {
    return "usage: tavren-play [options] FILE.s3m...\n"
           "       tavren-play --info FILE...\n"
           "\n"
           "Plays S3M files one after another with the disk's music library on its\n"
           "emulated PC, in real time on the sound device; each song's end starts the\n"
           "next, and the run ends after the last.\n"
           "  --card sb|gus        the sound card (default: the GUS if present, else the SB)\n"
           "  --amplification N    fixed SB amplification 1..127 (default: each module's own)\n"
           "  --rate HZ            requested SB mixing rate (default 44100)\n"
           "  --out FILE           render to FILE instead of playing, as fast as the host\n"
           "                       goes: .wav (16-bit PCM), .flac or .ogg by the name\n"
           "  --wav FILE           also record what plays as a WAV file\n"
           "  --headless           no sound device; as fast as the host goes\n"
           "  --until T            stop at T seconds of playing (the machine's clock)\n"
           "  --loop               play the list again after its last file\n"
           "  --shuffle            play the files in a random order\n"
           "  --seed N             the shuffle's order from N (the same N, the same order)\n"
           "  --latency MS         sound queued ahead (default 40)\n"
           "  --info               describe each file: title, channels, orders, patterns,\n"
           "                       samples, tracker, playing time\n"
           "Other runner options as for tavren: --no-gus, --no-sb, --gus-memory KB, ...\n"
           "\n"
           "On a terminal: space pause, n/p next and previous file, left/right seek 10 s,\n"
           "+/- volume, l loop the song, q or Esc quit.\n"
           "Exit status: 0 when at least one file played, 1 when none did, 2 for bad usage.\n";
}

}  // namespace runner
