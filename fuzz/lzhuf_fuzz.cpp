// The packed data file as the disk reads it: five chunks, each a stored
// length and the packed bytes the chunk table gives, unpacked into the
// picture buffers. The input is the file.
#include <cstdlib>

#include "app/runner/program_run.h"
#include "frame/file_access.h"
#include "frame/host.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reused_machine.h"
#include "pc/machine.h"
#include "presentation/packed_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    const auto file = fuzz::WriteScratch("tavrdata.pkd", {data, size});
    pc::Machine& machine = fuzz::ReusedMachine();
    machine.dos.MapName("tavrdata.pkd", file);
    const auto run = runner::RunOnMachine(machine, [&] {
        TransferBuffer = HostAllocLow(kTransferBufferSize);
        if (TransferBuffer == nullptr || !AllocUnpackTables() || !AllocAssetBuffers()) std::abort();
        LoadPackedData();
    });
    if (run.end != runner::RunEnd::kReturned) std::abort();
    return 0;
}
