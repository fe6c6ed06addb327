// The introduction, the menu, the text pages and the status strip on the
// emulated screen, driven by scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/host.h"
#include "frame/program_settings.h"
#include "music/music.h"
#include "presentation/display.h"
#include "presentation/font.h"
#include "presentation/intro.h"
#include "presentation/menu.h"
#include "presentation/packed_data.h"
#include "tests/presentation/screen_fixture.h"

namespace {

using namespace presentation_test;

// Scan codes handed to KeyAt together with the character each key gives: 0 for the cursor keys, 27
// for ESC, '\r' for ENTER and ' ' for SPACE.
constexpr std::uint8_t kEsc = 0x01, kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kEnter = 0x1C, kSpace = 0x39;

// Copies rows first..last, both included, of a 320-byte-wide screen, so Rows(s, 0, 39) is bytes
// 0..12799 and two pictures' bands can be compared with ==.
std::vector<std::uint8_t> Rows(const std::vector<std::uint8_t>& screen, int first, int last) {
    return {screen.begin() + first * 320, screen.begin() + (last + 1) * 320};
}

TEST(Intro, SlidesTheLogoTypesTheTitleAndFadesTheUpperColoursIn) {
    ScreenPc pc;
    const Pictures& p = PaintedPictures();
    pc.SnapAt(Seconds(0.6));   // the slide
    pc.SnapAt(Seconds(1.35));  // the title half typed
    pc.SnapAt(Seconds(2.5));   // the page waits for a key
    pc.KeyAt(Seconds(3.0), 0x1E, 'a');
    // Machine time at which PlayIntro returns, checked against the key time plus the fade at the
    // end.
    VirtualTime done = 0;
    pc.Run([&] {
        PlayIntro();
        done = pc.machine().Now();
        // Rows 51..199 (149 rows of 320 bytes) must equal the background byte for byte.
        EXPECT_EQ(std::memcmp(HostLinearToPtr(kFrameBufferAddress + 51 * 320), p.background.data() + 51 * 320, 149 * 320), 0)
            << "below the logo: the background, text gone, strip rows not yet drawn";
        // The top 40 rows (40 x 320 = 12800 bytes) must show the logo wherever its pixel is
        // non-zero and the background through its zero pixels.
        std::vector<std::uint8_t> top(HostLinearToPtr(kFrameBufferAddress), HostLinearToPtr(kFrameBufferAddress) + 12800);
        for (int i = 0; i < 12800; ++i) ASSERT_EQ(top[i], p.logo[i] ? p.logo[i] : p.background[i]) << i;
    });
    ASSERT_EQ(pc.snap_count(), 3u);
    // Mid-slide: only background pixels or logo colours, and the logo's
    // bottom rows are on screen before its top rows.
    const auto& slide = pc.snap(0).screen;
    for (int i = 0; i < 12800; ++i) {
        // Colours 65..127 count as logo colours; any other value in the band must be the
        // background's own.
        const bool logo_colour = slide[i] >= 65 && slide[i] <= 127;
        ASSERT_TRUE(slide[i] == p.background[i] || logo_colour) << i;
    }
    // The band must differ from the bare background, so part of the logo is already on screen at
    // 0.6 s.
    EXPECT_NE(Rows(slide, 0, 39), Rows(p.background, 0, 39));
    // Typed title: the first characters in colour 58, the last not yet.
    const auto& typing = pc.snap(1).screen;
    int left = 0, right = 0;
    // Counts colour-58 pixels in rows 51..58 (one 8-pixel text row), split at x 160: the typed
    // part is all on the left.
    for (int y = 51; y < 59; ++y)
        for (int x = 0; x < 320; ++x) (x < 160 ? left : right) += typing[y * 320 + x] == 58;
    EXPECT_GT(left, 0);
    EXPECT_EQ(right, 0);
    // The page: title and the 16 lines in colours 16..31, 128..255 black.
    const auto& page = pc.snap(2);
    EXPECT_GT(CountInTextRow(page.screen, 6, 58), 40);
    // Text row r of the page uses colour r + 8, so row 8 is colour 16 and row 23 is colour 31; row
    // 13 would be colour 21.
    EXPECT_GT(CountInTextRow(page.screen, 8, 16), 20);
    EXPECT_GT(CountInTextRow(page.screen, 23, 31), 20);
    EXPECT_EQ(CountInTextRow(page.screen, 13, 21), 0) << "the 6th line is empty";
    // DAC bytes 384..767 are the upper 128 colours (3 bytes each), still black while the page
    // waits; bytes 0..383 are the lower 128 as loaded.
    for (int i = 384; i < 768; ++i) ASSERT_EQ(page.dac[i], 0);
    for (int i = 0; i < 384; ++i) ASSERT_EQ(page.dac[i], p.palette[i]);
    // After the intro every colour is as loaded.
    EXPECT_EQ(std::vector<std::uint8_t>(pc.machine().vga.Dac().begin(), pc.machine().vga.Dac().end()), p.palette);
    EXPECT_GT(done, Seconds(3.0) + Seconds(3.5)) << "65 + 64 double-retrace fade steps after the key";
}

TEST(Intro, AKeyTypedDuringTheTitleIsNotLost) {
    VirtualTime early = 0, late = 0;
    // Two runs: the key arrives at 1.3 s, while the title is still being typed, or at 4.0 s, after
    // the page is up.
    for (const double key_at : {1.3, 4.0}) {
        ScreenPc pc;
        pc.KeyAt(Seconds(key_at), 0x1E, 'a');
        pc.Run([&] {
            PlayIntro();
            (key_at < 2 ? early : late) = pc.machine().Now();
            // In the BIOS data area, head (0x41A) equal to tail (0x41C) means the keyboard buffer
            // holds no key.
            EXPECT_EQ(pc.machine().memory.Read16(0x41A), pc.machine().memory.Read16(0x41C)) << "the buffer is emptied";
        });
    }
    EXPECT_LT(early, Seconds(6.0));
    // VirtualTime is in nanoseconds, so 2e8 is 0.2 s: the early run ends about 4.0 - 1.75 = 2.25 s
    // before the late one, as if its key had been read at 1.75 s.
    EXPECT_NEAR(static_cast<double>(late - early), static_cast<double>(Seconds(4.0) - Seconds(1.75)), 2e8);
}

TEST(Menu, HighlightMovesAndWrapsAndSurvivesATextPage) {
    ScreenPc pc;
    // entry 0 -> up: 7 -> down: 0 -> down, down: 2 -> enter, esc -> esc
    const struct {
        double at;
        std::uint8_t scan, character;
    } keys[] = {{1.0, kUp, 0}, {2.0, kDown, 0}, {3.0, kDown, 0}, {3.5, kDown, 0}, {4.0, kEnter, '\r'}, {5.0, kEsc, 27}, {6.0, kEsc, 27}};
    for (const auto& k : keys) pc.KeyAt(Seconds(k.at), k.scan, k.character);
    // Snapshots between the keys: 0.5 s before any, 4.5 s on the text page opened by ENTER, 5.5 s
    // back in the menu after the first ESC.
    for (double t : {0.5, 1.5, 2.5, 3.9, 4.5, 5.5}) pc.SnapAt(Seconds(t));
    VirtualTime left_menu = 0;
    const auto result = pc.Run([&] {
        RunMenu();
        left_menu = pc.machine().Now();
    });
    EXPECT_EQ(result.end, runner::RunEnd::kReturned);
    // The second ESC at 6 s must leave the menu within 0.1 s.
    EXPECT_GT(left_menu, Seconds(6.0));
    EXPECT_LT(left_menu, Seconds(6.1));
    ASSERT_EQ(pc.snap_count(), 6u);
    // The row of the highlighted entry holds colour 5, every other entry 4.
    const int entry_rows[8] = {8, 10, 11, 12, 13, 14, 15, 17};
    // -1 marks the snapshot of the text page, which is checked separately.
    const int selected[] = {0, 7, 0, 2, -1, 2};
    for (int s = 0; s < 6; ++s) {
        const auto& screen = pc.snap(s).screen;
        if (selected[s] < 0) {
            // The text page of entry 2: its heading at row 7 in colour 2.
            EXPECT_GT(CountInTextRow(screen, 7, 2), 40);
            EXPECT_EQ(CountInTextRow(screen, 10, 5), 0);
            continue;
        }
        for (int e = 0; e < 8; ++e) {
            const bool highlighted = e == selected[s];
            EXPECT_EQ(CountInTextRow(screen, entry_rows[e], 5) > 0, highlighted) << "snapshot " << s << " entry " << e;
            EXPECT_EQ(CountInTextRow(screen, entry_rows[e], 4) > 0, !highlighted) << "snapshot " << s << " entry " << e;
        }
        EXPECT_GT(CountInTextRow(screen, 5, 31), 40) << "the header";
        EXPECT_GT(CountInTextRow(screen, 21, 4), 40) << "the hint line";
    }
    // The selection made before opening the page is kept after returning from it.
    EXPECT_EQ(MenuSelection, 2);
}

TEST(Menu, SpaceOnTheTextEntriesChangesNothing) {
    ScreenPc pc;
    // SPACE on entry 0, then up to entry 7 and SPACE again; neither may start a switch or change
    // currentSong.
    pc.KeyAt(Seconds(0.5), kSpace, ' ');
    pc.KeyAt(Seconds(0.7), kUp, 0);
    pc.KeyAt(Seconds(0.9), kSpace, ' ');
    pc.KeyAt(Seconds(1.1), kEsc, 27);
    pc.Run([&] {
        RunMenu();
        EXPECT_LT(pc.machine().Now(), Seconds(1.2)) << "no song switch (its dimming takes two seconds)";
        EXPECT_EQ(ProgramSettings.currentSong, 1);
    });
}

std::string NumberedLines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "Line " + std::to_string(i) + '\0';
    s += '\xFF';
    return s;
}

