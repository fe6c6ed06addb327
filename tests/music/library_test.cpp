// The ten calls: their failure rules and what they change. The drivers are
// set up by hand (flags and card type as a driver's init leaves them), so
// these tests do not depend on a card being emulated.
#include <gtest/gtest.h>

#include "frame/file_access.h"
#include "frame/host.h"
#include "music/sequencer.h"
#include "tests/music/music_fixture.h"

namespace {

using music_test::LoadAndStart;
using music_test::MusicPc;
using music_test::Song;

// Overwrites LibraryFlags as a whole, so any LibPlaying bit set before is cleared. For the GUS it
// gives a 1 MiB card with 32 bytes already in use. FreeCardMemory and the start test count on that
// baseline, for example (1 << 20) − 1000 once 1000 bytes are in use. For other cards the card
// memory globals are left as they were.
void AsIfInitialised(std::uint8_t card) {
    LibraryFlags = LibInitialised;
    CardType = card;
    if (card == CardGus) {
        CardMemorySize = 1 << 20;
        CardMemoryUsed = 32;
    }
}

// Does nothing. It serves only as a pointer to compare EndCallback with.
void Called(ModuleRecord*) {}

// With LibraryFlags at 0, each call that needs a driver returns false. MusInit with card types 0
// and 3 fails and leaves the flags at 0. Loading and setting the end callback still work, and the
// callback is stored even though no driver is up.
TEST(MusicLibrary, UninitialisedCallsFail) {
    MusicPc pc(s3m::Write(Song({""})));
    pc.Run([&] {
        ModuleRecord m{};
        EXPECT_FALSE(MusInit(0, 44100, 1024));
        EXPECT_FALSE(MusInit(3, 44100, 1024));
        EXPECT_EQ(LibraryFlags, 0);
        EXPECT_FALSE(MusShutdown());
        EXPECT_FALSE(MusStop());
        EXPECT_FALSE(MusSetVolume(10));
        EXPECT_FALSE(MusRefreshVolume());
        std::uint32_t free = 1;
        EXPECT_FALSE(MusFreeCardMemory(free));
        EXPECT_FALSE(MusFreeModule(&m, 1));
        // Loading needs no MusInit.
        EXPECT_TRUE(MusLoadModule(music_test::kSongName, &m, 0));
        EXPECT_FALSE(MusStart(&m, 0));
        MusSetEndCallback(Called);
        EXPECT_EQ(EndCallback, Called);
    });
}

// The volume comes in as a signed byte. So 200 becomes −56 and 128 becomes −128, and both clamp to
// 0, while 100 and 127 clamp to 64. Song(..., 4) gives four channels, so channel 3 is marked for a
// volume update and channel 4 is not.
TEST(MusicLibrary, SetVolumeClampsAsASignedByte) {
    const struct {
        std::uint8_t given;
        int expected;
    } cases[] = {{200, 0}, {100, 64}, {40, 40}, {64, 64}, {0, 0}, {128, 0}, {127, 64}};
    MusicPc pc(s3m::Write(Song({""}, 4)));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        AsIfInitialised(CardSb);
        for (const auto& c : cases) {
            // Clearing first makes sure the checks below see only this call's marking.
            for (int ch = 0; ch < kChannelCount; ++ch) ChannelArray[ch].updateFlags = 0;
            ASSERT_TRUE(MusSetVolume(static_cast<std::int8_t>(c.given)));
            EXPECT_EQ(m.globalVolume, c.expected) << int(c.given);
            EXPECT_EQ(ChannelArray[3].updateFlags, UpdVolume);
            EXPECT_EQ(ChannelArray[4].updateFlags, 0);
        }
        // With no current module the call fails even though the library is initialised.
        CurrentModule = nullptr;
        EXPECT_FALSE(MusSetVolume(10));
    });
}

