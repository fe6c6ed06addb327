/*
 * Reads SoundFont 2 files without loading their sample data. The constructor walks the RIFF
 * chunks, records where the smpl frames begin, and passes the pdta list to ReadPresetData, which
 * parses the seven header tables into vectors. Zone resolves a preset, key and velocity in two
 * steps, first the preset's zones and then the instrument's zones, both through Zones. It then
 * merges defaults and the preset's additive values, checks the sample header, and reads only that
 * zone's 16-bit frames through ReadFrames. Every error is thrown as SoundFontError by Fail,
 * prefixed with the file path.
 */
#include "tools/instruments/soundfont.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace instruments {

namespace {

// Little-endian: bytes 01 02 00 00 give 0x0201 = 513.
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A fixed 20-byte name field, cut at the first NUL (at most 20 characters are kept when none is
// present), with trailing spaces dropped.
std::string Name(const unsigned char* p) {
    std::string s(reinterpret_cast<const char*>(p), 20);
    s.resize(std::strlen(s.c_str()));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Low byte is the lowest value and the next byte the highest: 0x7F24 accepts 36..127, and 127 << 8
// accepts 0..127.
bool InRange(int packed, int value) { return value >= (packed & 0xFF) && value <= ((packed >> 8) & 0xFF); }

// Generators whose preset-level value is added to the instrument's.
constexpr int kAdditive[] = {kCoarseTune,    kFineTune,       kInitialAttenuation, kAttackVolEnv,     kHoldVolEnv,      kDecayVolEnv,
                             kSustainVolEnv, kScaleTuning,    kInitialFilterFc,    kInitialFilterQ,   kModLfoToFilterFc, kModEnvToFilterFc};

}  // namespace

// Example: key 72, root 60, scale_tuning 100 and tune 0 give 1200 cents, so the result is twice
// the sample rate; scale_tuning 0 makes every key play at rate * 2^(tune/1200).
double ZoneSound::PlaybackRate(int key) const {
    const double cents = (key - root_key) * scale_tuning + tune_cents;
    return rate * std::pow(2.0, cents / 1200.0);
}

void SoundFont::Fail(const std::string& reason) const { throw SoundFontError("soundfont " + path_ + ": " + reason); }

SoundFont::SoundFont(const std::string& path) : path_(path), file_(path, std::ios::binary) {
    if (!file_) Fail("cannot be opened (install fluid-soundfont-gm, or set TAVREN_SOUNDFONT to a SoundFont 2 file)");
    file_.seekg(0, std::ios::end);
    file_size_ = static_cast<std::uint64_t>(file_.tellg());
    file_.seekg(0);
    unsigned char head[12];
    if (file_size_ < 12 || !file_.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "sfbk", 4) != 0)
        Fail("not a SoundFont 2 file (no RIFF sfbk header)");
    // The 8 bytes of the RIFF id and size word come before the declared size; a size larger than
    // the file is clamped to the file.
    const std::uint64_t riff_end = std::min<std::uint64_t>(file_size_, 8ull + U32(head + 4));
    bool have_sdta = false, have_pdta = false;
    std::uint64_t at = 12;
    // Each top-level chunk header is read together with the 4-byte list type after it; only LIST
    // sdta and LIST pdta are used, and all other chunks are skipped.
    while (at + 12 <= riff_end) {
        unsigned char list[12];
        file_.seekg(static_cast<std::streamoff>(at));
        if (!file_.read(reinterpret_cast<char*>(list), 12)) Fail("truncated chunk header");
        const std::uint64_t size = U32(list + 4);
        if (at + 8 + size > riff_end) Fail("chunk '" + std::string(reinterpret_cast<char*>(list), 4) + "' runs past the end of the file");
        if (std::memcmp(list, "LIST", 4) == 0 && std::memcmp(list + 8, "sdta", 4) == 0) {
            // Find smpl inside; sm24 (extra low bits) is not needed for 8-bit output.
            std::uint64_t sub = at + 12;
            // The sub-chunks of sdta must each fit inside the list; if smpl appears more than
            // once, the last one wins.
            while (sub + 8 <= at + 8 + size) {
                unsigned char h[8];
                file_.seekg(static_cast<std::streamoff>(sub));
                if (!file_.read(reinterpret_cast<char*>(h), 8)) Fail("truncated sdta");
                const std::uint64_t sub_size = U32(h + 4);
                if (sub + 8 + sub_size > at + 8 + size) Fail("smpl chunk runs past its list");
                if (std::memcmp(h, "smpl", 4) == 0) {
                    smpl_offset_ = sub + 8;
                    // Each frame is 2 bytes, so an odd trailing byte is ignored.
                    smpl_frames_ = static_cast<std::uint32_t>(sub_size / 2);
                    have_sdta = true;
                }
                // RIFF chunks are padded to an even length, so an odd size adds one byte to the
                // step.
                sub += 8 + sub_size + (sub_size & 1);
            }
        } else if (std::memcmp(list, "LIST", 4) == 0 && std::memcmp(list + 8, "pdta", 4) == 0) {
            file_.seekg(static_cast<std::streamoff>(at + 12));
            // The list type word has already been read and the stream sits after it, so the tables
            // take size - 4 bytes.
            ReadPresetData(static_cast<std::uint32_t>(size - 4));
            have_pdta = true;
        }
        at += 8 + size + (size & 1);
    }
    if (!have_sdta) Fail("no sample data (sdta/smpl chunk)");
    if (!have_pdta) Fail("no preset data (pdta chunk)");
    // The last phdr record only bounds the bag range of the record before it, so it is skipped;
    // presets_ indexes match phdr_ indexes, and Zone relies on that.
    for (std::size_t i = 0; i + 1 < phdr_.size(); ++i) presets_.push_back({phdr_[i].name, phdr_[i].b, phdr_[i].a});
}

void SoundFont::ReadPresetData(std::uint32_t size) {
    // Caps the allocation before a declared size is trusted.
    if (size > 64u << 20) Fail("preset data larger than 64 MB");
    std::vector<unsigned char> data(size);
    if (!file_.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size))) Fail("truncated pdta");
    struct Table {
        const char* id;
        std::size_t record;
        const unsigned char* at = nullptr;
        std::size_t count = 0;
    };
    // Record sizes in bytes, in the order the calls below index them (0 phdr ... 6 shdr).
    Table tables[] = {{"phdr", 38}, {"pbag", 4}, {"pgen", 4}, {"inst", 22}, {"ibag", 4}, {"igen", 4}, {"shdr", 46}};
    std::size_t at = 0;
    while (at + 8 <= data.size()) {
        const std::size_t chunk = U32(&data[at + 4]);
        // Compared with the bytes that remain, so that at + 8 + chunk cannot overflow.
        if (chunk > data.size() - at - 8) Fail("pdta sub-chunk '" + std::string(reinterpret_cast<char*>(&data[at]), 4) + "' runs past its list");
        for (Table& t : tables)
            if (std::memcmp(&data[at], t.id, 4) == 0) {
                if (chunk % t.record != 0) Fail(std::string(t.id) + " size " + std::to_string(chunk) + " is not a whole number of records");
                t.at = &data[at + 8];
                t.count = chunk / t.record;
            }
        at += 8 + chunk + (chunk & 1);
    }
    // Bag and generator tables need at least their closing record; header tables need one real
    // record plus the closing one that bounds it.
    for (const Table& t : tables)
        if (t.count < (t.record == 4 ? 1u : 2u)) Fail(std::string("missing or empty ") + t.id + " chunk");

    // A preset record (38 bytes) holds program, bank and bag at offsets 20, 22 and 24; an
    // instrument record (22 bytes) holds only the bag at 20. Bag indexes must not decrease and
    // must stay below the bag count, so each range [bag of i, bag of i+1) that Zones walks stays
    // inside the table.
    auto headers = [&](const Table& t, std::vector<Header>& out, std::size_t bag_count) {
        for (std::size_t i = 0; i < t.count; ++i) {
            const unsigned char* r = t.at + i * t.record;
            Header h;
            h.name = Name(r);
            if (t.record == 38) h.a = U16(r + 20), h.b = U16(r + 22), h.bag = U16(r + 24);
            else h.bag = U16(r + 20);
            if (h.bag >= bag_count || (!out.empty() && h.bag < out.back().bag))
                Fail(std::string(t.id) + " record " + std::to_string(i) + " points to zone " + std::to_string(h.bag) + " out of order or range");
            out.push_back(std::move(h));
        }
    };
    auto bags = [&](const Table& t, std::vector<Bag>& out, std::size_t gen_count) {
        for (std::size_t i = 0; i < t.count; ++i) {
            const std::size_t g = U16(t.at + i * 4);
            // g may equal gen_count because the closing bag marks the exclusive end of the last
            // zone's generators.
            if (g > gen_count || (!out.empty() && g < out.back().gen))
                Fail(std::string(t.id) + " zone " + std::to_string(i) + " points to generator " + std::to_string(g) + " out of order or range");
            out.push_back({g});
        }
    };
    auto gens = [&](const Table& t, std::vector<Gen>& out) {
        for (std::size_t i = 0; i < t.count; ++i)
            out.push_back({U16(t.at + i * 4), static_cast<std::int16_t>(U16(t.at + i * 4 + 2))});
    };
    headers(tables[0], phdr_, tables[1].count);
    bags(tables[1], pbag_, tables[2].count);
    gens(tables[2], pgen_);
    headers(tables[3], inst_, tables[4].count);
    bags(tables[4], ibag_, tables[5].count);
    gens(tables[5], igen_);
    // Sample records are 46 bytes: start, end, loop start, loop end and rate as 32-bit values at
    // 20..36, the original key at 40, the signed cents correction at 41 and the type at 44.
    for (std::size_t i = 0; i < tables[6].count; ++i) {
        const unsigned char* r = tables[6].at + i * 46;
        SampleHeader s;
        s.name = Name(r);
        s.start = U32(r + 20), s.end = U32(r + 24), s.loop_start = U32(r + 28), s.loop_end = U32(r + 32), s.rate = U32(r + 36);
        s.pitch = r[40];
        s.correction = static_cast<std::int8_t>(r[41]);
        s.type = U16(r + 44);
        shdr_.push_back(std::move(s));
    }
}

