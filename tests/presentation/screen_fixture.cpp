#include "tests/presentation/screen_fixture.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/file_access.h"
#include "frame/host.h"
#include "presentation/packed_data.h"
#include "tools/paint/paint.h"

namespace presentation_test {
namespace {

constexpr std::uint8_t kSoundIrq = 3;
std::vector<std::function<void()>> handlers;

void SoundIrq() {
    // 0x20 to port 0x20 is the PIC's non-specific end of interrupt. The front handler is moved out
    // and erased before it runs, so a handler can queue more without invalidating the one being
    // called.
    Out8(0x20, 0x20);
    if (!handlers.empty()) {
        auto h = std::move(handlers.front());
        handlers.erase(handlers.begin());
        h();
    }
}

}  // namespace

ScreenPc::ScreenPc() { handlers.clear(); }
ScreenPc::~ScreenPc() {
    timers_.clear();
    handlers.clear();
}

void ScreenPc::KeyAt(VirtualTime t, std::uint8_t scan, std::uint8_t character) {
    // The key is typed when the scheduler reaches t; the timer stays in timers_ so it lives
    // through the whole run.
    auto timer = std::make_unique<pc::Timer>(machine().scheduler,
                                             [this, scan, character](VirtualTime) { machine().TypeKey(scan, character); });
    timer->Arm(t);
    timers_.push_back(std::move(timer));
}

void ScreenPc::SnapAt(VirtualTime t) {
    auto timer = std::make_unique<pc::Timer>(machine().scheduler, [this](VirtualTime now) {
        Snapshot s;
        s.at = now;
        // 64000 bytes at 0xA0000 are the 320 by 200 frame buffer of mode 13h.
        const std::uint8_t* fb = machine().memory.At(0xA0000);
        s.screen.assign(fb, fb + 64000);
        s.dac = machine().vga.Dac();
        snaps_.push_back(std::move(s));
    });
    timer->Arm(t);
    timers_.push_back(std::move(timer));
}

void ScreenPc::InterruptAt(VirtualTime t, std::function<void()> handler) {
    // Each interrupt takes the oldest queued handler, so handlers run in the order of the
    // InterruptAt calls; calls should come in time order.
    handlers.push_back(std::move(handler));
    auto timer = std::make_unique<pc::Timer>(machine().scheduler, [this](VirtualTime) {
        // An edge: the line goes up and straight back down.
        machine().RaiseIrq(kSoundIrq);
        machine().LowerIrq(kSoundIrq);
    });
    timer->Arm(t);
    timers_.push_back(std::move(timer));
}

runner::RunResult ScreenPc::Run(const std::function<void()>& piece, bool unpack) {
    return pc_.Run([&] {
        EnableInterrupts();
        HostSetIrqVector(kSoundIrq, SoundIrq);
        HostSetIrqMask(kSoundIrq, 0);
        TransferBuffer = HostAllocLow(kTransferBufferSize);
        AllocUnpackTables();
        {
            InterruptGuard cli;
            RealModeCall.eax = 0x0013;
            HostRealInt(0x10, RealModeCall);
        }
        AllocAssetBuffers();
        // Tests that only touch text memory pass false and skip the unpacking.
        if (unpack) LoadPackedData();
        piece();
    });
}

int CountInTextRow(const std::vector<std::uint8_t>& screen, int row, std::uint8_t colour) {
    int n = 0;
    // Only the 8 pixel rows of the character cells are counted, stopping at the screen's 200th
    // row.
    for (int y = 8 * row + 3; y <= 8 * row + 10 && y < 200; ++y)
        for (int x = 0; x < 320; ++x) n += screen[y * 320 + x] == colour;
    return n;
}

const Pictures& PaintedPictures() {
    // The pictures are built once per process; an EXPECT failure here is reported in whichever
    // test first asks for them.
    static const Pictures pictures = [] {
        Pictures p;
        std::string error;
        EXPECT_TRUE(paint::MakeFontSheet(std::string(TAVREN_SOURCE_DIR) + "/content/font.txt", p.font, error)) << error;
        EXPECT_TRUE(paint::MakeLogo(std::string(TAVREN_SOURCE_DIR) + "/content/art/logo.txt", p.logo, error)) << error;
        p.palette = paint::MakePalette();
        p.background = paint::MakeBackground();
        p.strip = paint::MakeStrip(p.font);
        return p;
    }();
    return pictures;
}

}  // namespace presentation_test
