// The DOS environment block the card drivers search for ULTRASND and
// BLASTER: the input is laid into the block as it is (entries end at
// zero bytes; the block need not end properly), then both drivers look
// for their card. The ULTRASND reader also gets the input as a string of
// its own, so a read past its end shows.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/runner/program_run.h"
#include "devices/gus_card.h"
#include "devices/gus_driver.h"
#include "devices/sb_driver.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reused_machine.h"
#include "pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pc::Machine& machine = fuzz::ReusedMachine();
    for (std::uint32_t i = 0; i < pc::kEnvironmentSize; ++i) machine.memory.Write8(pc::kEnvironmentBase + i, i < size ? data[i] : 0);
    const std::string value(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 256));
    const auto run = runner::RunOnMachine(machine, [&] {
        GusDetect();
        SbDetect();
        std::uint16_t port = 0;
        std::uint8_t dma = 0, irq = 0;
        if (GusParseUltrasnd(value.c_str(), port, dma, irq) && (dma > 7 || irq < 2 || irq > 15)) std::abort();
    });
    if (run.end != runner::RunEnd::kReturned) std::abort();
    return 0;
}