// A linear search; the first preset with that bank and program wins.
std::optional<std::size_t> SoundFont::FindPreset(int bank, int program) const {
    for (std::size_t i = 0; i < presets_.size(); ++i)
        if (presets_[i].bank == bank && presets_[i].program == program) return i;
    return std::nullopt;
}

// A name matches if it contains the words. Among matches in the bank, the lowest program wins, and
// a tie keeps the earlier preset.
std::optional<std::size_t> SoundFont::FindPreset(int bank, const std::string& words) const {
    std::string want = Lower(words);
    std::replace(want.begin(), want.end(), '_', ' ');
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < presets_.size(); ++i)
        if (presets_[i].bank == bank && Lower(presets_[i].name).find(want) != std::string::npos &&
            (!best || presets_[i].program < presets_[*best].program))
            best = i;
    return best;
}

// Returns every zone of headers[index] whose target generator comes last and whose key and
// velocity ranges both contain the asked values. Each zone starts as a copy of the global zone, so
// global values apply unless the zone sets its own.
std::vector<SoundFont::Match> SoundFont::Zones(const std::vector<Header>& headers, const std::vector<Bag>& bags,
                                               const std::vector<Gen>& gens, std::size_t index, int last_generator, int key,
                                               int velocity) const {
    std::vector<Match> found;
    Match global;
    // Without a range generator, a zone accepts keys and velocities 0..127.
    global.gen[kKeyRange] = global.gen[kVelRange] = 127 << 8;
    const std::size_t first = headers[index].bag, last = headers[index + 1].bag;
    for (std::size_t b = first; b < last; ++b) {
        Match zone = global;
        const std::size_t g0 = bags[b].gen, g1 = bags[b + 1].gen;
        for (std::size_t g = g0; g < g1; ++g) {
            const int oper = gens[g].oper;
            if (oper < 0 || oper >= kGeneratorCount) continue;
            zone.gen[static_cast<std::size_t>(oper)] = gens[g].amount;
            zone.set[static_cast<std::size_t>(oper)] = true;
        }
        // A zone counts only if its final generator is the target (instrument or sample id); a
        // zone with no generators has no target.
        const bool has_target = g1 > g0 && gens[g1 - 1].oper == last_generator;
        if (!has_target) {
            // Only the first zone may be global; other zones without a target are ignored.
            if (b == first) global = zone;
            continue;
        }
        if (InRange(zone.gen[kKeyRange], key) && InRange(zone.gen[kVelRange], velocity)) found.push_back(zone);
    }
    return found;
}

