// The mixer driven by the real sequencer through MixFillBuffer, on the SB
// driver: where ticks fall inside a buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devices/mixer.h"
#include "devices/sb_state.h"
#include "frame/file_access.h"
#include "frame/host.h"
#include "music/music.h"
#include "tests/test_machine.h"
#include "tools/s3m/s3m_writer.h"

namespace {

using testing_support::TempDir;
using testing_support::TestPc;

// A square-ish sample loud enough to tell from silence.
s3m::Instrument Loud() {
    s3m::Instrument i;
    i.name = "loud";
    for (int k = 0; k < 256; ++k) i.data.push_back(k % 32 < 16 ? 250 : 6);
    i.loop = true;
    i.loop_start = 0;
    i.loop_end = 256;
    return i;
}

// Speed 1: the first tick reads nothing, the second reads row 0.
s3m::Module SpeedOneSong(std::string_view row0) {
    s3m::Module m;
    m.title = "tick test";
    m.initial_speed = 1;
    m.initial_tempo = 125;
    m.orders = {0};
    m.instruments = {Loud()};
    m.patterns.resize(1);
    m.patterns[0].Text(0, row0);
    return m;
}

// Loads the song and starts it on the SB at 44,100 Hz requested (43,478 Hz)
// with 1,024-byte buffers; then `body`, with no time passing, so no
// interrupt interferes.
void PlayOnSb(const s3m::Module& song, const std::function<void(ModuleRecord&)>& body) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = s3m::Write(song);
    dir.Write("SONG.S3M", std::string(bytes.begin(), bytes.end()));
    pc::MachineConfig config = TestPc::Defaults();
    config.data_dir = dir.path;
    TestPc pc(config);
    pc.Run([&] {
        TransferBuffer = HostAllocLow(kTransferBufferSize);
        static ModuleRecord module;
        module = ModuleRecord{};
        ASSERT_TRUE(MusLoadModule("SONG.S3M", &module, LoadToCard));
        ASSERT_TRUE(MusInit(2, 44100, 1024));
        ASSERT_TRUE(MusStart(&module, 48));
        ASSERT_EQ(SbMixingRate, 43478);
        ASSERT_EQ(MixTickLength, 869u);
        body(module);
        MusShutdown();
    });
}

std::vector<std::uint8_t> Fill(ModuleRecord& module) {
    MixFillBuffer(&module, SbPlayBufferA);
    return std::vector<std::uint8_t>(SbPlayBufferA, SbPlayBufferA + SbPlayBufferLength);
}

TEST(SbPlayback, TickInsideABufferSplitsTheRender) {
    PlayOnSb(SpeedOneSong("C-5 01 64 ..."), [](ModuleRecord& module) {
        const auto out = Fill(module);
        // Samples before the second tick: old state (silence); from it on: the note.
        for (std::size_t k = 0; k < 869; ++k) ASSERT_EQ(out[k], 128) << k;
        int loud = 0;
        for (std::size_t k = 869; k < out.size(); ++k) loud += out[k] != 128;
        EXPECT_GT(loud, 140);
        EXPECT_EQ(MixTickCountdown, 869u - (1024 - 869));
        EXPECT_EQ(ChannelArray[0].voiceActive, 1);
    });
}

TEST(SbPlayback, TempoChangeSetsTheTickLengthOnItsOwnTick) {
    // T40: tempo 64, 43,478 * 10 / 64 / 4 = 1,698 samples per tick.
    PlayOnSb(SpeedOneSong("C-5 01 64 T40"), [](ModuleRecord& module) {
        Fill(module);
        EXPECT_EQ(module.tempo, 64);
        EXPECT_EQ(MixTickLength, 1698u);
        EXPECT_EQ(MixTickCountdown, 1698u - (1024 - 869));
    });
}

TEST(SbPlayback, StopSilencesBothBuffersAndEveryVoice) {
    PlayOnSb(SpeedOneSong("C-5 01 64 ..."), [](ModuleRecord& module) {
        Fill(module);
        ASSERT_TRUE(MusStop());
        for (std::uint32_t k = 0; k < SbPlayBufferLength; ++k) {
            ASSERT_EQ(SbPlayBufferA[k], 128);
            ASSERT_EQ(SbPlayBufferB[k], 128);
        }
        for (const MixVoice& v : MixVoices) EXPECT_EQ(v.sounding, 0);
    });
}

}  // namespace
