// An S3M file through the loader and the sequencer alone: loaded as the
// disk loads a song but with no sound card, then played tick by tick
// straight through SeqTick as a driver's interrupt would, for up to
// kSongSeconds of song time (or until it ends or repeats itself). No card
// setup, no upload, no mixing: this harness tries far more files an hour
// than the one that plays them on the cards.
// Besides the sanitizers' findings, it is a failure when a refused file
// keeps pool memory or a file handle, when a loaded image is not exactly
// the file, or when a tick leaves the playing position outside the image
// or a channel on an instrument that is not a sample of it (what the
// drivers take from the sequencer without checking again).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/runner/program_run.h"
#include "app/runner/silent_run.h"
#include "frame/file_access.h"
#include "frame/host.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reused_machine.h"
#include "music/music.h"
#include "music/sequencer.h"
#include "pc/machine.h"

namespace {

constexpr const char* kDosName = "SEQ.S3M";
constexpr double kSongSeconds = 5;

[[noreturn]] void Fail(const char* fault) {
    std::fprintf(stderr, "%s\n", fault);
    std::abort();
}

bool TickIsSound(const runner::TickView& tick) {
    const ModuleRecord& m = tick.module;
    if (m.rowPointer != nullptr && (m.rowPointer < m.image || m.rowPointer > m.image + m.imageSize))
        Fail("the row pointer left the image");
    for (int c = 0; c < m.channelCount && c < kChannelCount; ++c) {
        const std::uint8_t instrument = tick.channels[c].instrument;
        if (instrument != 255 && FindInstrument(&m, instrument) == nullptr) Fail("a channel plays an instrument that is not a sample");
    }
    return true;
}

void LoadAndSequence(pc::Machine& machine, const std::uint8_t* data, std::size_t size) {
    TransferBuffer = HostAllocLow(kTransferBufferSize);
    ChannelArray = reinterpret_cast<ChannelRecord*>(HostAllocHigh(sizeof(ChannelRecord) * kChannelCount));
    if (TransferBuffer == nullptr || ChannelArray == nullptr) Fail("no memory for the transfer buffer or the channels");
    const std::uint32_t low_before = machine.memory.low_pool.Available();
    const std::uint32_t high_before = machine.memory.high_pool.Available();
    ModuleRecord module{};
    // No card: CardType stays none, so LoadToCard only marks the samples ready.
    const bool loaded = MusLoadModule(kDosName, &module, LoadToCard);
    if (machine.dos.OpenHandles() != 0) Fail("the loader left the file open");
    if (!loaded) {
        if (machine.memory.low_pool.Available() != low_before || machine.memory.high_pool.Available() != high_before)
            Fail("a refused file kept pool memory");
        return;
    }
    if (module.imageSize != size || std::memcmp(module.image, data, size) != 0) Fail("the image is not the file");
    runner::SilentRunLimits limits;
    limits.max_seconds = kSongSeconds;
    limits.stop_at_song_end = false;
    limits.stop_when_looping = true;
    runner::SilentRunResult result;
    runner::RunSilently(module, limits, TickIsSound, result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 512 * 1024) return 0;
    const auto file = fuzz::WriteScratch("seq.s3m", {data, size});
    pc::Machine& machine = fuzz::ReusedMachine();
    machine.dos.MapName(kDosName, file);
    const auto run = runner::RunOnMachine(machine, [&] { LoadAndSequence(machine, data, size); });
    if (run.end != runner::RunEnd::kReturned) Fail(run.halt_reason.empty() ? "the run did not come back" : run.halt_reason.c_str());
    return 0;
}
