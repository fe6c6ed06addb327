/*
 * Builds small S3M test modules and runs the music library on a fresh emulated PC whose data
 * directory holds one of them as SONG.S3M. MusicPc writes the file in its constructor. Run takes
 * the transfer buffer and the channel array from the pools before the body, so loading, ticking
 * and any look at ChannelArray belong inside it. PlaySong chains the whole path: write, run, load,
 * tick, check.
 */
#include "tests/music/music_fixture.h"

#include <gtest/gtest.h>

#include "frame/file_access.h"
#include "frame/host.h"
#include "music/sequencer.h"

namespace music_test {

namespace {

// Only a machine with cards starts from the test machine's defaults; in both cases the data
// directory is the temp dir.
pc::MachineConfig ConfigFor(const testing_support::TempDir& dir, bool with_cards) {
    pc::MachineConfig c = with_cards ? testing_support::TestPc::Defaults() : pc::MachineConfig{};
    c.data_dir = dir.path;
    return c;
}

}  // namespace

s3m::Instrument Sample(std::uint32_t length, std::uint8_t volume, std::uint32_t c2_speed) {
    s3m::Instrument ins;
    ins.name = "sample";
    ins.data.assign(length, 128);
    ins.loop = length > 0;
    ins.loop_end = length;
    ins.volume = volume;
    ins.c2_speed = c2_speed;
    return ins;
}

s3m::Module Song(std::vector<std::string_view> pattern_texts, int channels) {
    s3m::Module m;
    m.title = "test";
    m.channel_settings = s3m::Module::DefaultChannels(channels);
    m.instruments.push_back(Sample());
    for (std::size_t p = 0; p < pattern_texts.size(); ++p) {
        m.patterns.emplace_back();
        m.patterns.back().Text(0, pattern_texts[p]);
        m.orders.push_back(static_cast<std::uint8_t>(p));
    }
    return m;
}

// dir is declared before pc, so it is built first and ConfigFor reads a path that already exists.
MusicPc::MusicPc(const std::vector<std::uint8_t>& bytes, bool with_cards) : pc(ConfigFor(dir, with_cards)) {
    dir.Write(kSongName, std::string(bytes.begin(), bytes.end()));
}

void MusicPc::Run(const std::function<void()>& body) {
    const auto result = pc.Run([&] {
        TransferBuffer = HostAllocLow(kTransferBufferSize);
        ChannelArray = reinterpret_cast<ChannelRecord*>(HostAllocHigh(sizeof(ChannelRecord) * kChannelCount));
        body();
    });
    EXPECT_EQ(result.end, runner::RunEnd::kReturned) << result.halt_reason;
}

void LoadAndStart(ModuleRecord& module) {
    // Zeroing the record keeps nothing from an earlier load; a failed ASSERT returns from here
    // before the reset runs.
    module = ModuleRecord{};
    ASSERT_TRUE(MusLoadModule(kSongName, &module, LoadToCard));
    SeqResetPlayback(&module);
}

void Tick(ModuleRecord& module) {
    // Clearing the flags before SeqTick leaves only this tick's marks for the test to read.
    for (int c = 0; c < kChannelCount; ++c) ChannelArray[c].updateFlags = 0;
    SeqTick(&module);
    SeqEndOfSongTest();
}

void Ticks(ModuleRecord& module, int count) {
    for (int i = 0; i < count; ++i) Tick(module);
}

// The first row is read on tick speed + 1, so at speed 6 row 0 needs 7 ticks and row 1 needs 13.
void TickToRow(ModuleRecord& module, int row) { Ticks(module, module.speed * (row + 1) + 1); }

void PlaySong(const s3m::Module& song, int ticks, const std::function<void(ModuleRecord&)>& check) {
    MusicPc pc(s3m::Write(song));
    pc.Run([&] {
        ModuleRecord module{};
        LoadAndStart(module);
        Ticks(module, ticks);
        check(module);
    });
}

}  // namespace music_test
