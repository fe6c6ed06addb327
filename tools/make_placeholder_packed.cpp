// Writes a stand-in packed data file: five chunks, each a zero stored
// length and one packed byte, until the pictures replace it.
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_placeholder_packed FILE\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "make_placeholder_packed: cannot write %s\n", argv[1]);
        return 1;
    }
    static const unsigned char kChunk[5] = {0, 0, 0, 0, 0};
    bool ok = true;
    for (int chunk = 0; chunk < 5; ++chunk) ok = ok && std::fwrite(kChunk, 1, sizeof kChunk, f) == sizeof kChunk;
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
