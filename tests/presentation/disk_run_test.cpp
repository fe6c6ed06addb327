// The whole disk through the headless runner: a key script, shots, the
// screens at chosen moments and the final text screen on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/runner/options.h"
#include "app/runner/session.h"
#include "tests/presentation/screen_fixture.h"
#include "tests/test_machine.h"
#include "tools/s3m/s3m_writer.h"

namespace {

using namespace presentation_test;

struct DiskRun {
    std::unique_ptr<runner::Session> session;
    std::vector<std::unique_ptr<pc::Timer>> timers;
    std::vector<Snapshot> snaps;
    std::string printed;
    runner::RunResult result;
};

// Runs the disk with runner options (as on the command line) and keeps
// the screen at each time of `snap_times`.
void RunDisk(DiskRun& run, const std::vector<std::string>& args, const std::vector<double>& snap_times) {
    std::string error;
    auto options = runner::ParseRunnerOptions(args, error);
    ASSERT_TRUE(options) << error;
    run.session = std::make_unique<runner::Session>(*options);
    ASSERT_TRUE(run.session->Prepare(TAVREN_DATA_DIR, error)) << error;
    pc::Machine& m = run.session->Machine();
    for (double t : snap_times) {
        auto timer = std::make_unique<pc::Timer>(m.scheduler, [&run, &m](VirtualTime now) {
            Snapshot s;
            s.at = now;
            s.screen.assign(m.memory.At(0xA0000), m.memory.At(0xA0000) + 64000);
            s.dac = m.vga.Dac();
            run.snaps.push_back(std::move(s));
        });
        timer->Arm(Seconds(t));
        run.timers.push_back(std::move(timer));
    }
    testing::internal::CaptureStdout();
    run.session->Run();
    run.printed = testing::internal::GetCapturedStdout();
    run.result = run.session->Result();
}

// The digit drawn in colour 1 at the strip's song-number place.
bool StripShowsSong(const std::vector<std::uint8_t>& screen, const std::vector<std::uint8_t>& font, char digit) {
    const int glyph = digit - '0' + 52;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool ink = font[glyph * 48 + y * 6 + x] != 0;
            if (ink != (screen[(185 + 4 + y) * 320 + 41 + x] == 1)) return false;
        }
    return true;
}

TEST(DiskRun, FromIntroductionThroughMenuAndSongSwitchToFarewell) {
    const std::filesystem::path shot = std::filesystem::temp_directory_path() / "tavren-disk-run-menu.png";
    DiskRun run;
    RunDisk(run,
            {"--headless",
             "--keys=3:SPACE,8:UP,8.5:DOWN,9:DOWN,9.3:DOWN,9.6:DOWN,10:SPACE,13.5:ENTER,14.5:ESC,15.5:ESC,19:ENTER",
             "--shot=7.5:" + shot.string(), "--until=40"},
            {2.5, 7.5, 8.3, 9.9, 13.0, 14.0, 15.0});
    EXPECT_EQ(run.result.end, runner::RunEnd::kProgramExit);
    ASSERT_EQ(run.snaps.size(), 7u);
    const Pictures& p = PaintedPictures();
    // The introduction: the typed title over the black upper colours.
    EXPECT_GT(CountInTextRow(run.snaps[0].screen, 6, 58), 40);
    EXPECT_EQ(run.snaps[0].dac[3 * 200], 0);
    // The menu with entry 0 selected, the strip showing song 1.
    EXPECT_GT(CountInTextRow(run.snaps[1].screen, 8, 5), 40);
    EXPECT_TRUE(StripShowsSong(run.snaps[1].screen, p.font, '1'));
    EXPECT_TRUE(std::filesystem::exists(shot));
    std::filesystem::remove(shot);
    // Up on entry 0 selects entry 7.
    EXPECT_GT(CountInTextRow(run.snaps[2].screen, 17, 5), 40);
    EXPECT_EQ(CountInTextRow(run.snaps[2].screen, 8, 5), 0);
    // Down back to 0, then three down: entry 3.
    EXPECT_GT(CountInTextRow(run.snaps[3].screen, 12, 5), 40);
    // SPACE on entry 3: song 3 plays and the strip says so.
    EXPECT_TRUE(StripShowsSong(run.snaps[4].screen, p.font, '3'));
    // ENTER: the notes to song 3; ESC: back to the menu with entry 3 still selected.
    EXPECT_GT(CountInTextRow(run.snaps[5].screen, 7, 2), 40);
    EXPECT_GT(CountInTextRow(run.snaps[6].screen, 12, 5), 40);
    // The farewell leaves the second screen, printed as text.
    EXPECT_NE(run.printed.find("NO CARRIER"), std::string::npos) << run.printed;
    EXPECT_NE(run.printed.find("Kestrel Quire"), std::string::npos);
    EXPECT_EQ(run.session->Machine().vga.CursorRow(), 18);
}