TEST(TextPages, FifteenLinesToAPageAndOnlyForwards) {
    const struct {
        int lines;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> keys;
        int keys_used;  // keys read before the reader returns
        int second_page_lines;
    } cases[] = {
        {15, {{0x1E, 'a'}, {0x1E, 'a'}}, 1, -1},   // one page; any key returns
        {16, {{0x1E, 'a'}, {0x1E, 'a'}}, 2, 1},    // a second page with one line
        {30, {{kEsc, 27}, {0x1E, 'a'}}, 1, -1},    // ESC on the first page
        {30, {{kLeft, 0}, {0x1E, 'a'}}, 1, -1},    // cursor left on the first page
        {30, {{kSpace, ' '}, {kSpace, ' '}}, 2, 15},
    };
    for (const auto& c : cases) {
        ScreenPc pc;
        // Key k arrives at 1 + k seconds, so the time the reader returns tells how many keys it
        // read: between keys_used and keys_used + 0.2 seconds.
        for (std::size_t k = 0; k < c.keys.size(); ++k) pc.KeyAt(Seconds(1.0 + static_cast<double>(k)), c.keys[k].first, c.keys[k].second);
        // At 1.5 s the first key has been read, so a second page, if there is one, is on screen.
        pc.SnapAt(Seconds(1.5));
        const std::string text = NumberedLines(c.lines);
        VirtualTime returned = 0;
        pc.Run([&] {
            ShowTextPages(text.data());
            returned = pc.machine().Now();
        });
        EXPECT_GT(returned, Seconds(c.keys_used));
        EXPECT_LT(returned, Seconds(c.keys_used + 0.2)) << c.lines << " lines";
        if (c.second_page_lines > 0) {
            ASSERT_EQ(pc.snap_count(), 1u);
            const auto& screen = pc.snap(0).screen;
            // Rows 7..21 hold the 15 lines of a page: the second page of 16 lines has ink only in
            // row 7, the one of 30 lines in all 15 rows.
            for (int row = 7; row <= 21; ++row)
                EXPECT_EQ(CountInTextRow(screen, row, 2) > 0, row < 7 + c.second_page_lines) << c.lines << " lines, row " << row;
        }
    }
}

