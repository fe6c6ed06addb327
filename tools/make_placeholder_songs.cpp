// Writes six short stand-in songs with the S3M writer until the composed
// songs replace them.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/s3m/s3m_writer.h"

namespace {

// Builds 256 unsigned 8-bit samples holding eight whole sine cycles of 32 samples each, centred on
// 128 with amplitude 96 so every value stays within 32..224; because 256 is a multiple of 32,
// looping over the whole buffer joins without a step.
s3m::Instrument SineInstrument() {
    s3m::Instrument ins;
    ins.name = "sine";
    ins.data.resize(256);
    for (std::size_t i = 0; i < ins.data.size(); ++i)
        ins.data[i] = static_cast<std::uint8_t>(128 + std::lround(96 * std::sin(2 * M_PI * static_cast<double>(i) / 32.0)));
    ins.loop = true;
    ins.loop_start = 0;
    ins.loop_end = 256;
    ins.volume = 48;
    return ins;
}

// n must be 0..5 because it indexes the six titles; the tempo rises by 10 a song, from 110 for n =
// 0 to 160 for n = 5.
s3m::Module PlaceholderSong(int n) {
    static const char* kTitles[6] = {"Amber Road", "Cold Signal", "Moonwake", "Fever Glass", "Red and Grey", "Salt and Honey"};
    s3m::Module m;
    m.title = kTitles[n];
    m.initial_speed = 6;
    m.initial_tempo = static_cast<std::uint8_t>(110 + n * 10);
    m.channel_settings = s3m::Module::DefaultChannels(4);
    m.instruments.push_back(SineInstrument());
    s3m::Pattern p;
    static const char* kNotes[] = {"C-5", "E-5", "G-5", "C-6", "G-5", "E-5", "D-5", "B-4"};
    // Sixteen notes, one every fourth row of a 64-row pattern; the note list is rotated by n, so
    // song 2 opens on G-5 and song 5 on D-5.
    for (int row = 0; row < 64; row += 4) {
        const std::string cell = std::string(kNotes[(row / 4 + n) % 8]) + " 01 .. ...";
        p.Text(row, cell);
    }
    m.patterns.push_back(p);
    // The order list plays the single pattern twice.
    m.orders = {0, 0};
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_placeholder_songs DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    static const char* kSongFiles[6] = {"kq-amber.s3m", "kq-colds.s3m", "kq-moonw.s3m", "kq-fever.s3m", "kq-redgr.s3m", "kq-salth.s3m"};
    for (int i = 0; i < 6; ++i) {
        // The first file that cannot be written stops the run; files written before it stay on
        // disk.
        if (!s3m::WriteFile(PlaceholderSong(i), dir + "/" + kSongFiles[i])) {
            std::fprintf(stderr, "make_placeholder_songs: cannot write %s/%s\n", dir.c_str(), kSongFiles[i]);
            return 1;
        }
    }
    return 0;
}