TEST(DiskRun, ASongThatWillNotLoadIsPassedOver) {
    testing_support::TempDir dir;
    const auto data = testing_support::CopyOfBuiltData(dir);
    {
        // Same size, no "SCRM": the data check passes, the loader refuses it.
        std::fstream song(data / "kq-moonw.s3m", std::ios::in | std::ios::out | std::ios::binary);
        song.seekp(0x2C);
        song.write("XXXX", 4);
    }
    DiskRun run;
    RunDisk(run, {"--headless", "--data=" + data.string(), "--keys=3:SPACE,8:DOWN,8.3:DOWN,8.6:DOWN,9:SPACE,13:ESC,17:ENTER",
                  "--until=40"},
            {12.5});
    ASSERT_EQ(run.snaps.size(), 1u);
    EXPECT_TRUE(StripShowsSong(run.snaps[0].screen, PaintedPictures().font, '4'));
    EXPECT_EQ(run.result.end, runner::RunEnd::kProgramExit);
}

// Every song of the disk made a short one (about 1.9 s: one note, a break
// after 16 rows), padded to the size the data check wants, so that songs
// end all through the introduction, the menu and the farewell.
TEST(DiskRun, SongsThatEndDuringTheIntroductionAndTheFarewellLeaveTheirScreensAlone) {
    testing_support::TempDir dir;
    const auto data = testing_support::CopyOfBuiltData(dir);
    s3m::Module song;
    song.title = "short";
    song.orders = {0};
    s3m::Instrument tone;
    tone.name = "tone";
    for (int k = 0; k < 400; ++k) tone.data.push_back(static_cast<std::uint8_t>(128 + (k % 32 < 16 ? 40 : -40)));
    tone.loop = true;
    tone.loop_end = 400;
    song.instruments = {tone};
    song.patterns.resize(1);
    song.patterns[0].Text(0, "C-5 01 40 ... | ... .. .. ... | ... .. .. ... | ... .. .. ...");
    song.patterns[0].Text(15, "... .. .. C00 | ... .. .. ... | ... .. .. ... | ... .. .. ...");
    const std::vector<std::uint8_t> bytes = s3m::Write(song);
    for (const char* name : {"kq-amber.s3m", "kq-colds.s3m", "kq-moonw.s3m", "kq-fever.s3m", "kq-redgr.s3m", "kq-salth.s3m"}) {
        std::vector<std::uint8_t> padded = bytes;
        padded.resize(std::filesystem::file_size(data / name), 0);
        dir.Write(std::string("data/") + name, std::string(padded.begin(), padded.end()));
    }
    // The introduction waits for its key until 9 s: four or five songs end meanwhile.
    std::vector<double> waiting;
    for (double t = 1.5; t < 9; t += 0.25) waiting.push_back(t);
    std::vector<double> times = waiting;
    for (double t = 13.5; t < 20; t += 0.5) times.push_back(t);  // the menu
    DiskRun run;
    RunDisk(run, {"--headless", "--data=" + data.string(), "--keys=9:SPACE,20:ESC,24:ENTER", "--until=40"}, times);
    EXPECT_EQ(run.result.end, runner::RunEnd::kProgramExit);
    ASSERT_EQ(run.snaps.size(), times.size());
    const Pictures& p = PaintedPictures();
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        const Snapshot& s = run.snaps[i];
        SCOPED_TRACE("at " + std::to_string(waiting[i]) + " s");
        ASSERT_TRUE(std::all_of(s.dac.begin() + 384, s.dac.end(), [](std::uint8_t v) { return v == 0; }))
            << "colours 128..255 stay black behind the introduction";
        // The strip's picture is in colours 240..255, its text in colour 1.
        ASSERT_TRUE(std::none_of(s.screen.begin() + 185 * 320, s.screen.end(), [](std::uint8_t v) { return v >= 240 || v == 1; }))
            << "no strip over the introduction's last line";
    }
    // The menu draws the strip, which shows the songs changing by themselves.
    std::set<char> songs_shown;
    for (std::size_t i = waiting.size(); i < times.size(); ++i) {
        const auto& menu = run.snaps[i].screen;
        EXPECT_TRUE(std::equal(menu.begin() + 185 * 320, menu.begin() + 185 * 320 + 320, p.strip.begin())) << "the strip's top row";
        for (char digit = '1'; digit <= '6'; ++digit)
            if (StripShowsSong(menu, p.font, digit)) songs_shown.insert(digit);
    }
    EXPECT_GE(songs_shown.size(), 2u);
    EXPECT_NE(run.printed.find("NO CARRIER"), std::string::npos) << run.printed;
}

}  // namespace
