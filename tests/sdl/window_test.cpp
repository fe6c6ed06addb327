// The window under a real X server (Xvfb): what it shows, scaled back to
// the emulated frame's pixels, is that frame; Ctrl+F5 saves it; keys from
// the window reach the BIOS keyboard buffer and repeat as a PC's do.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/runner/screen_capture.h"
#include "app/sdl/desktop.h"
#include "frame/host.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TempDir;
using testing_support::TestPc;

// A picture of many colours: every DAC entry different, every row different.
void DrawTestPicture() {
    RealModeCall.eax = 0x13;
    HostRealInt(0x10, RealModeCall);
    Out8(0x3C8, 0);
    for (int i = 0; i < 256; ++i) {
        Out8(0x3C9, static_cast<std::uint8_t>(i & 63));
        Out8(0x3C9, static_cast<std::uint8_t>((i * 5) & 63));
        Out8(0x3C9, static_cast<std::uint8_t>(63 - (i >> 2)));
    }
    std::uint8_t* screen = HostLinearToPtr(0xA0000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[y * 320 + x] = static_cast<std::uint8_t>((x / 3) ^ (y * 7));
}

void WaitUntil(pc::VirtualTime t) {
    EnableInterrupts();
    while (pc::Machine::Current()->Now() < t) Pause();
}

void PushKey(Uint32 type, SDL_Scancode code, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

struct PngFile {
    int width = 0;
    int height = 0;
    png_uint_32 ppu_x = 0;
    png_uint_32 ppu_y = 0;
    std::vector<std::uint32_t> pixels;
};

PngFile ReadPng(const std::string& path) {
    PngFile f;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return f;
    image.format = PNG_FORMAT_BGRA;
    f.width = static_cast<int>(image.width);
    f.height = static_cast<int>(image.height);
    f.pixels.resize(static_cast<std::size_t>(f.width * f.height));
    png_image_finish_read(&image, nullptr, f.pixels.data(), 0, nullptr);
    for (auto& p : f.pixels) p &= 0xFFFFFF;
    // pHYs through the classic interface.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_read_info(png, info);
        int unit = 0;
        png_get_pHYs(png, info, &f.ppu_x, &f.ppu_y, &unit);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return f;
}

int ChannelDistance(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

TEST(SdlWindow, ShowsTheEmulatedFrameSavesItAndTakesKeys) {
    TempDir captures;
    TestPc pc;
    sdl_front::Desktop desktop;
    sdl_front::DesktopSettings settings;
    settings.capture_dir = captures.path;
    std::string error;
    ASSERT_TRUE(desktop.Open(settings, error)) << error;
    SDL_Window* window = desktop.View().Window();
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);

    desktop.Attach(*pc.machine);
    // Ctrl+F5 at 0.5 s; Shift+A held from 0.6 s to 1.5 s.
    pc::Timer events(pc.machine->scheduler, [](pc::VirtualTime t) {
        if (t < 550 * pc::kMillisecond) PushKey(SDL_KEYDOWN, SDL_SCANCODE_F5, KMOD_LCTRL);
        else PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT);
    });
    events.Arm(500 * pc::kMillisecond);
    pc::Timer second(pc.machine->scheduler, [&](pc::VirtualTime) { events.Arm(pc.machine->Now()); });
    second.Arm(600 * pc::kMillisecond - 1);
    const auto result = pc.Run([] {
        DrawTestPicture();
        WaitUntil(1500 * pc::kMillisecond);
    });
    EXPECT_EQ(result.end, runner::RunEnd::kReturned);
    EXPECT_GT(desktop.Stats().presents, 0);

    // What the renderer shows, sampled at the centre of each emulated pixel.
    const runner::Picture frame = runner::CaptureGraphics(*pc.machine);
    std::vector<std::uint32_t> shown;
    int sw = 0, sh = 0;
    ASSERT_TRUE(desktop.View().ReadBack(shown, sw, sh));
    const SDL_Rect rect = desktop.View().PictureRect();
    EXPECT_EQ(rect.w * 3, rect.h * 4);
    int far_off = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int ox = rect.x + static_cast<int>((x + 0.5) * rect.w / 320);
            const int oy = rect.y + static_cast<int>((y + 0.5) * rect.h / 200);
            far_off += ChannelDistance(shown[static_cast<std::size_t>(oy * sw + ox)],
                                       frame.pixels[static_cast<std::size_t>(y * 320 + x)]) > 8;
        }
    }
    EXPECT_EQ(far_off, 0);

    // Ctrl+F5: the raw frame, marked to be shown at 4:3, and the title says where.
    const auto png_path = captures.path / "tavren-001.png";
    ASSERT_TRUE(std::filesystem::exists(png_path));
    const PngFile png = ReadPng(png_path.string());
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    EXPECT_EQ(png.pixels, frame.pixels);
    EXPECT_EQ(png.ppu_x * 5, png.ppu_y * 6);  // pixels 5/6 as wide as tall: 320 x 200 fills 4:3
    EXPECT_NE(desktop.Title().find(png_path.filename().string()), std::string::npos) << desktop.Title();

    // Shift+A: one press, then the typematic repeats after 500 ms at 10.9 a second.
    int entries = 0;
    while (auto key = pc.machine->keyboard.Pop()) {
        EXPECT_EQ(*key, 0x1E41);
        ++entries;
    }
    EXPECT_EQ(entries, 6);
    desktop.Detach();
}

