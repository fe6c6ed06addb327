// Ctrl+Alt+F5 in the window starts a lossless video of picture and sound
// in the capture directory, names it in the title, and stops it again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/sdl/desktop.h"
#include "frame/host.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TempDir;
using testing_support::TestPc;

// One retrace period in seconds: 800 by 449 clocks at 25175000 clocks a second, about 14.27 ms.
// Recording starts and stops on a retrace, so the length may be off by up to two of them.
constexpr double kRetracePeriod = 800.0 * 449.0 / 25175000.0;

// Goes through SDL's event queue, just as a real key press would, so the desktop handles it when
// it next polls events.
void PressCtrlAltF5() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_F5;
    e.key.keysym.mod = KMOD_LCTRL | KMOD_LALT;
    SDL_PushEvent(&e);
}

// Returns everything the shell command writes to standard output, or an empty string when popen
// fails.
std::string Output(const std::string& command) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST(SdlWindow, CtrlAltF5RecordsAVideo) {
    TempDir captures;
    TestPc pc;
    sdl_front::Desktop desktop;
    sdl_front::DesktopSettings settings;
    settings.capture_dir = captures.path;
    std::string error;
    ASSERT_TRUE(desktop.Open(settings, error)) << error;
    desktop.Attach(*pc.machine);

    // 441 stereo frames at 44.1 kHz: 10 ms of constant sound.
    std::vector<std::int16_t> block(441 * 2, 1000);
    pc::Timer card(pc.machine->scheduler, [&](pc::VirtualTime t) {
        pc.machine->Audio()->Write(44100, 2, block.data(), 441);  // 10 ms a block
        card.Arm(t + 10 * pc::kMillisecond);
    });
    card.Arm(10 * pc::kMillisecond);
    std::string title_while_recording;
    // Fires at 200 ms to start recording and again at 1200 ms to stop it. On the second firing the
    // title is read before the press, while still recording.
    pc::Timer keys(pc.machine->scheduler, [&](pc::VirtualTime t) {
        if (t > pc::kSecond) title_while_recording = desktop.Title();
        PressCtrlAltF5();
    });
    keys.Arm(200 * pc::kMillisecond);
    // Re-arms the key timer at the current virtual time for the stopping press.
    pc::Timer again(pc.machine->scheduler, [&](pc::VirtualTime) { keys.Arm(pc.machine->Now()); });
    again.Arm(1200 * pc::kMillisecond);
    const auto result = pc.Run([] {
        EnableInterrupts();
        RealModeCall.eax = 0x13;
        HostRealInt(0x10, RealModeCall);
        while (pc::Machine::Current()->Now() < 1500 * pc::kMillisecond) Pause();
    });
    // The program returns on its own at 1.5 s, not by power-off.
    EXPECT_EQ(result.end, runner::RunEnd::kReturned);
    EXPECT_NE(title_while_recording.find("recording a video"), std::string::npos) << title_while_recording;
    EXPECT_NE(desktop.Title().find("tavren-001.mkv"), std::string::npos) << desktop.Title();
    desktop.Detach();

    const auto video = captures.path / "tavren-001.mkv";
    ASSERT_TRUE(std::filesystem::exists(video));
    // Prefixing "0" before stod keeps an empty ffprobe answer from throwing; it reads as length
    // zero instead.
    const std::string probe = "ffprobe -v error -of csv=p=0 ";
    // One video stream, then one audio stream.
    EXPECT_EQ(Output(probe + "-show_entries stream=codec_name '" + video.string() + "'"), "ffv1\nflac\n");
    // From the retrace after the first press to the one after the second.
    const double length = std::stod("0" + Output(probe + "-show_entries format=duration '" + video.string() + "'"));
    // The presses are 1000 ms of virtual time apart.
    EXPECT_NEAR(length, 1.0, 2 * kRetracePeriod);
}

}  // namespace
