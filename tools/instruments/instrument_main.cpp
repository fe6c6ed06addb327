// Makes one instrument from a recipe line, as a score's `instrument` line
// would, and tells what came out; optionally writes it as a WAV to listen to.
//   tavren_instrument RECIPE key=value ... [--wav OUT.wav] [--seconds S]
//   tavren_instrument --presets        (the SoundFont's presets)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/instruments/instrument_maker.h"
#include "tools/instruments/soundfont.h"

namespace {

void Put(std::ofstream& out, std::uint32_t v, int bytes) {
    // Writes the low `bytes` bytes of v, least significant first, as WAV fields are stored.
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The sample played at C-4 for `seconds`, its loop repeated: 8-bit unsigned mono.
bool WriteWav(const std::string& path, const instruments::Sample& s, double seconds) {
    std::string bytes(s.data.begin(), s.data.end());
    // Bytes needed for `seconds` at rate c2. A looped sample is cut at loop_end and its loop
    // appended until it reaches this length; a one-shot is written as stored.
    const std::size_t wanted = static_cast<std::size_t>(seconds * s.c2);
    if (s.loop) {
        bytes.resize(s.loop_end);
        while (bytes.size() < wanted) bytes.append(bytes, s.loop_start, s.loop_end - s.loop_start);
    }
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // RIFF size: the 36 header bytes after this field plus the data.
    Put(out, static_cast<std::uint32_t>(36 + bytes.size()), 4);
    out.write("WAVEfmt ", 8);
    // fmt chunk of 16 bytes: PCM, one channel, rate c2, then byte rate c2 and block align 1, since
    // each frame is one 8-bit byte.
    Put(out, 16, 4), Put(out, 1, 2), Put(out, 1, 2), Put(out, s.c2, 4), Put(out, s.c2, 4), Put(out, 1, 2), Put(out, 8, 2);
    out.write("data", 4);
    Put(out, static_cast<std::uint32_t>(bytes.size()), 4);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // True only if every write on the stream succeeded.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    // Usage and argument errors exit with 2; failures to build or write exit with 1.
    if (argc < 2 || !std::strcmp(argv[1], "--help")) {
        std::fprintf(stderr, "usage: tavren_instrument RECIPE key=value ... [--wav OUT.wav] [--seconds S]\n"
                             "       tavren_instrument --presets\n"
                             "The SoundFont is $TAVREN_SOUNDFONT, else /usr/share/sounds/sf2/FluidR3_GM.sf2.\n");
        return 2;
    }
    if (!std::strcmp(argv[1], "--presets")) {
        const char* env = std::getenv("TAVREN_SOUNDFONT");
        try {
            instruments::SoundFont font(env && *env ? env : "/usr/share/sounds/sf2/FluidR3_GM.sf2");
            auto presets = font.Presets();
            // Orders by bank and then program, through the single key bank*128+program.
            std::sort(presets.begin(), presets.end(), [](const auto& a, const auto& b) { return a.bank * 128 + a.program < b.bank * 128 + b.program; });
            for (const auto& p : presets) std::printf("bank %3d preset %3d  %s\n", p.bank, p.program, p.name.c_str());
        } catch (const instruments::SoundFontError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    instruments::Params params;
    std::string wav;
    double seconds = 3;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // --wav and --seconds take the next argument. If either ends the line, it falls through to
        // Add, which rejects it for lacking '='.
        if (arg == "--wav" && i + 1 < argc) wav = argv[++i];
        else if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (!params.Add(arg)) {
            std::fprintf(stderr, "'%s' is not key=value, or repeats a key\n", arg.c_str());
            return 2;
        }
    }
    std::string error;
    // The recipe name doubles as seed_name, so the same command line gives the same noise.
    const auto made = instruments::MakeInstrument(argv[1], params, argv[1], error);
    if (!made) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto& s = made->sample;
    if (!s.source.empty()) std::printf("%s\n", s.source.c_str());
    // Seconds are bytes over c2: how long the sample lasts when played at C-4.
    std::printf("range %s..%s  c2 %u  %zu bytes (%.3f s at C-4)", instruments::NoteName(made->lowest).c_str(),
                instruments::NoteName(made->highest).c_str(), s.c2, s.data.size(), static_cast<double>(s.data.size()) / s.c2);
    if (s.loop)
        std::printf("  loop %u..%u (attack %.3f s, loop %.3f s)", s.loop_start, s.loop_end, static_cast<double>(s.loop_start) / s.c2,
                    static_cast<double>(s.loop_end - s.loop_start) / s.c2);
    std::printf("\n");
    // The requested length is clamped to 0.1..60 seconds before writing.
    if (!wav.empty() && !WriteWav(wav, s, std::max(0.1, std::min(seconds, 60.0)))) {
        std::fprintf(stderr, "cannot write %s\n", wav.c_str());
        return 1;
    }
    return 0;
}
