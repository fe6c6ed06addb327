// The song switch against the sound interrupt: one switch at a time, the
// foreground's text cursor, files and palette uploads left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/file_access.h"
#include "frame/host.h"
#include "frame/program_settings.h"
#include "presentation/display.h"
#include "presentation/farewell.h"
#include "presentation/intro.h"
#include "presentation/font.h"
#include "presentation/menu.h"
#include "presentation/packed_data.h"
#include "tests/presentation/screen_fixture.h"

namespace {

using namespace presentation_test;

// About 129 retraces: 16 dimming steps of four strips, one strip, 16
// brightening steps.
constexpr VirtualTime kSwitchTime = Seconds(129 / 70.086);

TEST(SongSwitch, AnEndOfSongDuringASwitchIsLetPass) {
    ScreenPc pc;
    VirtualTime nested_took = -1;
    bool nested_saw_switch = false;
    pc.InterruptAt(Seconds(0.5), [&] {
        nested_saw_switch = SongSwitchInProgress();
        const VirtualTime start = pc.machine().Now();
        OnSongEnd(nullptr);
        nested_took = pc.machine().Now() - start;
    });
    VirtualTime took = 0;
    pc.Run([&] {
        MenuOnScreen = true;
        const VirtualTime start = pc.machine().Now();
        SwitchSong(3);
        took = pc.machine().Now() - start;
        EXPECT_FALSE(SongSwitchInProgress());
    });
    EXPECT_TRUE(nested_saw_switch);
    EXPECT_EQ(nested_took, 0) << "the nested callback returned at once";
    EXPECT_NEAR(static_cast<double>(took), static_cast<double>(kSwitchTime), 5e7);
    // The library here loads no song: the chosen one stays current.
    EXPECT_EQ(ProgramSettings.currentSong, 3);
}

TEST(SongSwitch, TheCallbackSwitchesToTheNextSongAndKeepsTheForegroundsTextCursor) {
    ScreenPc pc;
    VirtualTime took = 0;
    pc.InterruptAt(Seconds(0.2), [&] {
        const VirtualTime start = pc.machine().Now();
        OnSongEnd(nullptr);
        took = pc.machine().Now() - start;
    });
    pc.Run([&] {
        MenuOnScreen = true;
        ProgramSettings.currentSong = 6;
        TextState = {};
        TextState.textColumn = 17;
        TextState.textRow = 9;
        TextState.inkColour = 58;
        TextState.shadowColour = 63;
        TextState.textColour = 58;
        TextState.pixelOffset = 3;
        TextState.letterDelay = 1;
        CharString[0] = 'x';
        const SavedTextState before = SaveTextState();
        while (pc.machine().Now() < Seconds(3)) WaitRetrace();
        EXPECT_EQ(std::memcmp(&TextState, &before.text, sizeof TextState), 0);
        EXPECT_EQ(CharString[0], 'x');
    });
    EXPECT_NEAR(static_cast<double>(took), static_cast<double>(kSwitchTime), 5e7);
    EXPECT_EQ(ProgramSettings.currentSong, 1) << "after song 6 comes song 1";
}

// A song that ends while the introduction or the farewell owns the screen
// is changed all the same, but the screen and the colours go on exactly as
// without it: no dimming, no strip over the introduction's last line, no
// upper fade-in started again from black.
TEST(SongSwitch, AnEndOfSongDuringTheIntroductionOrTheFarewellLeavesTheScreenAlone) {
    struct Case {
        const char* stretch;
        bool farewell;
        double end_at;  // the key comes at 3 s
    };
    const Case cases[] = {
        {"the introduction's key wait", false, 2.5},
        {"the introduction's text fading out", false, 4.0},
        {"the introduction's upper colours fading in", false, 5.8},
        {"the farewell's picture fading out", true, 0.5},
        {"the farewell's first screen fading in", true, 1.5},
        {"the farewell's second screen fading in", true, 5.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stretch);
        std::vector<Snapshot> runs[2];
        std::uint8_t song_after[2] = {};
        for (int with_end = 0; with_end < 2; ++with_end) {
            ScreenPc pc;
            pc.KeyAt(Seconds(3.0), 0x1E, 'a');
            if (with_end) pc.InterruptAt(Seconds(c.end_at), [] { OnSongEnd(nullptr); });
            for (double t = 0.05; t < 7.5; t += 0.05) pc.SnapAt(Seconds(t));
            pc.Run([&] {
                ProgramSettings.currentSong = 2;
                c.farewell ? ShowFarewell() : PlayIntro();
                song_after[with_end] = ProgramSettings.currentSong;
            });
            for (std::size_t i = 0; i < pc.snap_count(); ++i) runs[with_end].push_back(pc.snap(i));
        }
        EXPECT_EQ(song_after[0], 2);
        EXPECT_EQ(song_after[1], 3) << "the next song was chosen";
        // The first moment the two runs differ, if any.
        std::string differs;
        for (std::size_t i = 0; i < std::min(runs[0].size(), runs[1].size()) && differs.empty(); ++i) {
            const std::string at = " at " + std::to_string(static_cast<double>(runs[0][i].at) / 1e9) + " s";
            if (runs[0][i].dac != runs[1][i].dac) differs = "the colours" + at;
            if (runs[0][i].screen != runs[1][i].screen) differs = "the screen" + at;
        }
        EXPECT_EQ(differs, "");
        EXPECT_EQ(runs[0].size(), runs[1].size()) << "both runs take as long";
    }
}

TEST(SongSwitch, AFileOpenedInTheInterruptLeavesThePackedDataReadIntact) {
    ScreenPc pc;
    // The interrupt reads the head of a song file through the same file
    // layer, at several points of the unpacking.
    char signature[4] = {};
    bool loading = false;
    int during_load = 0;
    // The unpacking takes about a quarter of a millisecond of machine time.
    for (double t : {0.00003, 0.00006, 0.0001, 0.00015, 0.0002}) {
        pc.InterruptAt(Seconds(t), [&] {
            during_load += loading;
            std::uint32_t got = 0;
            ASSERT_TRUE(FileOpen("kq-colds.s3m"));
            std::uint8_t head[0x30];
            EXPECT_TRUE(FileRead(head, sizeof head, got));
            std::memcpy(signature, head + 0x2C, 4);
            EXPECT_TRUE(FileClose());
        });
    }
    const Pictures& p = PaintedPictures();
    pc.Run([&] {
        loading = true;
        LoadPackedData();
        loading = false;
        EXPECT_EQ(std::memcmp(Palette, p.palette.data(), kPaletteSize), 0);
        EXPECT_EQ(std::memcmp(Background, p.background.data(), kBackgroundSize), 0);
        EXPECT_EQ(std::memcmp(Logo, p.logo.data(), kLogoSize), 0);
        EXPECT_EQ(std::memcmp(FontSheet, p.font.data(), kFontSheetSize), 0);
        EXPECT_EQ(std::memcmp(StripImage, p.strip.data(), kStripSize), 0);
    }, /*unpack=*/false);
    EXPECT_EQ(std::string(signature, 4), "SCRM");
    EXPECT_GE(during_load, 3);
}

TEST(SongSwitch, APaletteUploadIsNotSplitByTheInterruptsUpload) {
    ScreenPc pc;
    static std::uint8_t upper[384];
    std::memset(upper, 50, sizeof upper);
    // 768 DAC writes take about 0.8 ms; the interrupt comes in the middle.
    pc.InterruptAt(Seconds(0.0003), [] { SetUpperPaletteLevel(0, upper); });
    static std::uint8_t all[768];
    for (int i = 0; i < 768; ++i) all[i] = static_cast<std::uint8_t>(i % 64);
    pc.Run([&] {
        PaletteStart = 0;
        PaletteCount = 256;
        SetPaletteLevel(0, all);
        while (pc.machine().Now() < Seconds(0.01)) Pause();
    }, /*unpack=*/false);
    const auto& dac = pc.machine().vga.Dac();
    for (int i = 0; i < 384; ++i) ASSERT_EQ(dac[i], all[i]) << i;
    for (int i = 384; i < 768; ++i) ASSERT_EQ(dac[i], 50) << i;
}

}  // namespace
