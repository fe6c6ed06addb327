// Loading: the image, the header fields, the pools, card bytes, and files
// that are not S3M or are damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/host.h"
#include "music/sample_view.h"
#include "music/sequencer.h"
#include "tests/music/music_fixture.h"

namespace {

using music_test::MusicPc;
using music_test::Sample;
using music_test::Song;

// Images from the low pool must start below this linear address. The high-pool checks in
// PoolChoice use 0x100000 instead.
constexpr std::uint32_t kLowPoolEnd = 0xA0000;

// Writes v little-endian, so 0x1234 puts 0x34 at at and 0x12 at at + 1. The caller must make sure
// at + 1 is inside the vector.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The header takes 0x60 bytes, followed by one byte per order, two per instrument pointer and two
// per pattern pointer. With 3 orders, 1 instrument and p = 1 this gives 0x60 + 3 + 2 + 2 = 0x67.
std::size_t PatternPointerAt(const s3m::Module& m, int p) { return 0x60 + m.orders.size() + 2 * m.instruments.size() + 2 * p; }

// What a single load leaves behind. record keeps the loaded fields, image_linear is where the
// image sat, and pools_unchanged says whether both host pools were back to their sizes after the
// image was given back.
struct LoadOutcome {
    bool ok = false;
    ModuleRecord record{};
    bool pools_unchanged = false;
    std::uint32_t image_linear = 0;
};

// Each call uses its own machine. before runs ahead of the pool snapshot, so whatever it allocates
// or sets is part of the baseline. MusFreeModule fails without MusInit and leaves the record as
// loaded. The record can therefore still be read afterwards, and HostFree returns the image so the
// pool comparison holds.
LoadOutcome Load(const std::vector<std::uint8_t>& bytes, std::uint8_t flags = LoadToCard,
                 const std::function<void()>& before = {}) {
    LoadOutcome out;
    MusicPc pc(bytes);
    pc.Run([&] {
        if (before) before();
        const std::uint32_t low = HostLowAvail();
        const std::uint32_t high = HostHighAvail();
        out.ok = MusLoadModule(music_test::kSongName, &out.record, flags);
        // Stays 0 when the load left no image.
        out.image_linear = out.record.image ? HostPtrToLinear(out.record.image) : 0;
        if (out.ok) MusFreeModule(&out.record, 1);  // fails without MusInit: give the block back by hand
        if (out.ok && out.record.image) HostFree(out.record.image, out.record.imageSize);
        // Compared after freeing, so a successful load passes only if freeing restores both pools
        // exactly, and a failed load passes only if it took nothing.
        out.pools_unchanged = HostLowAvail() == low && HostHighAvail() == high;
    });
    return out;
}

// A title that fills all 28 characters with no terminating zero must still come back whole. 0x80 |
// 0x30 gives masterVolume 0xB0 with stereo 1. The 255 entry counts among the 3 orders, and the
// pushed sample joins Song's one to make 2 instruments.
TEST(MusicLoader, HeaderFields) {
    s3m::Module song = Song({"", ""});
    song.title = "0123456789012345678901234567";  // 28 characters, no zero in the file
    song.flags = 16;
    song.global_volume = 48;
    song.initial_speed = 3;
    song.initial_tempo = 150;
    song.master_volume = 0x80 | 0x30;
    song.orders = {1, 0, 255};
    song.instruments.push_back(Sample(1000));
    const auto out = Load(s3m::Write(song));
    ASSERT_TRUE(out.ok);
    const ModuleRecord& m = out.record;
    EXPECT_EQ(std::string(m.title), song.title);
    EXPECT_EQ(+m.format, 1);
    EXPECT_EQ(+m.orderCount, 3);
    EXPECT_EQ(+m.instrumentCount, 2);
    EXPECT_EQ(+m.patternCount, 2);
    EXPECT_EQ(+m.songFlags, 16);
    EXPECT_EQ(m.initialGlobalVolume, 48);
    EXPECT_EQ(m.initialSpeed, 3);
    EXPECT_EQ(m.initialTempo, 150);
    EXPECT_EQ(m.masterVolume, 0xB0);
    EXPECT_EQ(m.stereo, 1);
    EXPECT_EQ(m.channelCount, 4);
    EXPECT_EQ(m.samplesReady, 1);  // LoadToCard without a GUS: nothing to upload
    EXPECT_EQ(+m.imageSize, s3m::Write(song).size());
}

// Every channel setting of 15 or less is counted, wherever it sits. So {0, 255, 8} gives 2 and
// {15, 16, 128, 14} gives 2. With every setting at 255 the count is 0.
TEST(MusicLoader, ChannelCountCountsSettingsUpTo15) {
    struct Case {
        std::vector<std::uint8_t> first;
        int expected;
    };
    const Case cases[] = {{{0, 1, 2, 3, 4, 5, 6, 7}, 8}, {{0, 255, 8}, 2}, {{}, 0}, {{15, 16, 128, 14}, 2}};
    for (const Case& c : cases) {
        s3m::Module song = Song({""});
        // Filling with 255 first means only the listed settings can be counted.
        song.channel_settings.fill(255);
        for (std::size_t i = 0; i < c.first.size(); ++i) song.channel_settings[i] = c.first[i];
        const auto out = Load(s3m::Write(song));
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.record.channelCount, c.expected);
    }
}

