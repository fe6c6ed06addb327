#include "tools/s3mtrace/trace_run.h"

#include <cstdio>

namespace s3mtrace {

std::string NoteName(std::uint8_t note) {
    if (note == 255) return "...";
    if (note == 254) return "^^^";
    static constexpr const char* kNames[16] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-",
                                               "G#", "A-", "A#", "B-", "?c", "?d", "?e", "?f"};
    char text[8];
    std::snprintf(text, sizeof text, "%s%d", kNames[note & 15], note >> 4);
    return text;
}

}  // namespace s3mtrace