// A song with zero channels still gets channel 0 marked, and channel 1 is left alone, so the
// marking always covers at least one channel.
TEST(MusicLibrary, MarkAllVolumesMarksChannelZeroEvenWithoutChannels) {
    MusicPc pc(s3m::Write(Song({""}, 0)));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        AsIfInitialised(CardSb);
        for (int ch = 0; ch < kChannelCount; ++ch) ChannelArray[ch].updateFlags = 0;
        ASSERT_TRUE(MusRefreshVolume());
        EXPECT_EQ(ChannelArray[0].updateFlags, UpdVolume);
        EXPECT_EQ(ChannelArray[1].updateFlags, 0);
    });
}

// Three refusals are checked: a record that never loaded, a null record, and one whose samples are
// not on the card and need more than the card has free. Each must leave the flags and the current
// module as the playing one set them.
TEST(MusicLibrary, StartRefusesWhatCannotPlayAndChangesNothing) {
    MusicPc pc(s3m::Write(Song({""})));
    pc.Run([&] {
        ModuleRecord playing{};
        LoadAndStart(playing);
        AsIfInitialised(CardGus);
        // Marks the library as playing by hand, so the later check can see that the flags were not
        // touched.
        LibraryFlags = LibInitialised | LibPlaying;
        ModuleRecord empty{};
        EXPECT_FALSE(MusStart(&empty, 0));  // a load that failed unnoticed
        EXPECT_FALSE(MusStart(nullptr, 0));
        ModuleRecord big = playing;  // samples not on the card, and more than the card holds
        big.samplesReady = 0;
        // Asking for CardMemorySize bytes while 32 are already in use means the need exceeds the
        // free space by 32.
        big.cardBytesNeeded = CardMemorySize;
        EXPECT_FALSE(MusStart(&big, 0));
        EXPECT_EQ(LibraryFlags, LibInitialised | LibPlaying);
        EXPECT_EQ(CurrentModule, &playing);
    });
}

// LoadAndStart sets CurrentModule, but AsIfInitialised leaves LibPlaying clear. So MusStop counts
// it as not playing, returns false and keeps the module.
TEST(MusicLibrary, StopWhenNothingPlaysFailsAndChangesNothing) {
    MusicPc pc(s3m::Write(Song({""})));
    pc.Run([&] {
        ModuleRecord m{};
        LoadAndStart(m);
        AsIfInitialised(CardSb);
        EXPECT_FALSE(MusStop());
        EXPECT_EQ(CurrentModule, &m);
        EXPECT_EQ(LibraryFlags, LibInitialised);
    });
}

// Release level 0 gives the sample bytes back to the card and clears samplesReady but keeps the
// image. Level 1 then frees the image, zeroes the record's sizes and counts, and returns the low
// pool to what it was before the load.
TEST(MusicLibrary, FreeModuleOnTheGus) {
    MusicPc pc(s3m::Write(Song({""})));
    pc.Run([&] {
        const std::uint32_t low_before = HostLowAvail();
        ModuleRecord m{};
        ASSERT_TRUE(MusLoadModule(music_test::kSongName, &m, 0));
        AsIfInitialised(CardGus);
        m.samplesReady = 1;
        // Acts as if the samples had been uploaded: the card's 32-byte baseline plus this module's
        // bytes.
        CardMemoryUsed = 32 + m.cardBytesNeeded;
        // Release 0: the card memory comes back, the image stays.
        ASSERT_TRUE(MusFreeModule(&m, 0));
        EXPECT_EQ(CardMemoryUsed, 32u);
        EXPECT_EQ(m.samplesReady, 0);
        EXPECT_NE(+m.image, nullptr);
        // Release 1: the image goes back to its pool, the record is cleared.
        ASSERT_TRUE(MusFreeModule(&m, 1));
        EXPECT_EQ(+m.image, nullptr);
        EXPECT_EQ(+m.imageSize, 0u);
        EXPECT_EQ(+m.orderCount, 0);
        EXPECT_EQ(HostLowAvail(), low_before);
        EXPECT_FALSE(MusFreeModule(nullptr, 1));
    });
}

