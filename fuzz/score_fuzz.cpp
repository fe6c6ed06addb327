// The song composer's score reader: any text is read into a score or
// refused with a line and a reason.
#include <string>

#include "fuzz/fuzz_input.h"
#include "tools/composer/score.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    try {
        composer::ParseScore(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const composer::ScoreError&) {
    }
    return 0;
}
