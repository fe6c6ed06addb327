#pragma once
// Modules built with the team's S3M writer, loaded by the music library on
// a fresh emulated PC, and played tick by tick without a sound card.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "music/music.h"
#include "tests/test_machine.h"
#include "tools/s3m/s3m_writer.h"

namespace music_test {

inline constexpr const char* kSongName = "SONG.S3M";

// One instrument: a looped 8-bit sample of `length` bytes at volume 64.
s3m::Instrument Sample(std::uint32_t length = 256, std::uint8_t volume = 64, std::uint32_t c2_speed = 8363);
// A module with `channels` channels, the given patterns played in order
// 0, 1, ...; speed 6, tempo 125, one instrument.
s3m::Module Song(std::vector<std::string_view> pattern_texts, int channels = 4);

// A machine whose current directory holds the file SONG.S3M with `bytes`;
// without sound cards unless asked (then with the test machine's GUS and SB
// and their ULTRASND and BLASTER).
struct MusicPc {
    explicit MusicPc(const std::vector<std::uint8_t>& bytes, bool with_cards = false);
    // Runs `body` as the program would: the transfer buffer and the 32
    // channels taken from the pools first (as the frame and MusInit do).
    void Run(const std::function<void()>& body);
    testing_support::TempDir dir;
    testing_support::TestPc pc;
};

// Loads SONG.S3M (flags LoadToCard, no card) and resets playback.
// Fails the test when the load fails.
void LoadAndStart(ModuleRecord& module);

// One tick, as a driver runs it: the marks of the previous tick applied and
// cleared first, then SeqTick and the end-of-song test. The marks of this
// tick stay visible.
void Tick(ModuleRecord& module);
void Ticks(ModuleRecord& module, int count);
// Ticks up to and including the row tick that reads row `row` of the song
// (counting rows over patterns at constant speed from the start).
void TickToRow(ModuleRecord& module, int row);

// Plays `song` and calls `check` after the given number of ticks.
void PlaySong(const s3m::Module& song, int ticks, const std::function<void(ModuleRecord&)>& check);

}  // namespace music_test
