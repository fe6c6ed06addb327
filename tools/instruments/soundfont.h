#pragma once
// A small SoundFont 2 reader: the preset, instrument and sample headers, and
// then the 16-bit frames of the one sample a zone plays. The sample data of a
// General MIDI set runs to 150 MB, so only the frames asked for are read.
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace instruments {

class SoundFontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Generator numbers of the format that a zone's sound depends on.
enum Generator : int {
    kStartOffset = 0,
    kEndOffset = 1,
    kLoopStartOffset = 2,
    kLoopEndOffset = 3,
    kStartCoarseOffset = 4,
    kInitialFilterFc = 8,
    kInitialFilterQ = 9,
    kModLfoToFilterFc = 10,
    kModEnvToFilterFc = 11,
    kEndCoarseOffset = 12,
    kAttackVolEnv = 34,
    kHoldVolEnv = 35,
    kDecayVolEnv = 36,
    kSustainVolEnv = 37,
    kInstrumentId = 41,
    kKeyRange = 43,
    kVelRange = 44,
    kLoopStartCoarseOffset = 45,
    kInitialAttenuation = 48,
    kLoopEndCoarseOffset = 50,
    kCoarseTune = 51,
    kFineTune = 52,
    kSampleId = 53,
    kSampleModes = 54,
    kScaleTuning = 56,
    kOverridingRootKey = 58,
    kGeneratorCount = 61,
};

// What one key at one velocity plays: the sample's frames from the zone's
// start to its end, and how they are tuned and looped.
struct ZoneSound {
    std::string preset_name;
    std::string sample_name;
    std::vector<float> frames;  // -1 .. 1
    double rate = 44100;
    bool loop = false;  // the zone loops while the key is held
    std::size_t loop_start = 0, loop_end = 0;  // within frames
    int root_key = 60;          // the key the frames sound at their own rate, before tuning
    double tune_cents = 0;      // coarse and fine tune of both levels, and the sample's correction
    double scale_tuning = 100;  // cents per key (0: every key plays the same pitch)
    std::array<int, kGeneratorCount> generators{};  // the zone's values, preset level added

    // Playback rate the synthesiser would use for `key`, in frames per second.
    double PlaybackRate(int key) const;
};

struct PresetInfo {
    std::string name;
    int bank = 0;
    int program = 0;
};

class SoundFont {
public:
    // Reads the headers; throws SoundFontError with the reason when the file
    // is missing or not a well-formed SoundFont 2.
    explicit SoundFont(const std::string& path);

    const std::vector<PresetInfo>& Presets() const { return presets_; }
    // Index into Presets(), or nullopt.
    std::optional<std::size_t> FindPreset(int bank, int program) const;
    // The first preset of `bank` whose name contains `words` (case ignored, '_' as space).
    std::optional<std::size_t> FindPreset(int bank, const std::string& words) const;

    // The zone of `preset` that plays `key` at `velocity`; a mono or left
    // sample is taken before a right one. Throws SoundFontError if none does.
    ZoneSound Zone(std::size_t preset, int key, int velocity);

private:
    struct Header {
        std::string name;
        int a = 0, b = 0;  // preset: program, bank; instrument: unused
        std::size_t bag = 0;
    };
    struct Bag {
        std::size_t gen = 0;
    };
    struct Gen {
        int oper = 0;
        std::int16_t amount = 0;
    };
    struct SampleHeader {
        std::string name;
        std::uint32_t start = 0, end = 0, loop_start = 0, loop_end = 0, rate = 0;
        int pitch = 60, correction = 0, type = 1;
    };
    struct Match {
        std::array<int, kGeneratorCount> gen{};
        std::array<bool, kGeneratorCount> set{};
    };

    void ReadPresetData(std::uint32_t size);
    std::vector<Match> Zones(const std::vector<Header>& headers, const std::vector<Bag>& bags, const std::vector<Gen>& gens,
                             std::size_t index, int last_generator, int key, int velocity) const;
    std::vector<float> ReadFrames(std::uint32_t start, std::uint32_t end);
    [[noreturn]] void Fail(const std::string& reason) const;

    std::string path_;
    std::ifstream file_;
    std::uint64_t file_size_ = 0;
    std::uint64_t smpl_offset_ = 0;  // file position of the first frame
    std::uint32_t smpl_frames_ = 0;
    std::vector<Header> phdr_, inst_;
    std::vector<Bag> pbag_, ibag_;
    std::vector<Gen> pgen_, igen_;
    std::vector<SampleHeader> shdr_;
    std::vector<PresetInfo> presets_;
};

}  // namespace instruments