ZoneSound SoundFont::Zone(std::size_t preset, int key, int velocity) {
    if (preset + 1 >= phdr_.size()) Fail("no preset " + std::to_string(preset));
    const std::string where = "preset '" + phdr_[preset].name + "' key " + std::to_string(key) + " velocity " + std::to_string(velocity);
    std::optional<ZoneSound> right_only;
    for (const Match& p : Zones(phdr_, pbag_, pgen_, preset, kInstrumentId, key, velocity)) {
        // The amount is stored as a signed 16-bit value; the round trip through uint16 turns it
        // back into an unsigned index.
        const auto inst = static_cast<std::size_t>(static_cast<std::uint16_t>(p.gen[kInstrumentId]));
        if (inst + 1 >= inst_.size()) Fail(where + ": instrument index " + std::to_string(inst) + " out of range");
        for (Match z : Zones(inst_, ibag_, igen_, inst, kSampleId, key, velocity)) {
            // These defaults are set before the preset's values are added: -12000 for the envelope
            // times, 100 cents per key, a cutoff of 13500 (SetFilter treats this as no filter) and
            // a root key of -1 (use the sample's own pitch).
            for (int g : {kAttackVolEnv, kHoldVolEnv, kDecayVolEnv})
                if (!z.set[static_cast<std::size_t>(g)]) z.gen[static_cast<std::size_t>(g)] = -12000;
            if (!z.set[kScaleTuning]) z.gen[kScaleTuning] = 100;
            if (!z.set[kInitialFilterFc]) z.gen[kInitialFilterFc] = 13500;
            if (!z.set[kOverridingRootKey]) z.gen[kOverridingRootKey] = -1;
            // Preset generators a preset zone leaves unset are 0, so adding them changes nothing.
            for (int g : kAdditive) z.gen[static_cast<std::size_t>(g)] += p.gen[static_cast<std::size_t>(g)];
            const auto id = static_cast<std::size_t>(static_cast<std::uint16_t>(z.gen[kSampleId]));
            if (id + 1 >= shdr_.size()) Fail(where + ": sample index " + std::to_string(id) + " out of range");
            const SampleHeader& s = shdr_[id];
            if (s.type & 0x8000) Fail(where + ": sample '" + s.name + "' lives in ROM, not in the file");
            // The fine offset plus 32768 per coarse step: fine 100 and coarse 1 give 32868 frames.
            auto offset = [&](int fine, int coarse) { return static_cast<std::int64_t>(z.gen[static_cast<std::size_t>(fine)]) + 32768ll * z.gen[static_cast<std::size_t>(coarse)]; };
            const std::int64_t start = s.start + offset(kStartOffset, kStartCoarseOffset);
            const std::int64_t end = s.end + offset(kEndOffset, kEndCoarseOffset);
            const std::int64_t loop_start = s.loop_start + offset(kLoopStartOffset, kLoopStartCoarseOffset);
            const std::int64_t loop_end = s.loop_end + offset(kLoopEndOffset, kLoopEndCoarseOffset);
            // The zone must lie inside the smpl data and hold at most 2^24 frames, which bounds
            // what ReadFrames allocates.
            if (start < 0 || end <= start || end > smpl_frames_ || end - start > (1 << 24))
                Fail(where + ": sample '" + s.name + "' frames " + std::to_string(start) + ".." + std::to_string(end) + " lie outside the sample data");
            if (s.rate < 400 || s.rate > 200000) Fail(where + ": sample '" + s.name + "' has rate " + std::to_string(s.rate));
            ZoneSound zs;
            zs.preset_name = phdr_[preset].name;
            zs.sample_name = s.name;
            zs.rate = s.rate;
            const int modes = z.gen[kSampleModes] & 3;
            // Only sample modes 1 and 3 loop, and only with a loop of at least two frames inside
            // [start, end]; loop points are stored relative to start.
            zs.loop = (modes == 1 || modes == 3) && loop_start >= start && loop_end > loop_start + 1 && loop_end <= end;
            if (zs.loop) {
                zs.loop_start = static_cast<std::size_t>(loop_start - start);
                zs.loop_end = static_cast<std::size_t>(loop_end - start);
            }
            // A root key set on the zone (0..127) wins, then the sample's pitch if it is valid,
            // otherwise 60.
            zs.root_key = z.gen[kOverridingRootKey] >= 0 && z.gen[kOverridingRootKey] <= 127 ? z.gen[kOverridingRootKey]
                                                                                           : (s.pitch <= 127 ? s.pitch : 60);
            // Example: coarse 1, fine -10 and correction 3 give 93 cents.
            zs.tune_cents = 100.0 * z.gen[kCoarseTune] + z.gen[kFineTune] + s.correction;
            zs.scale_tuning = z.gen[kScaleTuning];
            zs.generators = z.gen;
            // The right half of a stereo pair is kept only when nothing else plays the key.
            if ((s.type & 0x7FFF) == 2) {
                // Only the first right-half zone is kept, with its frames read now; any mono or
                // left zone found later returns at once instead.
                if (!right_only) {
                    right_only = std::move(zs);
                    right_only->frames = ReadFrames(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end));
                }
                continue;
            }
            zs.frames = ReadFrames(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end));
            return zs;
        }
    }
    if (right_only) return std::move(*right_only);
    Fail(where + ": no zone plays it");
}

// The file is positioned at smpl_offset_ + 2 * start; clear() first resets the fail or eof state
// left by earlier reads, so that seekg works.
std::vector<float> SoundFont::ReadFrames(std::uint32_t start, std::uint32_t end) {
    const std::size_t count = end - start;
    std::vector<unsigned char> raw(count * 2);
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(smpl_offset_ + 2ull * start));
    if (!file_.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()))) Fail("cannot read sample frames");
    std::vector<float> frames(count);
    // Signed 16-bit frames scaled by 1/32768: -32768 maps to -1 and 32767 to just under 1.
    for (std::size_t i = 0; i < count; ++i) frames[i] = static_cast<float>(static_cast<std::int16_t>(U16(&raw[2 * i]))) / 32768.0f;
    return frames;
}

}  // namespace instruments
