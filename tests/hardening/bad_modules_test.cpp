// Modules made to hurt a player: cut short anywhere, with counts, pointers,
// sample ranges, loops, offsets, speeds and tempos at and past their
// limits, and orders and loops that run in circles. Each loads and plays
// on both cards (or is refused) and then gives back all pool and card
// memory; the sequencer alone runs a minute of each without hanging.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fuzz/module_play.h"
#include "music/music.h"
#include "tests/test_machine.h"
#include "tools/s3m/s3m_writer.h"
#include "tools/s3mtrace/trace_run.h"

namespace {

using testing_support::TempDir;

// Sample bytes rise by 7 per step and wrap at 256 (0, 7, ..., 252, 3), so the samples vary; the
// loop bounds are stored as given, with no check against length.
s3m::Instrument Looped(std::uint32_t length, std::uint32_t loop_start, std::uint32_t loop_end) {
    s3m::Instrument i;
    i.name = "tone";
    for (std::uint32_t k = 0; k < length; ++k) i.data.push_back(static_cast<std::uint8_t>(k * 7));
    i.loop = true;
    i.loop_start = loop_start;
    i.loop_end = loop_end;
    return i;
}

// Two instruments, two patterns, four channels: a small file whose every
// part (header, orders, pointers, instruments, patterns, samples) is near.
s3m::Module Base() {
    s3m::Module m;
    m.title = "hardening";
    // Orders 0, 1, 0 pass through both patterns and back to the first.
    m.orders = {0, 1, 0};
    m.instruments = {Looped(300, 100, 300), Looped(200, 0, 0)};
    // Built with bounds 0 and 0, instrument 1 has its loop switched off so it plays once.
    m.instruments[1].loop = false;
    m.patterns.resize(2);
    // Each row holds four channel cells separated by bars, each a note, instrument, volume and
    // effect, with dots for an empty field.
    m.patterns[0].Text(0, "C-5 01 40 ... | E-5 02 .. ... | G-5 01 20 D04 | ... .. .. ...\n"
                          "... .. .. ... | ... .. .. ... | ... .. .. ... | C-4 02 64 O01");
    m.patterns[1].Text(0, "D-5 02 64 H44 | ^^^ .. .. ... | A-4 01 .. Q03 | C-6 01 .. J37");
    return m;
}

// Three separate runs of one file: on the GUS, on the SB, and through the sequencer alone.
struct Outcome {
    fuzz::ModulePlay gus, sb;
    s3mtrace::RunResult trace;
};

Outcome PlayEverywhere(const std::vector<std::uint8_t>& bytes, pc::VirtualTime card_time, double trace_seconds) {
    // The TempDir lives until the return, so the file stays on disk for all three runs.
    TempDir dir;
    const auto file = dir.Write("song.s3m", std::string(bytes.begin(), bytes.end()));
    Outcome o;
    o.gus = fuzz::PlayModuleOnCard(CardGus, file, card_time);
    o.sb = fuzz::PlayModuleOnCard(CardSb, file, card_time);
    s3mtrace::RunLimits limits;
    limits.max_seconds = trace_seconds;
    // With the song end not stopping the trace, even a song that ends must keep playing for all of
    // trace_seconds, which ExpectClean then checks.
    limits.stop_at_song_end = false;
    o.trace = s3mtrace::Run(file, limits, nullptr);
    return o;
}

void ExpectCleanOnCard(const fuzz::ModulePlay& r, const char* card) {
    SCOPED_TRACE(card);
    // Clean means the run ended cleanly (why tells otherwise), card memory is back to its level
    // right after init, and both pools have as much free as before loading.
    EXPECT_TRUE(r.clean_end) << r.why;
    EXPECT_EQ(r.card_used_after_free, r.card_used_at_init);
    EXPECT_EQ(r.low_free_after, r.low_free_before);
    EXPECT_EQ(r.high_free_after, r.high_free_before);
}

void ExpectClean(const Outcome& o, bool must_load, double trace_seconds) {
    ExpectCleanOnCard(o.gus, "GUS");
    ExpectCleanOnCard(o.sb, "SB");
    // A trace that hangs reports an error containing "halted"; any other error text, such as a
    // refusal, passes.
    EXPECT_EQ(o.trace.error.find("halted"), std::string::npos) << o.trace.error;
    // Only when must_load is set must all three runs start; otherwise a refusal counts as a pass.
    if (must_load) {
        EXPECT_TRUE(o.gus.started);
        EXPECT_TRUE(o.sb.started);
        EXPECT_TRUE(o.trace.loaded);
    }
    if (o.trace.loaded) {
        // Loaded traces must play the whole span less 0.1 s: for 60 seconds, played_s must reach
        // 59.9, so stopping early fails as a hang would.
        EXPECT_GE(o.trace.played_s, trace_seconds - 0.1);
    }
}

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    // Little-endian, like the file: v 0x1234 stores 0x34 at at and 0x12 after it; at + 1 must lie
    // inside b.
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

TEST(BadModules, CutAtAnyLengthLoadsCleanlyOrIsRefused) {
    const auto whole = s3m::Write(Base());
    ASSERT_GT(whole.size(), 600u);
    // Every length through the header, tables and patterns; then a stride
    // through the sample data. The cards get a stride of their own.
    for (std::size_t n = 0; n <= whole.size(); n += n < 2048 ? 1 : 61) {
        // Lengths step by 1 up to 2048, then by 61: 2046, 2047, 2048, 2109, 2170 and so on while n
        // stays within the file.
        SCOPED_TRACE(n);
        // The first n bytes; n of 0 gives an empty file.
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        TempDir dir;
        const auto file = dir.Write("cut.s3m", std::string(cut.begin(), cut.end()));
        s3mtrace::RunLimits limits;
        // Each length gets three virtual seconds of sequencing; a loaded file must play at least
        // 2.9 of them.
        limits.max_seconds = 3;
        limits.stop_at_song_end = false;
        const auto trace = s3mtrace::Run(file, limits, nullptr);
        EXPECT_EQ(trace.error.find("halted"), std::string::npos) << trace.error;
        if (trace.loaded) {
            EXPECT_GE(trace.played_s, 2.9);
        }
        // Cards play only lengths divisible by 37 (0, 37, 74, ...) and the whole file, for 100 ms
        // each.
        if (n % 37 == 0 || n == whole.size()) {
            const auto gus = fuzz::PlayModuleOnCard(CardGus, file, 100 * pc::kMillisecond);
            const auto sb = fuzz::PlayModuleOnCard(CardSb, file, 100 * pc::kMillisecond);
            ExpectCleanOnCard(gus, "GUS");
            ExpectCleanOnCard(sb, "SB");
            if (n == whole.size()) {
                // The uncut file must load everywhere, so a refusal seen at shorter lengths comes
                // from the cut.
                EXPECT_TRUE(trace.loaded && gus.started && sb.started);
            }
        }
    }
}

TEST(BadModules, ValuesAtAndPastTheirLimits) {
    struct Case {
        const char* name;
        std::function<void(s3m::Module&)> change;
    };
    // Each change edits a fresh Base; a comma expression sets two fields within one statement.
    const Case cases[] = {
        {"loop start after loop end", [](s3m::Module& m) { m.instruments[0].loop_start = 250, m.instruments[0].loop_end = 120; }},
        {"loop start equal to loop end", [](s3m::Module& m) { m.instruments[0].loop_start = m.instruments[0].loop_end = 150; }},
        {"loop end past the length", [](s3m::Module& m) { m.instruments[0].loop_end = 5000; }},
        {"loop start past the length", [](s3m::Module& m) { m.instruments[0].loop_start = 4000, m.instruments[0].loop_end = 5000; }},
        {"length field past the file", [](s3m::Module& m) { m.instruments[0].length_field = 0xFFFFF; }},
        {"length field of 4 GB", [](s3m::Module& m) { m.instruments[1].length_field = 0xFFFFFFFF; }},
        {"16-bit sample of odd length", [](s3m::Module& m) { m.instruments[1].flags_extra = 4, m.instruments[1].data.resize(201); }},
        {"empty samples", [](s3m::Module& m) { m.instruments[0].data.clear(), m.instruments[1].data.clear(); }},
        {"c2 speed 0 and 4 GB", [](s3m::Module& m) { m.instruments[0].c2_speed = 0, m.instruments[1].c2_speed = 0xFFFFFFFF; }},
        {"volumes above 64", [](s3m::Module& m) { m.instruments[0].volume = 255, m.global_volume = 255, m.master_volume = 255; }},
        {"sample offset past the end", [](s3m::Module& m) { m.patterns[0].Text(0, "C-5 01 .. OFF | C-5 02 .. OFF | C-5 01 .. O02 | ... .. .. ..."); }},
        {"header speed 0 and tempo 0", [](s3m::Module& m) { m.initial_speed = 0, m.initial_tempo = 0; }},
        {"header speed 255 and tempo 255", [](s3m::Module& m) { m.initial_speed = 255, m.initial_tempo = 255; }},
        {"speed 0 and tempo 0 from effects", [](s3m::Module& m) { m.patterns[0].Text(0, "C-5 01 .. A00 | ... .. .. T00 | ... .. .. ... | ... .. .. ..."); }},
        {"speed 255 and tempo 255 from effects", [](s3m::Module& m) { m.patterns[0].Text(0, "C-5 01 .. AFF | ... .. .. TFF | ... .. .. ... | ... .. .. ..."); }},
        {"tempo slides to the ends", [](s3m::Module& m) { m.patterns[0].Text(0, "C-5 01 .. T0F | ... .. .. ... | ... .. .. ... | ... .. .. ...\n"
                                                                                 "... .. .. T1F | ... .. .. ... | ... .. .. ... | ... .. .. ..."); }},
        {"jump to itself", [](s3m::Module& m) { m.patterns[0].Text(0, "C-5 01 .. B00 | ... .. .. ... | ... .. .. ... | ... .. .. ..."); }},
        {"jumps in a cycle with breaks", [](s3m::Module& m) {
             // Both patterns jump and break, so play can circle between them; the trace must still
             // run the full minute without halting.
             m.patterns[0].Text(0, "C-5 01 .. B02 | ... .. .. C10 | ... .. .. ... | ... .. .. ...");
             m.patterns[1].Text(0, "D-5 02 .. B00 | ... .. .. C63 | ... .. .. ... | ... .. .. ...");
         }},
        {"jump past the order list", [](s3m::Module& m) { m.patterns[0].Text(0, "C-5 01 .. BFF | ... .. .. ... | ... .. .. ... | ... .. .. ..."); }},
        {"loops on two channels at once", [](s3m::Module& m) {
             // Loop effects sit on two channels in the same rows, so both loops run at once.
             m.patterns[0].Text(0, "C-5 01 .. SB0 | ... .. .. SB0 | ... .. .. ... | ... .. .. ...\n"
                                   "... .. .. SBF | ... .. .. SBE | ... .. .. ... | ... .. .. ...");
         }},
        {"loop end with no start, then a jump back", [](s3m::Module& m) {
             m.patterns[0].Text(5, "... .. .. SB3 | ... .. .. ... | ... .. .. ... | ... .. .. ...\n"
                                   "... .. .. SB2 | ... .. .. B00 | ... .. .. ... | ... .. .. ...");
         }},
        {"loop with a pattern delay on its first row", [](s3m::Module& m) {
             m.patterns[0].Text(0, "C-5 01 .. SB0 | ... .. .. SEF | ... .. .. ... | ... .. .. ...\n"
                                   "... .. .. SBF | ... .. .. ... | ... .. .. ... | ... .. .. ...");
         }},
        {"note delay and cut past the row", [](s3m::Module& m) { m.patterns[0].Text(0, "C-5 01 .. SDF | D-5 02 .. SCF | ... .. .. S6F | ... .. .. ..."); }},
        {"no orders", [](s3m::Module& m) { m.orders.clear(); }},
        {"orders naming missing patterns", [](s3m::Module& m) { m.orders = {200, 253, 2, 99}; }},
        {"255 orders", [](s3m::Module& m) { m.orders.assign(255, 1); }},
        {"no instruments", [](s3m::Module& m) { m.instruments.clear(); }},
        {"99 instruments", [](s3m::Module& m) { m.instruments.resize(99, Looped(40, 0, 40)); }},
        {"100 patterns", [](s3m::Module& m) { m.patterns.resize(100); }},
        {"all 32 channels on", [](s3m::Module& m) { for (int c = 0; c < 32; ++c) m.channel_settings[c] = static_cast<std::uint8_t>(c); }},
        {"channel settings past 15, disabled and repeated", [](s3m::Module& m) { m.channel_settings = {16, 31, 0x80, 127, 0xFF, 3}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s3m::Module m = Base();
        c.change(m);
        // Each case gets 400 ms on each card and a 60-second trace; must_load is false because
        // refusing a broken value is allowed.
        const Outcome o = PlayEverywhere(s3m::Write(m), 400 * pc::kMillisecond, 60);
        ExpectClean(o, false, 60);
    }
}

TEST(BadModules, PointersAndCountsInTheHeaderPastTheFile) {
    const auto whole = s3m::Write(Base());
    const std::size_t orders = 3, instruments = 2;
    // Base writes 3 orders and 2 instruments, so instrument pointers start at 0x60 + 3 = 0x63 and
    // pattern pointers at 0x63 + 4 = 0x67.
    const std::size_t instrument_pointers = 0x60 + orders, pattern_pointers = instrument_pointers + 2 * instruments;
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"order count 0", [](std::vector<std::uint8_t>& b) { Put16(b, 0x20, 0); }},
        {"order count odd and above 256", [](std::vector<std::uint8_t>& b) { Put16(b, 0x20, 257); }},
        {"instrument count 0", [](std::vector<std::uint8_t>& b) { Put16(b, 0x22, 0); }},
        {"pattern count 0", [](std::vector<std::uint8_t>& b) { Put16(b, 0x24, 0); }},
        {"pattern count past the file", [](std::vector<std::uint8_t>& b) { Put16(b, 0x24, 0xFFFF); }},
        {"instrument pointer 0", [&](std::vector<std::uint8_t>& b) { Put16(b, instrument_pointers, 0); }},
        {"instrument pointer past the file", [&](std::vector<std::uint8_t>& b) { Put16(b, instrument_pointers, 0xFFFF); }},
        {"instrument pointer into its own last bytes", [&](std::vector<std::uint8_t>& b) {
             // Points the first instrument at the 16-byte unit holding the byte 20 from the end: a
             // 1000-byte file gives 980 / 16 = 61, a header at byte 976, only 24 bytes before the
             // end.
             Put16(b, instrument_pointers, static_cast<std::uint16_t>((b.size() - 20) / 16));
         }},
        {"pattern pointer into the header", [&](std::vector<std::uint8_t>& b) { Put16(b, pattern_pointers, 1); }},
        {"pattern length word past the file", [&](std::vector<std::uint8_t>& b) {
             // Follows the first pattern pointer (16-byte units) and writes 0xFFFF into the
             // pattern's leading word.
             const std::size_t at = static_cast<std::size_t>(b[pattern_pointers] | (b[pattern_pointers + 1] << 8)) * 16;
             Put16(b, at, 0xFFFF);
         }},
        {"pattern rows all flags, no data", [&](std::vector<std::uint8_t>& b) {
             const std::size_t at = static_cast<std::size_t>(b[pattern_pointers] | (b[pattern_pointers + 1] << 8)) * 16;
             // Sets the 38 bytes after that word to 0xFF, stopping early at the file's end.
             for (std::size_t k = at + 2; k < at + 40 && k < b.size(); ++k) b[k] = 0xFF;
         }},
        {"sample pointer past the file", [&](std::vector<std::uint8_t>& b) {
             const std::size_t ins = static_cast<std::size_t>(b[instrument_pointers] | (b[instrument_pointers + 1] << 8)) * 16;
             // Byte 13 is the high part and the word at 14 the low part of the sample pointer, in
             // 16-byte units; all ones puts it far past the file.
             b[ins + 13] = 0xFF, Put16(b, ins + 14, 0xFFFF);
         }},
        {"sample pointer at the file's last byte", [&](std::vector<std::uint8_t>& b) {
             const std::size_t ins = static_cast<std::size_t>(b[instrument_pointers] | (b[instrument_pointers + 1] << 8)) * 16;
             // Index of the 16-byte unit holding the last byte: a 1000-byte file gives 999 / 16 =
             // 62, data from byte 992, 8 bytes before the end.
             const std::size_t last = (b.size() - 1) / 16;
             b[ins + 13] = static_cast<std::uint8_t>(last >> 16), Put16(b, ins + 14, static_cast<std::uint16_t>(last));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so the damages never add up.
        auto bytes = whole;
        c.damage(bytes);
        // Same budget as the value cases: 400 ms per card, a minute of sequencing, and loading is
        // not required.
        const Outcome o = PlayEverywhere(bytes, 400 * pc::kMillisecond, 60);
        ExpectClean(o, false, 60);
    }
}

}  // namespace
