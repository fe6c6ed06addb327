// The unpacker on the disk's largest chunk (the background) and the
// packer on the same picture.
#include <benchmark/benchmark.h>

#include <vector>

#include "presentation/lzhuf_decoder.h"
#include "tools/content/lzhuf_encoder.h"
#include "tools/paint/paint.h"

namespace {

// Packing happens once, before the timed loop, so each iteration measures only UnpackStreamInto.
// The freq, parent and child tables hold 16-bit entries, so each byte constant is halved.
void BM_UnpackBackground(benchmark::State& state) {
    const std::vector<std::uint8_t> picture = paint::MakeBackground();
    const std::vector<std::uint8_t> packed = content::PackLzhuf(picture);
    std::vector<std::uint8_t> ring(lzhuf::kRingBytes), out(picture.size());
    std::vector<std::uint16_t> freq(lzhuf::kFreqBytes / 2), parent(lzhuf::kParentBytes / 2), child(lzhuf::kChildBytes / 2);
    const UnpackWork work{ring.data(), {freq.data(), parent.data(), child.data()}};
    for (auto _ : state) {
        // The output capacity and the expected unpacked length are both the picture's size, so
        // each pass must rebuild the whole picture.
        benchmark::DoNotOptimize(UnpackStreamInto(packed.data(), static_cast<std::uint32_t>(packed.size()), out.data(),
                                                  static_cast<std::uint32_t>(out.size()),
                                                  static_cast<std::uint32_t>(picture.size()), work));
    }
    // Throughput counts unpacked bytes; packed_bytes beside it shows how much input each pass
    // reads.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.size()));
    state.counters["packed_bytes"] = static_cast<double>(packed.size());
}
BENCHMARK(BM_UnpackBackground);

void BM_PackBackground(benchmark::State& state) {
    const std::vector<std::uint8_t> picture = paint::MakeBackground();
    // Every iteration packs the full picture from scratch and discards the result; DoNotOptimize
    // keeps the call from being dropped.
    for (auto _ : state) benchmark::DoNotOptimize(content::PackLzhuf(picture));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * picture.size()));
}
BENCHMARK(BM_PackBackground);

}  // namespace