// The expected values fit each non-empty sample taking its length plus 2, rounded up to a multiple
// of 32. So 1000 gives 1024, 1023 gives 1056, 31 gives 64, and 0 gives nothing. The summed case
// adds 1024 + 1056 + 0 + 64.
TEST(MusicLoader, CardBytes) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> lengths;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"1000 bytes take 1024", {1000}, 1024},
        {"1023 bytes take 1056", {1023}, 1056},
        {"1022 bytes take 1024", {1022}, 1024},
        {"0 bytes take nothing", {0}, 0},
        {"summed", {1000, 1023, 0, 31}, 1024 + 1056 + 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s3m::Module song = Song({""});
        song.instruments.clear();
        for (std::uint32_t len : c.lengths) song.instruments.push_back(Sample(len));
        const auto out = Load(s3m::Write(song));
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(+out.record.cardBytesNeeded, c.expected);
    }
}

// The first instrument is not a sample, so its length of 5000 adds nothing. The second claims a
// huge length, but only 100 bytes of it lie inside the image. Counted as 100, that gives 100 + 2
// rounded up to 128.
TEST(MusicLoader, CardBytesSkipNonSamplesAndClampToTheImage) {
    s3m::Module song = Song({""});
    song.instruments.clear();
    s3m::Instrument empty = Sample(0);
    empty.type = 0;
    empty.length_field = 5000;  // not a sample: its length counts for nothing
    song.instruments.push_back(empty);
    s3m::Instrument last = Sample(100);
    last.length_field = 0x7FFFFFFF;  // runs far past the end of the file
    song.instruments.push_back(last);
    auto bytes = s3m::Write(song);
    // Move the second sample's data to the very end so that 100 bytes remain.
    bytes.resize(bytes.size() + 16 - bytes.size() % 16);
    // Reads the second instrument's pointer, which follows the single order byte and the first
    // instrument's pointer, then multiplies by 16 to get its header's offset.
    const std::size_t header = 16u * (bytes[0x60 + 1 + 2] | (bytes[0x60 + 1 + 3] << 8));
    const std::size_t data_at = bytes.size();
    // Exactly 100 bytes of sample data now end the file.
    bytes.resize(data_at + 100, 128);
    // Points the instrument's data at the appended bytes, in 16-byte units.
    Put16(bytes, header + 0x0E, static_cast<std::uint16_t>(data_at / 16));
    const auto out = Load(bytes);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(+out.record.cardBytesNeeded, 128u);  // 100 bytes in the image
}

// LoadLowOnly puts the image below kLowPoolEnd, and so does giving both flags. LoadHighOnly puts
// it at or above 0x100000. With the low pool nearly full, flags 0 fall back to the high pool,
// while LoadLowOnly fails.
TEST(MusicLoader, PoolChoice) {
    const auto bytes = s3m::Write(Song({""}));
    const auto low = Load(bytes, LoadLowOnly);
    ASSERT_TRUE(low.ok);
    EXPECT_LT(low.image_linear, kLowPoolEnd);
    const auto both = Load(bytes, LoadLowOnly | LoadHighOnly);
    ASSERT_TRUE(both.ok);
    EXPECT_LT(both.image_linear, kLowPoolEnd);
    const auto high = Load(bytes, LoadHighOnly);
    ASSERT_TRUE(high.ok);
    EXPECT_GE(high.image_linear, 0x100000u);
    // A full low pool: the default falls back to the high pool, LoadLowOnly fails.
    const auto fill_low = [] { HostAllocLow(HostLowAvail() - 64); };
    const auto fallback = Load(bytes, 0, fill_low);
    ASSERT_TRUE(fallback.ok);
    EXPECT_GE(fallback.image_linear, 0x100000u);
    EXPECT_FALSE(Load(bytes, LoadLowOnly, fill_low).ok);
}