// On the SB the free figure is the two host pools summed, and it is also stored as CardMemorySize.
// On the GUS it is size minus used, so (1 << 20) − 1000. Any other card type, here 7, fails.
TEST(MusicLibrary, FreeCardMemory) {
    MusicPc pc(s3m::Write(Song({""})));
    pc.Run([&] {
        std::uint32_t free = 0;
        AsIfInitialised(CardSb);
        ASSERT_TRUE(MusFreeCardMemory(free));
        EXPECT_EQ(free, HostLowAvail() + HostHighAvail());
        EXPECT_EQ(CardMemorySize, free);
        AsIfInitialised(CardGus);
        CardMemoryUsed = 1000;
        ASSERT_TRUE(MusFreeCardMemory(free));
        EXPECT_EQ(free, (1u << 20) - 1000);
        AsIfInitialised(7);
        EXPECT_FALSE(MusFreeCardMemory(free));
    });
}

// The calls that reach a driver, on the test machine's cards. Until a
// driver answers its card (the stand-in drivers find none) this skips.
TEST(MusicLibrary, OnEachCard) {
    // Counts the cards whose MusInit succeeds and leaves CardType set to that card. Only those run
    // the checks below.
    int cards_found = 0;
    for (const std::uint8_t card : {CardGus, CardSb}) {
        SCOPED_TRACE(card == CardGus ? "GUS" : "SB");
        s3m::Module song = Song({"C-5 01 .. ..."});
        // The top bit is set along with an amplitude of 20. On the SB, MusStart with 48 must keep
        // the top bit and replace the 20, giving 128 + 48.
        song.master_volume = 0x80 | 20;
        MusicPc pc(s3m::Write(song), true);
        const auto result = pc.pc.Run([&] {
            // The transfer buffer comes from the low pool before MusInit, and the driver set-up
            // runs after it.
            TransferBuffer = HostAllocLow(kTransferBufferSize);
            // Returning here skips the card without counting it, which is what lets the final skip
            // happen.
            if (!MusInit(card, 44100, 1024) || CardType != card) return;
            ++cards_found;
            // The high pool is measured after init, so the check after MusShutdown sees whether
            // the driver gave back everything it took.
            const std::uint32_t high_after_init = HostHighAvail();
            MusSetEndCallback(Called);
            ModuleRecord m{};
            ASSERT_TRUE(MusLoadModule(music_test::kSongName, &m, LoadToCard));
            ASSERT_TRUE(MusStart(&m, 48));
            EXPECT_EQ(LibraryFlags, LibInitialised | LibPlaying);
            EXPECT_EQ(CurrentModule, &m);
            if (card == CardSb) {
                EXPECT_EQ(m.masterVolume, 128 + 48);  // the amplification replaces the amplitude, stereo stays
            }
            ASSERT_TRUE(MusStop());
            EXPECT_EQ(LibraryFlags, LibInitialised);
            EXPECT_EQ(CurrentModule, nullptr);
            ASSERT_TRUE(MusStart(&m, 0));
            // Freeing the module that is playing stops it first, so CurrentModule is cleared as
            // well.
            ASSERT_TRUE(MusFreeModule(&m, 1));  // the current module: stopped first
            EXPECT_EQ(CurrentModule, nullptr);
            EXPECT_EQ(+m.image, nullptr);
            // MusInit again shuts down first and forgets the callback.
            EXPECT_TRUE(MusInit(card, 44100, 1024));
            EXPECT_NE(EndCallback, Called);
            EXPECT_EQ(CardType, card);
            ASSERT_TRUE(MusShutdown());
            EXPECT_EQ(CardType, CardNone);
            EXPECT_EQ(ChannelArray, nullptr);
            EXPECT_EQ(LibraryFlags, 0);
            EXPECT_GE(HostHighAvail(), high_after_init);  // nothing of the driver's memory leaked
        });
        // The whole run must return normally. If it halts, the halt reason is printed.
        EXPECT_EQ(result.end, runner::RunEnd::kReturned) << result.halt_reason;
    }
    // Skipping only after both cards were tried means a single working driver is enough to run the
    // checks.
    if (cards_found == 0) GTEST_SKIP() << "no driver answers its card yet";
}

}  // namespace
