// tavren-play's renders and its answers to bad files and bad options.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <fstream>
#include <vector>

#include "tests/player/decoded_sound.h"
#include "tests/player/player_fixture.h"
#include "tests/test_machine.h"

namespace {

using player_test::PlayerCommand;
using player_test::Quoted;
using player_test::RunCommand;
using player_test::Decode;
using player_test::Decoded;

// The writer's bytes as a string, the form TempDir::Write takes.
std::string Bytes(const s3m::Module& m) {
    const auto b = s3m::Write(m);
    return std::string(b.begin(), b.end());
}

// Three seconds rendered with each card into WAV, FLAC and Ogg must decode to the same rate,
// channel count and sample count. Only the FLAC must match the WAV sample for sample.
TEST(PlayerRender, FlacAndOggHoldTheWavsLengthAndFlacItsSamples) {
    testing_support::TempDir dir;
    const auto song = dir.Write("song.s3m", Bytes(player_test::MeterSong("render", 1)));
    for (const char* card : {"sb", "gus"}) {
        SCOPED_TRACE(card);
        std::vector<Decoded> decoded;
        for (const char* ext : {"wav", "flac", "ogg"}) {
            const auto out = dir.path / (std::string("out-") + card + "." + ext);
            const auto run = RunCommand(PlayerCommand() + " --card " + card + " --until 3 --out " + Quoted(out) + " " + Quoted(song));
            ASSERT_EQ(run.status, 0) << run.output;
            decoded.push_back(Decode(out));
            ASSERT_TRUE(decoded.back().ok) << ext;
        }
        const Decoded& wav = decoded[0];
        // The sb render is mono and the gus render stereo.
        EXPECT_EQ(wav.channels, std::string(card) == "sb" ? 1 : 2);
        // More than two seconds of interleaved samples.
        EXPECT_GT(wav.samples.size(), static_cast<std::size_t>(2 * wav.rate * wav.channels));
        for (const Decoded& d : decoded) {
            EXPECT_EQ(d.rate, wav.rate);
            EXPECT_EQ(d.channels, wav.channels);
            EXPECT_EQ(d.samples.size(), wav.samples.size());
        }
        EXPECT_TRUE(decoded[1].samples == wav.samples) << "the FLAC decodes to other samples than the WAV";
    }
}

TEST(PlayerRender, BadFilesAreOneLineEachAndTheGoodOnesPlay) {
    testing_support::TempDir dir;
    const std::string good = Bytes(player_test::MeterSong("good", 1));
    const auto first = dir.Write("first.s3m", good);
    // 0x70 = 112 bytes, the count the truncated line reports.
    const auto truncated = dir.Write("truncated.s3m", good.substr(0, 0x70));
    const auto text = dir.Write("notes.s3m", "not a module at all, just some words and more words to pass the header\n");
    const auto second = dir.Write("second.s3m", good);
    std::filesystem::create_directory(dir.path / "folder.s3m");
    const auto out = dir.path / "out.wav";
    const std::string files = Quoted(first) + " " + Quoted(dir.path / "missing.s3m") + " " + Quoted(dir.path / "folder.s3m") + " " +
                              Quoted(truncated) + " " + Quoted(text) + " " + Quoted(second);
    const auto run = RunCommand(PlayerCommand() + " --card sb --out " + Quoted(out) + " " + files);
    // Bad files in the list do not fail the run while the good ones play.
    EXPECT_EQ(run.status, 0) << run.output;
    const struct {
        const char* name;
        const char* line;
    } expected[] = {
        {"first.s3m", ": \"good\", 4 channels\n"},
        {"missing.s3m", ": cannot play: no such file\n"},
        {"folder.s3m", ": cannot play: a directory, not an S3M module\n"},
        {"truncated.s3m", ": \"good\", 4 channels (truncated: 112 of "},
        {"notes.s3m", ": cannot play: not an S3M module (no SCRM signature)\n"},
        {"second.s3m", ": \"good\", 4 channels\n"},
    };
    for (const auto& e : expected) {
        const std::string line = (dir.path / e.name).string() + e.line;
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    }
    // The good files played, and the truncated one as far as it goes
    // (its one pattern lies past the end: 64 empty rows).
    SF_INFO info{};
    // The file is opened only to read the header's frame count and rate.
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    // Two full songs of 7.68 s each, plus the truncated one's 64 empty rows, another 7.68 s.
    EXPECT_NEAR(static_cast<double>(info.frames) / info.samplerate, 3 * 7.68, 0.5);

    // When no file in the list can play, the exit status is 1.
    const auto none = RunCommand(PlayerCommand() + " --headless " + Quoted(dir.path / "missing.s3m") + " " + Quoted(text));
    EXPECT_EQ(none.status, 1) << none.output;
}

TEST(PlayerRender, ExitStatusTwoForBadUsage) {
    // The argument lists are: an unknown card, an unknown extension, both --out and --wav, a
    // non-numeric seed or time, no arguments, and --info without files.
    for (const char* args : {"--card pas a.s3m", "--out a.mp3 a.s3m", "--out a.wav --wav b.wav a.s3m", "--seed x a.s3m", "", "--info",
                             "--until soon a.s3m"}) {
        SCOPED_TRACE(args);
        const auto run = RunCommand(PlayerCommand() + " " + args);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("tavren-play: "), std::string::npos) << run.output;
        // The only newline is the last character, so the message is exactly one line.
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line: " << run.output;
    }
}

