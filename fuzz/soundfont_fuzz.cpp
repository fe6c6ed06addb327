// The SoundFont reader behind the sampled instruments: any file is read
// into presets and zones or refused with a SoundFontError, and a zone's
// frames are only ever read from inside the sample data.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/instruments/soundfont.h"

namespace {

// The reader takes a path (it seeks in a 150 MB file rather than loading
// it), so each input goes through one file of this process's own.
const std::string& InputPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tavren_fuzz_soundfont_" + std::to_string(::getpid()) + ".sf2")).string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    {
        std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        instruments::SoundFont font(InputPath());
        const std::size_t presets = font.Presets().size();
        for (std::size_t p = 0; p < presets && p < 4; ++p) {
            for (int key : {0, 60, 127}) {
                try {
                    const instruments::ZoneSound zone = font.Zone(p, key, 100);
                    if (zone.loop && (zone.loop_start > zone.loop_end || zone.loop_end > zone.frames.size())) __builtin_trap();
                    (void)zone.PlaybackRate(key);
                } catch (const instruments::SoundFontError&) {
                }
            }
        }
    } catch (const instruments::SoundFontError&) {
    }
    std::remove(InputPath().c_str());
    return 0;
}
