#pragma once
// A score composed for a test: the song, or the refusal as "line: reason".
#include <string>

#include "tools/composer/composer.h"

namespace testing_support {

struct Composed {
    composer::Composed song;
    bool ok = false;
    std::string why;  // "line: reason" when refused
    // Order `order`'s cell on `row`, `channel`, as the module stores it.
    const s3m::Cell& At(int row, int channel = 0, int order = 0) const {
        const auto& m = song.module;
        return m.patterns[m.orders[static_cast<std::size_t>(order)]].rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)];
    }
};

inline Composed ComposeScore(const std::string& text) {
    Composed c;
    composer::Refusal refusal;
    c.ok = composer::Compose(text, c.song, refusal);
    c.why = std::to_string(refusal.line) + ": " + refusal.reason;
    return c;
}

}  // namespace testing_support
