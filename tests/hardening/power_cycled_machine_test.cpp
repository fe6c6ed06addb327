// The module fuzz harness plays every input on one machine, switched off
// and on again between runs: nothing of an earlier module (card memory,
// timers, DMA, pools, the library's state) may reach the next, or a
// finding could not be replayed from its input alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fuzz/module_play.h"
#include "music/music.h"
#include "tests/test_machine.h"
#include "tools/s3m/s3m_writer.h"

namespace {

using testing_support::TempDir;

// What a card played, as one number (FNV-1a over rates, channel counts and
// samples) and a frame count.
class SoundDigest : public pc::AudioSink {
public:
    void Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) override {
        Mix(static_cast<std::uint64_t>(rate_hz) << 8 | static_cast<std::uint64_t>(channels));
        for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i) Mix(static_cast<std::uint16_t>(samples[i]));
        frames_ += frames;
    }
    std::uint64_t value() const { return hash_; }
    std::size_t frames() const { return frames_; }

private:
    void Mix(std::uint64_t v) {
        hash_ ^= v;
        hash_ *= 0x100000001B3ull;
    }
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
    std::size_t frames_ = 0;
};

s3m::Instrument Tone(std::uint32_t length, std::uint8_t step, bool loop) {
    s3m::Instrument i;
    i.name = "tone";
    for (std::uint32_t k = 0; k < length; ++k) i.data.push_back(static_cast<std::uint8_t>(k * step));
    i.loop = loop;
    i.loop_end = loop ? length : 0;
    return i;
}

// The module under test: looped and one-shot notes, slides and a vibrato.
s3m::Module Listened() {
    s3m::Module m;
    m.orders = {0, 0};
    m.instruments = {Tone(900, 5, true), Tone(400, 11, false)};
    m.patterns.resize(1);
    m.patterns[0].Text(0, "C-5 01 40 ... | E-5 02 .. ... | G-4 01 20 H44 | ... .. .. ...\n"
                          "... .. .. D04 | ... .. .. ... | ... .. .. ... | C-6 02 64 ...");
    return m;
}

// Modules played in between that leave the most behind: every sample slot
// of the smallest card taken, sixteen channels, a fast tempo, a pan table.
s3m::Module Crowded() {
    s3m::Module m;
    m.orders = {0};
    m.initial_speed = 1;
    m.initial_tempo = 255;
    m.channel_settings = s3m::Module::DefaultChannels(16);
    m.default_pan_table = true;
    for (auto& p : m.pan_table) p = 0x20 | 2;
    for (int n = 0; n < 4; ++n) m.instruments.push_back(Tone(60000, static_cast<std::uint8_t>(3 + n), n % 2 == 0));
    m.patterns.resize(1);
    m.patterns[0].Text(0, "C-4 01 64 ... | D-4 02 64 ... | E-4 03 64 ... | F-4 04 64 ... | C-7 01 64 ... | C-2 02 64 ...");
    return m;
}

struct Heard {
    fuzz::ModulePlay play;
    std::uint64_t digest = 0;
    std::size_t frames = 0;
};

Heard Play(std::uint8_t card, const std::filesystem::path& file) {
    SoundDigest digest;
    Heard h;
    h.play = fuzz::PlayModuleOnCard(card, file, 300 * pc::kMillisecond, &digest);
    h.digest = digest.value();
    h.frames = digest.frames();
    return h;
}

TEST(PowerCycledMachine, StartsWithTheMemoryOfANewMachine) {
    pc::Memory used;
    for (std::uint32_t at = 0; at < pc::kMemorySize; at += 4099) used.Write8(at, 0xA5);
    used.Write8(pc::kMemorySize - 1, 1);
    std::uint32_t taken = 0;
    ASSERT_TRUE(used.low_pool.Take(1000, taken));
    ASSERT_TRUE(used.high_pool.Take(300000, taken));
    const pc::MachineConfig config;
    const pc::Machine kept(config, std::move(used));
    const pc::Machine fresh(config);
    EXPECT_EQ(std::memcmp(kept.memory.Data(), fresh.memory.Data(), pc::kMemorySize), 0);
    EXPECT_EQ(kept.memory.low_pool.Available(), fresh.memory.low_pool.Available());
    EXPECT_EQ(kept.memory.high_pool.Available(), fresh.memory.high_pool.Available());
}

TEST(PowerCycledMachine, AModulePlaysTheSameAfterOthers) {
    TempDir dir;
    const auto bytes = s3m::Write(Listened());
    const auto listened = dir.Write("listened.s3m", std::string(bytes.begin(), bytes.end()));
    const auto crowded_bytes = s3m::Write(Crowded());
    const auto crowded = dir.Write("crowded.s3m", std::string(crowded_bytes.begin(), crowded_bytes.end()));
    const std::vector<std::uint8_t> cut(crowded_bytes.begin(), crowded_bytes.begin() + 700);
    const auto damaged = dir.Write("damaged.s3m", std::string(cut.begin(), cut.end()));

    for (const std::uint8_t card : {CardGus, CardSb}) {
        SCOPED_TRACE(card == CardGus ? "GUS" : "SB");
        const Heard first = Play(card, listened);
        ASSERT_TRUE(first.play.started);
        ASSERT_GT(first.frames, 0u);
        for (const auto& other : {crowded, damaged}) {
            Play(CardGus, other);
            Play(CardSb, other);
        }
        const Heard again = Play(card, listened);
        EXPECT_EQ(again.digest, first.digest);
        EXPECT_EQ(again.frames, first.frames);
        EXPECT_EQ(again.play.card_used_at_init, first.play.card_used_at_init);
        EXPECT_EQ(again.play.card_used_after_free, first.play.card_used_after_free);
        EXPECT_EQ(again.play.low_free_before, first.play.low_free_before);
        EXPECT_EQ(again.play.high_free_before, first.play.high_free_before);
    }
}

}  // namespace
