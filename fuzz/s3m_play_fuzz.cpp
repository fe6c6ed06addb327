// An S3M file, loaded as the disk loads a song and played for a few
// seconds of virtual time on each card: on the GUS (samples uploaded to
// card memory, the GF1 voices and its timer interrupt) and on the SB (the
// software mixer in the DSP's DMA interrupt). The PC is switched off and
// on again for each card.
// Besides the sanitizers' findings, a run that does not come back by
// itself or that leaves pool memory or card memory taken is a failure.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "fuzz/module_play.h"
#include "music/music.h"

namespace {

void Check(std::uint8_t card, const std::filesystem::path& file) {
    const fuzz::ModulePlay r = fuzz::PlayModuleOnCard(card, file, 1500 * pc::kMillisecond);
    const char* fault = nullptr;
    if (!r.clean_end) fault = r.why.c_str();
    else if (r.card_used_after_free != r.card_used_at_init) fault = "card memory still taken after the module was freed";
    else if (r.low_free_after != r.low_free_before || r.high_free_after != r.high_free_before) fault = "pool memory not given back";
    if (fault != nullptr) {
        std::fprintf(stderr, "card %d: %s\n", card, fault);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 512 * 1024) return 0;
    const auto file = fuzz::WriteScratch("fuzz.s3m", {data, size});
    Check(CardGus, file);
    Check(CardSb, file);
    return 0;
}
