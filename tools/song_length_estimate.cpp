// Prints "<m:ss> <N> channels" for an S3M file, the form the song notes
// are made from, from the header alone: each listed pattern counted as 64
// rows at the song's starting speed and tempo. A stand-in for the
// sequencer's own measurement where that tool is not built.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: song_length_estimate FILE.s3m\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> s3m((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (s3m.size() < 0x60 || s3m[0x2C] != 'S' || s3m[0x2D] != 'C' || s3m[0x2E] != 'R' || s3m[0x2F] != 'M') {
        std::fprintf(stderr, "song_length_estimate: %s is not an S3M file\n", argv[1]);
        return 1;
    }
    int channels = 0;
    for (int i = 0; i < 32; ++i)
        if (s3m[0x40 + i] <= 15) ++channels;
    const std::size_t orders = s3m[0x20] | (s3m[0x21] << 8);
    int played = 0;
    for (std::size_t i = 0; i < orders && 0x60 + i < s3m.size(); ++i)
        if (s3m[0x60 + i] < 254) ++played;
    const int speed = s3m[0x31] ? s3m[0x31] : 6;
    const int tempo = s3m[0x32] ? s3m[0x32] : 125;
    // A tick lasts 2.5 / tempo seconds.
    const long seconds = std::lround(played * 64.0 * speed * 2.5 / tempo);
    std::printf("%ld:%02ld %d channels\n", seconds / 60, seconds % 60, channels);
    return 0;
}
