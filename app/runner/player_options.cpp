#include "app/runner/player_options.h"

#include <algorithm>
#include <charconv>

namespace runner {

namespace {

// Runner options whose value may follow as the next argument.
constexpr const char* kRunnerValueOptions[] = {"--data", "--keys", "--until", "--shot", "--wav", "--gus-memory", "--scale", "--latency"};

bool TakesValue(const std::string& arg) {
    return std::any_of(std::begin(kRunnerValueOptions), std::end(kRunnerValueOptions), [&](const char* name) { return arg == name; });
}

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
    matched = false;
    if (arg.rfind(flag + "=", 0) == 0) {
        value = arg.substr(flag.size() + 1);
    } else if (arg == flag) {
        if (i + 1 >= args.size()) {
            error = "option " + flag + " needs a value";
            return false;
        }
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
    bool files_only = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
        runner_args.push_back(a);
        if (TakesValue(a) && i + 1 < args.size()) runner_args.push_back(args[++i]);
    }
    auto runner = ParseRunnerOptions(runner_args, error);
    if (!runner) return std::nullopt;
    o.runner = *runner;
    if (!o.runner.help && o.files.empty()) {
        error = "no S3M file to play (try --help)";
        return std::nullopt;
    }
    return o;
}

std::string PlayerHelpText() {
    return "usage: tavren-play [runner options] [--card sb|gus] [--amplification N] [--rate HZ] FILE.s3m...\n"
           "\n"
           "Plays S3M files one after another with the disk's music library on its\n"
           "emulated PC; each song's end starts the next, and the run ends after the last.\n"
           "  --card sb|gus        the sound card (default: the GUS if present, else the SB)\n"
           "  --amplification N    fixed SB amplification 1..127 (default: each module's own)\n"
           "  --rate HZ            requested SB mixing rate (default 44100)\n"
           "Runner options as for tavren: --headless, --wav FILE, --until T, --no-gus, --no-sb, ...\n";
}

}  // namespace runner