// Flags of 0 never mark samples ready. LoadToCard on the SB marks them ready with nothing to
// upload. On a GUS 1 byte short, nothing is uploaded, yet cardBytesNeeded and loadCardType are
// still filled in.
TEST(MusicLoader, SamplesReadyByCard) {
    const auto bytes = s3m::Write(Song({""}));
    EXPECT_EQ(Load(bytes, 0).record.samplesReady, 0);
    EXPECT_EQ(Load(bytes, LoadToCard, [] { CardType = CardSb; }).record.samplesReady, 1);
    // GUS one byte short of the samples: nothing is uploaded.
    const auto short_gus = Load(bytes, LoadToCard, [] {
        CardType = CardGus;
        CardMemoryUsed = 32;
        // With 32 bytes in use, 287 are free, one fewer than the 288 the sample needs.
        CardMemorySize = 32 + 288 - 1;  // the one 256-byte sample takes 288
    });
    ASSERT_TRUE(short_gus.ok);
    EXPECT_EQ(+short_gus.record.cardBytesNeeded, 288u);
    EXPECT_EQ(short_gus.record.samplesReady, 0);
    EXPECT_EQ(short_gus.record.loadCardType, CardGus);
}

// Files that must fail: imageSize 0, nothing left taken from the pools.
TEST(MusicLoader, FilesThatFailToLoad) {
    // Every damaged case below starts from this file, which loads.
    const auto good = s3m::Write(Song({"C-5 01 .. ..."}));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto not_scrm = good;
    // Changes the last of the four signature bytes, at 44 to 47.
    not_scrm[0x2F] = 'X';
    cases.push_back({"bytes 44..47 are not SCRM", not_scrm});
    // The file ends before the signature's last byte.
    cases.push_back({"too short to hold the signature", std::vector<std::uint8_t>(good.begin(), good.begin() + 47)});
    // The file ends before the order list, which starts at 0x60.
    cases.push_back({"header cut before the order list", std::vector<std::uint8_t>(good.begin(), good.begin() + 0x50)});
    auto huge_counts = good;
    // Sets the 16-bit instrument count to 0xFFFF, so its pointer list would run far past the file.
    Put16(huge_counts, 0x22, 0xFFFF);
    cases.push_back({"instrument count beyond the file", huge_counts});
    // Keeps the header, one order byte and one instrument and one pattern pointer. Per the case
    // name, the byte at 0x35 then makes the loader look for a default-pan table after them, which
    // the file does not have.
    auto pan_beyond = std::vector<std::uint8_t>(good.begin(), good.begin() + 0x60 + 1 + 2 + 2);
    pan_beyond[0x35] = 252;
    cases.push_back({"default-pan table beyond the file", pan_beyond});
    cases.push_back({"empty file", {}});
    // Each case must fail, leave no image or size in the record, and give back anything it took
    // from the pools.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = Load(c.bytes);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(+out.record.imageSize, 0u);
        EXPECT_EQ(+out.record.image, nullptr);
        EXPECT_TRUE(out.pools_unchanged);
    }
}

// imageSize starts at 77 so the test can see a failed open reset it to 0. A null record also
// fails.
TEST(MusicLoader, MissingFileFails) {
    MusicPc pc(s3m::Write(Song({""})));
    pc.Run([&] {
        ModuleRecord m{};
        m.imageSize = 77;
        EXPECT_FALSE(MusLoadModule("NONE.S3M", &m, 0));
        EXPECT_EQ(+m.imageSize, 0u);
        EXPECT_FALSE(MusLoadModule("SONG.S3M", nullptr, 0));
    });
}