TEST(StatusStrip, ShowsMetersSongTitleAndOrderPosition) {
    ScreenPc pc;
    pc.Run([] {
        ModuleRecord module{};
        // Nine bytes: the eight letters and the terminating NUL.
        std::memcpy(module.title, "Moonwake", 9);
        module.orderCount = 12;
        module.playedOrder = 4;
        ChannelRecord channels[kChannelCount]{};
        // The expected meter colours for these channels are {32, 32, 64, 0} below.
        const std::uint8_t vu[4] = {0, 1, 64, 0};
        const std::uint8_t active[4] = {1, 1, 0, 0};
        for (int i = 0; i < 4; ++i) {
            channels[i].vuLevel = vu[i];
            channels[i].voiceActive = active[i];
        }
        ChannelArray = channels;
        CurrentModule = &module;
        ProgramSettings.currentSong = 3;
        DrawStatusStrip();
        // The strip starts at screen row 185.
        const std::uint8_t* strip = HostLinearToPtr(kFrameBufferAddress + 185 * 320);
        const std::uint8_t meter[4] = {32, 32, 64, 0};
        // The title ("Moonwake", x 101..148) is drawn over the meters.
        for (int i = 0; i < 4; ++i)
            for (int x = 95; x < 212; ++x)
                if (x < 101 || x >= 149) {
                    // Meter i is strip row 4 + 2i at x 95..211, with the title's columns 101..148
                    // skipped.
                    ASSERT_EQ(strip[(4 + 2 * i) * 320 + x], meter[i]) << "meter " << i << " x " << x;
                }
        // The song number: the glyph of "3" in colour 1 at (41, 4).
        const int glyph = FindGlyph('3');
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x)
                if (FontSheet[glyph * 48 + y * 6 + x]) {
                    EXPECT_EQ(strip[(4 + y) * 320 + 41 + x], 1);
                }
        // "5" at 249 and "12" at 293; the title from 101 on.
        auto ink_in = [&](int x0, int x1) {
            int n = 0;
            for (int y = 4; y < 12; ++y)
                for (int x = x0; x < x1; ++x) n += strip[y * 320 + x] == 1;
            return n;
        };
        // playedOrder 4 is shown as "5", a single 6-pixel glyph at 249, so columns 255..260 stay
        // empty; orderCount 12 takes two glyphs from 293.
        EXPECT_GT(ink_in(249, 255), 0);
        EXPECT_EQ(ink_in(255, 261), 0);
        EXPECT_GT(ink_in(293, 305), 0);
        // "Moonwake" is eight glyphs of 6 pixels from x 101.
        EXPECT_GT(ink_in(101, 101 + 8 * 6), 60);
        // No module: the picture alone.
        CurrentModule = nullptr;
        DrawStatusStrip();
        // Without a module the strip is the StripImage picture alone.
        EXPECT_EQ(std::memcmp(strip, StripImage, kStripSize), 0);
        // channels lives on this lambda's stack, so the global must not keep pointing at it after
        // the lambda returns.
        ChannelArray = nullptr;
    });
}

}  // namespace