TEST(PlayerRender, NoSoundDeviceIsOneLineThatNamesTheRender) {
    testing_support::TempDir dir;
    const auto song = dir.Write("song.s3m", Bytes(player_test::MeterSong("live", 1)));
    // An unknown SDL audio driver leaves the live player without a device, and stdin comes from
    // /dev/null.
    const auto run = RunCommand("SDL_AUDIODRIVER=no-such-driver " + PlayerCommand() + " " + Quoted(song) + " < /dev/null");
    EXPECT_EQ(run.status, 1) << run.output;
    // rfind at position 0 checks that the output starts with this text.
    EXPECT_EQ(run.output.rfind("tavren-play: no sound device (", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("--out FILE.wav"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
}

TEST(PlayerRender, InfoDescribesModulesAndNamesWhatIsNotOne) {
    testing_support::TempDir dir;
    // The title and the second instrument's name hold bytes above 0x7F and a control byte. The
    // expected lines show the characters --info must print for them.
    s3m::Module song = player_test::MeterSong("Caf\x82 \x01", 2);
    song.instruments[1].name = "se\xa4or";
    const auto file = dir.Write("song.s3m", Bytes(song));
    const auto other = dir.Write("other.txt", "hello");
    const auto run = RunCommand(PlayerCommand() + " --info " + Quoted(file) + " " + Quoted(other));
    EXPECT_EQ(run.status, 0) << run.output;
    // For the length 0:15.360, two 64-row patterns at speed 6 are 768 ticks, so at tempo 125 a
    // tick lasts 0.02 s.
    for (const char* part : {"title        \"Café ☺\"", "channels     4", "orders       2", "patterns     2", "instruments  2",
                             "01  held", "128 bytes, loops", "02  señor", "length       0:15.360 to the first end of song",
                             "other.txt: too short for an S3M module"}) {
        EXPECT_NE(run.output.find(part), std::string::npos) << part << "\n" << run.output;
    }
    // --info given only a non-module exits with status 1.
    EXPECT_EQ(RunCommand(PlayerCommand() + " --info " + Quoted(other)).status, 1);
}

TEST(PlayerRender, ShuffleWithASeedRepeatsItsOrderAndLoopGoesRound) {
    testing_support::TempDir dir;
    s3m::Module short_song = player_test::MeterSong("", 1);
    // Speed 1 makes each 64-row song 64 ticks, 1.28 s.
    short_song.initial_speed = 1;
    std::string files;
    for (int i = 0; i < 6; ++i) {
        short_song.title = "song " + std::to_string(i);
        files += " " + Quoted(dir.Write("s" + std::to_string(i) + ".s3m", Bytes(short_song)));
    }
    // Gathers, in output order, the digit after each "song " title the player prints.
    const auto titles = [](const std::string& output) {
        std::string order;
        for (std::size_t at = 0; (at = output.find("\"song ", at)) != std::string::npos; ++at) order += output[at + 6];
        return order;
    };
    // With the same seed, --seed alone and --shuffle --seed must give the same order, and that
    // order must not be the file order.
    const auto a = RunCommand(PlayerCommand() + " --headless --seed 7" + files);
    const auto b = RunCommand(PlayerCommand() + " --headless --shuffle --seed 7" + files);
    EXPECT_EQ(titles(a.output), titles(b.output));
    EXPECT_EQ(titles(a.output).size(), 6u);
    EXPECT_NE(titles(a.output), "012345");
    // Each song lasts 1.28 s: 8 s go twice round the list and a little more.
    const auto looped = RunCommand(PlayerCommand() + " --headless --loop --until 8" + files);
    EXPECT_EQ(looped.status, 0);
    // 8 s of songs at 1.28 s each pass all six and start the first again, so the first seven
    // titles end on 0.
    EXPECT_EQ(titles(looped.output).substr(0, 7), "0123450");
}

}  // namespace