// A loop end past the data is cut to the data's length. A loop whose end is before or at its
// start, or whose flag is clear, turns into no loop with start and end at 0. A length field past
// the image is bounded only by the image, so those exact values go unchecked.
TEST(MusicLoader, SampleView) {
    struct Case {
        const char* name;
        std::uint32_t data;
        std::optional<std::uint32_t> length_field;
        bool loop;
        std::uint32_t loop_start, loop_end;
        std::uint32_t length, view_start, view_end;
        bool view_loop;
    };
    const Case cases[] = {
        {"plain loop", 100, {}, true, 10, 90, 100, 10, 90, true},
        {"loop end past the length", 100, {}, true, 10, 500, 100, 10, 100, true},
        {"loop end before its start", 100, {}, true, 50, 40, 100, 0, 0, false},
        {"loop of nothing", 100, {}, true, 50, 50, 100, 0, 0, false},
        {"loop flag clear", 100, {}, false, 10, 90, 100, 0, 0, false},
        {"length past the image", 100, 1u << 30, true, 10, 1u << 29, 100, 10, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s3m::Module song = Song({""});
        song.instruments[0] = Sample(c.data);
        song.instruments[0].length_field = c.length_field;
        song.instruments[0].loop = c.loop;
        song.instruments[0].loop_start = c.loop_start;
        song.instruments[0].loop_end = c.loop_end;
        MusicPc pc(s3m::Write(song));
        pc.Run([&] {
            ModuleRecord m{};
            ASSERT_TRUE(MusLoadModule(music_test::kSongName, &m, 0));
            SampleView v;
            ASSERT_TRUE(SampleViewOf(&m, FindInstrument(&m, 1), v));
            // When the length field runs past the image, only the image size bounds the view.
            EXPECT_LE(v.length, c.length_field ? +m.imageSize : c.length);
            if (!c.length_field) {
                EXPECT_EQ(v.length, c.length);
            }
            EXPECT_EQ(v.loop, c.view_loop);
            EXPECT_EQ(v.loopStart, c.view_start);
            if (!c.length_field) {
                EXPECT_EQ(v.loopEnd, c.view_end);
            }
            EXPECT_LE(v.loopEnd, v.length);
            // The view's data must start inside the image and end at or before its last byte.
            EXPECT_LE(static_cast<std::size_t>(v.data - +m.image) + v.length, +m.imageSize);
            EXPECT_FALSE(SampleViewOf(&m, nullptr, v));
        });
    }
}

// Damaged patterns and instruments play what is valid and read nothing
// outside the image (the sanitizer build checks the reads).
TEST(MusicLoader, DamagedPartsPlayWhatIsValid) {
    // Pattern 1 gives channel 0 a different note on each of rows 0 to 2. Each damage therefore
    // shows up as whichever earlier note channel 0 still holds at row 2.
    const s3m::Module song = Song({"C-5 01 .. ...", "D-5 01 .. ...\nE-5 01 .. ...\nF-5 01 .. ..."});
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        int expected_note_row2_of_pattern1;  // note of channel 0 after row 2 of entry 1
    };
    const Case cases[] = {
        {"intact", [](std::vector<std::uint8_t>&) {}, 0x55},
        {"pattern 1 with parapointer 0 is empty", [&](std::vector<std::uint8_t>& b) { Put16(b, PatternPointerAt(song, 1), 0); }, 0x50},
        {"pattern 1 beyond the file is empty",
         [&](std::vector<std::uint8_t>& b) { Put16(b, PatternPointerAt(song, 1), 0xFFFF); }, 0x50},
                // Pattern 1 is the file's last 81 bytes; 65 fewer end it inside row 1.
        {"pattern 1 cut short by the end of the file", [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 65); }, 0x54},
        // The note still starts, without an instrument.
        {"instrument header beyond the file", [](std::vector<std::uint8_t>& b) { Put16(b, 0x60 + 2, 0xFFF0); }, 0x55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = s3m::Write(song);
        c.damage(bytes);
        MusicPc pc(bytes);
        pc.Run([&] {
            ModuleRecord m{};
            music_test::LoadAndStart(m);
            // Runs through pattern 0's 64 rows to row 2 of order entry 1.
            music_test::TickToRow(m, 64 + 2);
            EXPECT_EQ(+m.playedOrder, 1);
            EXPECT_EQ(m.playedRow, 2);
            EXPECT_EQ(ChannelArray[0].note, c.expected_note_row2_of_pattern1);
            // At six ticks a row, this is four passes of 64 rows, so the damaged pattern is read
            // again after the order list wraps.
            music_test::Ticks(m, 6 * 64 * 4);  // and on through the wraps
        });
    }
}

}  // namespace