namespace {

using namespace presentation_test;

TEST(LogoSlide, WithoutRoomForItsBufferTheLogoSimplyAppears) {
    ScreenPc pc;
    const Pictures& p = PaintedPictures();
    pc.Run([&] {
        // Takes all remaining high memory, so the slide cannot get its buffer.
        HostAllocHigh(HostHighAvail());
        std::memcpy(HostLinearToPtr(kFrameBufferAddress), Background, kBackgroundSize);
        const VirtualTime start = pc.machine().Now();
        SlideInLogo();
        // Returning in under 0.05 s shows the logo was placed at once, with no animation.
        EXPECT_LT(pc.machine().Now() - start, Seconds(0.05));
        const std::uint8_t* top = HostLinearToPtr(kFrameBufferAddress);
        for (int i = 0; i < 12800; ++i) ASSERT_EQ(top[i], p.logo[i] ? p.logo[i] : p.background[i]) << i;
    });
}

TEST(LogoSlide, ABlockTakenByTheInterruptMeanwhileKeepsTheHighPoolWhole) {
    // A song loaded in the sound interrupt during the slide takes high
    // memory above the slide's buffer; giving the buffer back then must not
    // lower the pool under the song.
    ScreenPc pc;
    std::uint8_t* song = nullptr;
    std::uint32_t before = 0;
    // At 0.3 s, during the slide, the interrupt takes 50000 bytes of high memory above the slide's
    // buffer.
    pc.InterruptAt(Seconds(0.3), [&] { song = HostAllocHigh(50000); });
    pc.Run([&] {
        before = HostHighAvail();
        SlideInLogo();
        ASSERT_NE(song, nullptr);
        // The 12800-byte buffer (40 rows of 320) still counts as taken, so the pool does not drop
        // below the song.
        EXPECT_EQ(HostHighAvail(), before - 12800 - 50000) << "the slide's buffer stays taken";
        // A fresh block must come from above the song's 50000 bytes.
        std::uint8_t* next = HostAllocHigh(16);
        EXPECT_GE(next, song + 50000) << "a new block never overlaps the song";
    });
}

}  // namespace