// Text mode: 720 x 400 with the VGA font, shown at 4:3 too. Scaled by a
// factor that is not whole, so compared cell by cell: each character
// cell's mean colour on the screen is the emulated cell's.
TEST(SdlWindow, ShowsTheTextScreenAtFourThree) {
    TestPc pc;
    sdl_front::Desktop desktop;
    std::string error;
    ASSERT_TRUE(desktop.Open({}, error)) << error;
    desktop.Attach(*pc.machine);
    pc.Run([] {
        RealModeCall.eax = 0x03;
        HostRealInt(0x10, RealModeCall);
        std::uint8_t* text = HostLinearToPtr(0xB8000);
        for (int i = 0; i < 80 * 25; ++i) {
            text[i * 2] = static_cast<std::uint8_t>(0xB0 + i % 40);  // shades, boxes, letters
            text[i * 2 + 1] = static_cast<std::uint8_t>((i * 7) & 0x7F);
        }
        WaitUntil(300 * pc::kMillisecond);
    });
    std::string font_error;
    const auto font = runner::LoadSystemVgaFont(font_error);
    ASSERT_TRUE(font) << font_error;
    const runner::Picture frame = runner::CaptureText(*pc.machine, *font, true);
    std::vector<std::uint32_t> shown;
    int sw = 0, sh = 0;
    ASSERT_TRUE(desktop.View().ReadBack(shown, sw, sh));
    const SDL_Rect rect = desktop.View().PictureRect();
    auto mean = [](const std::vector<std::uint32_t>& px, int stride, int x0, int y0, int x1, int y1, int shift) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += (px[static_cast<std::size_t>(y * stride + x)] >> shift) & 0xFF;
        return sum / ((x1 - x0) * (y1 - y0));
    };
    int far_off = 0;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            // The cell's inner part on the screen, away from blended edges.
            const int sx0 = rect.x + (col * 9 + 1) * rect.w / 720, sx1 = rect.x + (col * 9 + 8) * rect.w / 720;
            const int sy0 = rect.y + (row * 16 + 1) * rect.h / 400, sy1 = rect.y + (row * 16 + 15) * rect.h / 400;
            for (int shift : {0, 8, 16}) {
                const double want = mean(frame.pixels, 720, col * 9 + 1, row * 16 + 1, col * 9 + 8, row * 16 + 15, shift);
                const double got = mean(shown, sw, sx0, sy0, sx1, sy1, shift);
                far_off += std::abs(want - got) > 24;
            }
        }
    }
    EXPECT_EQ(far_off, 0);
    desktop.Detach();
}

// The emulator keys: Alt+Enter goes full screen and back to the same
// size; Alt+Pause stops virtual time until pressed again; Ctrl+F6 records
// the card's output; closing the window switches the machine off.
TEST(SdlWindow, EmulatorKeysAndClosing) {
    TempDir captures;
    TestPc pc;
    sdl_front::Desktop desktop;
    sdl_front::DesktopSettings settings;
    settings.capture_dir = captures.path;
    std::string error;
    ASSERT_TRUE(desktop.Open(settings, error)) << error;
    desktop.Attach(*pc.machine);
    SDL_Window* window = desktop.View().Window();

    bool was_fullscreen = false;
    std::thread resumer;
    std::vector<std::int16_t> block(441 * 2, 1000);
    pc::Timer card(pc.machine->scheduler, [&](pc::VirtualTime t) {
        pc.machine->Audio()->Write(44100, 2, block.data(), 441);  // 10 ms a block
        card.Arm(t + 10 * pc::kMillisecond);
    });
    card.Arm(10 * pc::kMillisecond);
    int step = 0;
    pc::Timer script(pc.machine->scheduler, [&](pc::VirtualTime t) {
        switch (step++) {
        case 0: PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT); break;
        case 1:
            was_fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
            break;
        case 2: PushKey(SDL_KEYDOWN, SDL_SCANCODE_F6, KMOD_LCTRL); break;
        case 3:
            PushKey(SDL_KEYDOWN, SDL_SCANCODE_PAUSE, KMOD_LALT);
            // Another hand presses Alt+Pause again 400 ms later.
            resumer = std::thread([] {
                SDL_Delay(400);
                PushKey(SDL_KEYDOWN, SDL_SCANCODE_PAUSE, KMOD_LALT);
            });
            break;
        case 4: PushKey(SDL_KEYDOWN, SDL_SCANCODE_F6, KMOD_LCTRL); break;
        default: {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            return;
        }
        }
        script.Arm(t + 200 * pc::kMillisecond);
    });
    script.Arm(100 * pc::kMillisecond);
    const std::int64_t wall_start = sdl_front::WallPacer::WallNow();
    const auto result = pc.Run([] { WaitUntil(10 * pc::kSecond); });
    const std::int64_t wall = sdl_front::WallPacer::WallNow() - wall_start;
    resumer.join();

    EXPECT_EQ(result.end, runner::RunEnd::kPowerOff);
    EXPECT_TRUE(desktop.Closed());
    // The quit came at 1.1 s of virtual time, and the pause held the clock.
    EXPECT_LT(pc.machine->Now(), 1200 * pc::kMillisecond);
    EXPECT_GE(wall, pc.machine->Now() + 350 * pc::kMillisecond);

    EXPECT_TRUE(was_fullscreen);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);

    // Recorded from 0.5 s to 0.9 s of virtual time: 40 blocks of 441 frames.
    const auto wav = captures.path / "tavren-001.wav";
    ASSERT_TRUE(std::filesystem::exists(wav));
    const auto frames = (std::filesystem::file_size(wav) - 44) / 4;
    EXPECT_NEAR(static_cast<double>(frames), 40 * 441, 2 * 441);
    EXPECT_NE(desktop.Title().find("tavren-001.wav"), std::string::npos) << desktop.Title();
    desktop.Detach();
}

}  // namespace
