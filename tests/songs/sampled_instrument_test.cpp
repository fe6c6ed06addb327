// Sampled instruments: the SoundFont reader on small hand-built files (and
// what it refuses), and the recipe on the General MIDI set when it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/songs/make_instrument.h"
#include "tools/instruments/instrument_maker.h"
#include "tools/instruments/soundfont.h"

namespace {


constexpr const char* kGeneralMidi = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// The smallest SoundFont that plays: one preset, one instrument, one zone.
struct FontSpec {
    std::vector<std::int16_t> frames;
    std::uint32_t rate = 22050;
    int root = 69;
    std::uint32_t loop_start = 0, loop_end = 0;
    int sample_modes = 1;
    std::uint16_t instrument_id = 0;
    std::uint16_t sample_id = 0;
    std::uint32_t sample_end_extra = 0;
    bool with_shdr = true;
    int filter_cents = 13500;  // the zone's low-pass (13500: none)
    bool filter_moves = false;  // an envelope moves the cutoff
};

void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
std::string Name20(const std::string& n) {
    std::string s = n;
    s.resize(20, '\0');
    return s;
}
std::string Chunk(const std::string& id, const std::string& body) {
    std::string s = id;
    Put32(s, static_cast<std::uint32_t>(body.size()));
    return s + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string BuildFont(const FontSpec& f) {
    std::string smpl;
    for (auto v : f.frames) Put16(smpl, static_cast<std::uint16_t>(v));
    smpl.append(92, '\0');  // the 46 zero frames the format asks after each sample
    std::string phdr, pbag, pgen, inst, ibag, igen, shdr;
    phdr = Name20("Test Tone");
    Put16(phdr, 0), Put16(phdr, 0), Put16(phdr, 0), Put32(phdr, 0), Put32(phdr, 0), Put32(phdr, 0);
    phdr += Name20("EOP");
    Put16(phdr, 0), Put16(phdr, 0), Put16(phdr, 1), Put32(phdr, 0), Put32(phdr, 0), Put32(phdr, 0);
    Put16(pbag, 0), Put16(pbag, 0), Put16(pbag, 1), Put16(pbag, 0);
    Put16(pgen, 41), Put16(pgen, f.instrument_id), Put16(pgen, 0), Put16(pgen, 0);
    inst = Name20("Tone");
    Put16(inst, 0);
    inst += Name20("EOI");
    Put16(inst, 1);
    Put16(igen, 54), Put16(igen, static_cast<unsigned>(f.sample_modes));
    if (f.filter_cents != 13500) Put16(igen, 8), Put16(igen, static_cast<unsigned>(f.filter_cents));
    if (f.filter_moves) Put16(igen, 11), Put16(igen, 2400);
    Put16(igen, 53), Put16(igen, f.sample_id);
    Put16(ibag, 0), Put16(ibag, 0), Put16(ibag, static_cast<unsigned>(igen.size() / 4)), Put16(ibag, 0);
    Put16(igen, 0), Put16(igen, 0);
    shdr = Name20("tone");
    Put32(shdr, 0), Put32(shdr, static_cast<std::uint32_t>(f.frames.size()) + f.sample_end_extra), Put32(shdr, f.loop_start),
        Put32(shdr, f.loop_end), Put32(shdr, f.rate);
    shdr += static_cast<char>(f.root);
    shdr += '\0';
    Put16(shdr, 0), Put16(shdr, 1);
    shdr += Name20("EOS");
    shdr.append(26, '\0');
    const std::string mod(10, '\0');
    std::string pdta = "pdta" + Chunk("phdr", phdr) + Chunk("pbag", pbag) + Chunk("pmod", mod) + Chunk("pgen", pgen) +
                       Chunk("inst", inst) + Chunk("ibag", ibag) + Chunk("imod", mod) + Chunk("igen", igen);
    if (f.with_shdr) pdta += Chunk("shdr", shdr);
    std::string ifil;
    Put16(ifil, 2), Put16(ifil, 1);
    const std::string body = "sfbk" + Chunk("LIST", "INFO" + Chunk("ifil", ifil)) + Chunk("LIST", "sdta" + Chunk("smpl", smpl)) +
                             Chunk("LIST", pdta);
    return Chunk("RIFF", body);
}

// 440 Hz at 22050 Hz, 2 s, looped over its last second (whole cycles);
// with `overtone`, its 4th harmonic as loud as itself.
FontSpec SineFont(bool overtone = false) {
    FontSpec f;
    for (int i = 0; i < 44100; ++i) {
        const double t = 2 * M_PI * 440.0 * i / 22050.0;
        f.frames.push_back(static_cast<std::int16_t>(std::lround(overtone ? 10000 * (std::sin(t) + std::sin(4 * t)) : 20000 * std::sin(t))));
    }
    f.loop_start = 22050;
    f.loop_end = 22050 + 22050;  // 440 whole cycles in the second
    return f;
}

std::string WriteFont(const std::string& bytes, const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() / ("tavren_" + name + ".sf2");
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// Points the recipe at a SoundFont for the test's length.
class UseFont {
public:
    explicit UseFont(const std::string& path) { setenv("TAVREN_SOUNDFONT", path.c_str(), 1); }
    ~UseFont() { unsetenv("TAVREN_SOUNDFONT"); }
};

using instrument_test::Make;

// Frequency of a sample's loop played at C-4, from its rising zero crossings.
double LoopFrequency(const instruments::Sample& s) {
    std::vector<double> crossings;
    for (std::uint32_t i = s.loop_start + 1; i < s.loop_end; ++i) {
        const double a = s.data[i - 1] - 128.0, b = s.data[i] - 128.0;
        if (a < 0 && b >= 0) crossings.push_back(i - 1 + a / (a - b));
    }
    if (crossings.size() < 2) return 0;
    return (static_cast<double>(crossings.size()) - 1) * s.c2 / (crossings.back() - crossings.front());
}

TEST(SoundFontReader, RefusesBrokenFilesClearly) {
    auto chunk_size_past_end = BuildFont(SineFont());
    const auto at = chunk_size_past_end.find("smpl");
    chunk_size_past_end[at + 7] = 0x7F;  // smpl claims 2 GB
    auto bad_record_size = BuildFont(SineFont());
    const auto shdr = bad_record_size.find("shdr");
    bad_record_size[shdr + 4] = static_cast<char>(bad_record_size[shdr + 4] - 1);
    FontSpec no_shdr = SineFont();
    no_shdr.with_shdr = false;
    FontSpec bad_sample = SineFont();
    bad_sample.sample_id = 7;
    FontSpec bad_instrument = SineFont();
    bad_instrument.instrument_id = 3;
    FontSpec frames_outside = SineFont();
    frames_outside.sample_end_extra = 100000;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"RIFF\4\0\0\0WAVE", "not a SoundFont 2 file"},
        {BuildFont(SineFont()).substr(0, 200), "runs past"},
        {chunk_size_past_end, "runs past"},
        {bad_record_size, "not a whole number of records"},
        {BuildFont(no_shdr), "missing or empty shdr"},
        {BuildFont(bad_sample), "sample index 7 out of range"},
        {BuildFont(bad_instrument), "instrument index 3 out of range"},
        {BuildFont(frames_outside), "lie outside the sample data"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto path = WriteFont(cases[i].first, "bad" + std::to_string(i));
        try {
            instruments::SoundFont font(path);
            font.Zone(0, 60, 100);
            ADD_FAILURE() << "case " << i << " was accepted";
        } catch (const instruments::SoundFontError& e) {
            EXPECT_NE(std::string(e.what()).find(cases[i].second), std::string::npos) << "case " << i << ": " << e.what();
        }
        std::filesystem::remove(path);
    }
    EXPECT_THROW(instruments::SoundFont("/nonexistent/x.sf2"), instruments::SoundFontError);
}

TEST(SoundFontReader, FindsPresetsAndZones) {
    const auto path = WriteFont(BuildFont(SineFont()), "good");
    instruments::SoundFont font(path);
    ASSERT_EQ(font.Presets().size(), 1u);
    EXPECT_EQ(font.FindPreset(0, 0), 0u);
    EXPECT_EQ(font.FindPreset(0, "test_TONE"), 0u);
    EXPECT_FALSE(font.FindPreset(128, 0));
    const auto zone = font.Zone(0, 60, 100);
    EXPECT_EQ(zone.root_key, 69);
    EXPECT_TRUE(zone.loop);
    EXPECT_EQ(zone.loop_end - zone.loop_start, 22050u);
    EXPECT_NEAR(zone.PlaybackRate(57), 11025.0, 1e-6);
    std::filesystem::remove(path);
}

TEST(SampledInstrument, TunedLoopedAndRefusingOnASmallFont) {
    const auto path = WriteFont(BuildFont(SineFont()), "tone");
    UseFont use(path);
    // Root key A (440 Hz) resampled so that C-4 plays middle C at c2.
    for (const std::string range : {"C-3..C-5", "C-4..C-6", "G-2..G-3"}) {
        const auto made = Make("sf2", {"preset=0", "range=" + range});
        ASSERT_TRUE(made) << range;
        const auto& s = made->sample;
        ASSERT_TRUE(s.loop);
        EXPECT_NEAR(LoopFrequency(s), 261.63, 0.15) << range;
        EXPECT_EQ(s.data[s.loop_start - 1], s.data[s.loop_end - 1]);
        EXPECT_GE(s.loop_end - s.loop_start, s.c2 / 10);
    }
    // A sample without a loop becomes a one-shot that ends in silence.
    FontSpec plain = SineFont();
    plain.sample_modes = 0;
    const auto one_shot_path = WriteFont(BuildFont(plain), "oneshot");
    UseFont use_plain(one_shot_path);
    const auto drum = Make("sf2drum", {"bank=0", "key=60", "len=0.5"});
    ASSERT_TRUE(drum);
    EXPECT_FALSE(drum->sample.loop);
    const auto& d = drum->sample.data;
    for (std::size_t i = d.size() - 128; i < d.size(); ++i) ASSERT_EQ(d[i], 128);

    UseFont use_again(path);
    const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
        {{"preset=5"}, "no preset 5 in bank 0"},
        {{"name=piano"}, "no preset named 'piano'"},
        {{"preset=0", "name=tone"}, "not both"},
        {{"preset=0", "loop=0.01"}, "allowed 0.10"},
    };
    for (const auto& [settings, reason] : refusals) {
        std::string error;
        EXPECT_FALSE(Make("sf2", settings, &error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(Make("sf2drum", {"preset=0"}, &error));
    EXPECT_NE(error.find("needs key="), std::string::npos) << error;
    UseFont missing("/nonexistent/none.sf2");
    EXPECT_FALSE(Make("sf2", {"preset=0"}, &error));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
    std::filesystem::remove(path);
    std::filesystem::remove(one_shot_path);
}

// Power at `hz` of the loop played at C-4 for a second (Hann window, Goertzel filter).
double LoopPower(const instruments::Sample& s, double hz) {
    std::vector<double> x;
    while (x.size() < s.c2)
        for (std::uint32_t i = s.loop_start; i < s.loop_end; ++i) x.push_back(s.data[i] - 128.0);
    const double n = static_cast<double>(x.size()), c = 2 * std::cos(2 * M_PI * hz / s.c2);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double s0 = x[i] * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / n)) + c * s1 - s2;
        s2 = s1, s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Cents from middle C of the strongest component within 40 cents of it.
double CentsFromMiddleC(const instruments::Sample& s) {
    double best = 0, best_cents = 0;
    for (double cents = -40; cents <= 40; cents += 1)
        if (const double power = LoopPower(s, 261.6256 * std::exp2(cents / 1200)); power > best) best = power, best_cents = cents;
    return best_cents;
}

TEST(SampledInstrument, TheSetsFixedLowPassIsKeptAMovingOneLeftOut) {
    // Fundamental and 4th harmonic equal; a 200 Hz low-pass takes the 4th
    // harmonic (1047 Hz at C-4) far below the fundamental, unless an envelope moves it.
    auto overtone_db = [](const FontSpec& font, const std::string& name) {
        const auto path = WriteFont(BuildFont(font), name);
        UseFont use(path);
        const auto made = Make("sf2", {"preset=0", "range=C-4..C-5"});
        std::filesystem::remove(path);
        EXPECT_TRUE(made);
        return made ? 10 * std::log10(LoopPower(made->sample, 4 * 261.6256) / LoopPower(made->sample, 261.6256)) : 0.0;
    };
    FontSpec open = SineFont(true), fixed = SineFont(true), moving = SineFont(true);
    fixed.filter_cents = moving.filter_cents = 5536;  // 8.176 Hz x 2^(5536 / 1200) = 200 Hz
    moving.filter_moves = true;
    EXPECT_NEAR(overtone_db(open, "open"), 0, 1.5);
    EXPECT_LT(overtone_db(fixed, "fixed"), -18);
    EXPECT_NEAR(overtone_db(moving, "moving"), 0, 1.5);
}

TEST(SampledInstrument, GeneralMidiProgramsAcrossRanges) {
    if (!std::filesystem::exists(kGeneralMidi)) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    UseFont use(kGeneralMidi);
    struct Case {
        std::vector<std::string> settings;
        bool pitched;
    };
    const std::vector<Case> cases = {
        {{"preset=0", "range=C-3..C-5"}, true},    // grand piano
        {{"preset=48", "range=G-2..G-4"}, true},   // strings
        {{"preset=73", "range=C-4..C-6"}, true},   // flute
        {{"preset=33", "range=C-2..C-4"}, true},   // finger bass
        {{"name=nylon", "range=E-2..E-4"}, true},  // nylon guitar
        {{"preset=71", "range=C-3..C-5"}, true},   // clarinet: a short recording, whole turns of its loop
        {{"preset=80", "range=C-4..C-6"}, true},   // square lead: one cycle
        {{"key=36"}, false},                        // kit: bass drum
        {{"key=42", "preset=25"}, false},           // TR-808 kit: closed hat
    };
    for (const auto& c : cases) {
        const std::string what = c.settings.front();
        const auto made = Make(c.pitched ? "sf2" : "sf2drum", c.settings);
        ASSERT_TRUE(made) << what;
        const auto& s = made->sample;
        EXPECT_LE(s.data.size(), 64000u) << what;
        const auto again = Make(c.pitched ? "sf2" : "sf2drum", c.settings);
        EXPECT_EQ(again->sample.data, s.data) << what;
        if (!s.loop) {
            for (std::size_t i = s.data.size() - 128; i < s.data.size(); ++i) ASSERT_EQ(s.data[i], 128) << what;
            continue;
        }
        EXPECT_GE(s.loop_end - s.loop_start, s.c2 / 10) << what;
        EXPECT_EQ(s.data[s.loop_start - 1], s.data[s.loop_end - 1]) << what;
        // No click: the GUS steps from the last byte into the first no further
        // than the loop itself steps almost everywhere.
        std::vector<int> steps;
        for (std::uint32_t i = s.loop_start + 1; i < s.loop_end; ++i) steps.push_back(std::abs(s.data[i] - s.data[i - 1]));
        std::sort(steps.begin(), steps.end());
        const int seam = std::abs(s.data[s.loop_start] - s.data[s.loop_end - 1]);
        EXPECT_LE(seam, std::max(3, steps[steps.size() * 99 / 100])) << what;
        // C-4 plays middle C, within the set's own tuning of its recordings
        // (its flute is 8 cents sharp, its strings 8 flat; tune= corrects them).
        EXPECT_NEAR(CentsFromMiddleC(s), 0, 10) << what;
    }
}

}  // namespace
