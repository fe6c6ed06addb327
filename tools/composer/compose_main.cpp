// tavren_compose SCORE OUT.s3m: composes one song; a refused score is named
// with its file, line and reason, and nothing is written.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/composer/composer.h"

// Exits with 2 on a wrong argument count, 1 on a read, refusal or write failure, and 0 on success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavren_compose SCORE OUT.s3m\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read the score\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    composer::Composed song;
    composer::Refusal refusal;
    // On refusal the process returns before the output file is opened, so no existing file is
    // touched.
    if (!composer::Compose(text.str(), song, refusal)) {
        std::fprintf(stderr, "%s:%d: %s\n", argv[1], refusal.line, refusal.reason.c_str());
        return 1;
    }
    // Warnings are printed, but the song is still written.
    for (const composer::Warning& w : song.warnings) std::fprintf(stderr, "%s:%d: warning: %s\n", argv[1], w.line, w.text.c_str());
    // `trunc` replaces any existing file completely.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(song.bytes.data()), static_cast<std::streamsize>(song.bytes.size()));
    out.close();
    // Checked after `close`, so a failed flush also counts as a failure.
    if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    // Truncated to whole seconds and shown as m:ss.
    const int seconds = static_cast<int>(song.seconds);
    std::printf("%s: \"%s\" %d:%02d, %d orders, %zu patterns, %zu instruments, %u card bytes, %zu file bytes, %d notes\n", argv[2],
                song.module.title.c_str(), seconds / 60, seconds % 60, static_cast<int>(song.module.orders.size()), song.module.patterns.size(),
                song.module.instruments.size(), song.card_bytes, song.bytes.size(), song.notes);
    return 0;
}
