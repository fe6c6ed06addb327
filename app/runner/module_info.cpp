/*
 * Describes a module file for people, for --info output and the sample list. DescribeModule plays
 * the file silently and, on the first tick only, collects the title, any truncation note, counts,
 * tracker, speeds and one line per instrument. After the run it adds the song's length.
 * ClaimedSize follows the instrument and pattern pointers to the farthest byte they reference, and
 * TruncationNote compares that reach with the loaded image's size. SamplesOf turns each instrument
 * slot into a SampleInfo.
 */
#include "app/runner/module_info.h"

#include <algorithm>

#include "app/runner/cp437.h"
#include "app/runner/player.h"
#include "app/runner/silent_run.h"
#include "music/s3m_image.h"
#include "music/sample_view.h"

namespace runner {

namespace {

// Offsets read by this file: kTrackerVersion within the module image, kInsName and its fixed
// length within an instrument header.
constexpr std::uint32_t kTrackerVersion = 0x28;
constexpr std::uint32_t kInsName = 0x30;
constexpr std::uint32_t kInsNameLength = 28;

// The tracker that saved the file, from the header's version word: the
// top nibble names the tracker, the rest its version in BCD.
std::string TrackerName(std::uint16_t version) {
    // Indexed by the version's top nibble. 0x1320 prints "Scream Tracker 3.20 (0x1320)": the low
    // nibble of the high byte, then the low byte in hex.
    static constexpr const char* kTrackers[] = {"unknown", "Scream Tracker", "Imago Orpheus", "Impulse Tracker",
                                                "Schism Tracker", "OpenMPT", "BeRoTracker", "CreamTracker"};
    const unsigned kind = version >> 12;
    char text[64];
    // Kind 0 takes the "unknown" branch too, though slot 0 of kTrackers also says "unknown".
    if (kind >= 1 && kind < sizeof kTrackers / sizeof kTrackers[0])
        std::snprintf(text, sizeof text, "%s %X.%02X (0x%04X)", kTrackers[kind], (version >> 8) & 0xF, version & 0xFF, version);
    else
        std::snprintf(text, sizeof text, "unknown (0x%04X)", version);
    return text;
}

}  // namespace

std::uint64_t ClaimedSize(const ModuleRecord& m) {
    using namespace s3m_image;
    // The walk starts at the offset PanTable returns. Pointers are 16-bit paragraph numbers, so
    // each is multiplied by 16. A pointer slot that lies outside the image counts as 0 and is
    // skipped.
    std::uint64_t end = PanTable(m);
    const auto pointer_at = [&](std::uint32_t offset) {
        return Holds(m, offset, 2) ? static_cast<std::uint64_t>(Get16(m.image + offset)) * 16 : 0;
    };
    for (std::uint32_t i = 0; i < m.instrumentCount; ++i) {
        const std::uint64_t header = pointer_at(InstrumentPointers(m) + 2 * i);
        if (header == 0) continue;
        // A header's whole length counts even when it runs past the image. Its sample data counts
        // only when the full header is inside the image and its type marks a sample.
        end = std::max(end, header + kInstrumentHeaderLength);
        if (!Holds(m, header, kInstrumentHeaderLength) || m.image[header + kInsType] != kInsTypeSample) continue;
        const std::uint8_t* h = m.image + header;
        const std::uint64_t data = static_cast<std::uint64_t>(Get16(h + kInsDataPointer)) * 16;
        // The length field is doubled for 16-bit samples: 1000 with the 16-bit flag set reaches
        // 2000 bytes past the data pointer.
        const std::uint64_t bytes = static_cast<std::uint64_t>(Get32(h + kInsLength)) * ((h[kInsFlags] & kInsFlag16Bit) ? 2 : 1);
        // A zero data pointer or zero length adds no sample bytes.
        if (data != 0 && bytes != 0) end = std::max(end, data + bytes);
    }
    for (std::uint32_t i = 0; i < m.patternCount; ++i) {
        const std::uint64_t pattern = pointer_at(PatternPointers(m) + 2 * i);
        if (pattern == 0) continue;
        // A packed pattern starts with its length, which counts those two bytes.
        end = std::max(end, pattern + (Holds(m, pattern, 2) ? std::max<std::uint64_t>(Get16(m.image + pattern), 2) : 2));
    }
    // The largest end seen. 64-bit sums keep pointer * 16 plus a 32-bit length from wrapping.
    return end;
}

std::string TruncationNote(const ModuleRecord& m) {
    const std::uint64_t claimed = ClaimedSize(m);
    // Nothing is claimed past the image, so the note is empty.
    if (claimed <= m.imageSize) return {};
    return " (truncated: " + std::to_string(m.imageSize) + " of " + std::to_string(claimed) +
           " bytes; what is missing plays as silence)";
}

std::vector<SampleInfo> SamplesOf(const ModuleRecord& module) {
    std::vector<SampleInfo> samples;
    // Instruments are numbered from 1. Each slot gets an entry, even one without a header, so
    // entry i is instrument i + 1.
    for (std::uint16_t n = 1; n <= module.instrumentCount; ++n) {
        SampleInfo info;
        if (const std::uint8_t* header = InstrumentHeaderAt(&module, n)) {
            // The name is the fixed 28-byte field, converted from CP437.
            info.name = Cp437TextToUtf8(std::string_view(reinterpret_cast<const char*>(header + kInsName), kInsNameLength));
            SampleView view;
            // Length and loop are filled in only when a sample view can be made from the header.
            if (SampleViewOf(&module, header, view)) {
                info.sample = true;
                info.length = view.lengthField;
                info.loop = view.loop;
            }
        }
        samples.push_back(info);
    }
    return samples;
}

bool DescribeModule(const std::string& path, std::string& text) {
    std::string facts;
    bool seen = false;
    SilentRunLimits limits;
    const SilentRunResult run = RunFileSilently(path, limits, [&](const TickView& v) {
        // Facts come from the first tick alone; later ticks add nothing.
        if (seen) return true;
        seen = true;
        const ModuleRecord& m = v.module;
        char line[160];
        facts += "  title        \"" + Cp437TextToUtf8(m.title) + "\"\n";
        // The note begins with a space, which follows the label.
        if (const std::string note = TruncationNote(m); !note.empty()) facts += "  file        " + note + "\n";
        std::snprintf(line, sizeof line, "  channels     %u\n  orders       %u\n  patterns     %u\n  instruments  %u\n",
                      static_cast<unsigned>(m.channelCount), static_cast<unsigned>(m.orderCount),
                      static_cast<unsigned>(m.patternCount), static_cast<unsigned>(m.instrumentCount));
        facts += line;
        facts += "  tracker      " + TrackerName(s3m_image::Get16(m.image + kTrackerVersion)) + "\n";
        std::snprintf(line, sizeof line, "  speed/tempo  %u/%u, global volume %u\n", static_cast<unsigned>(m.initialSpeed),
                      static_cast<unsigned>(m.initialTempo), static_cast<unsigned>(m.initialGlobalVolume));
        facts += line;
        const auto samples = SamplesOf(m);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const SampleInfo& s = samples[i];
            if (s.sample)
                std::snprintf(line, sizeof line, "    %02zu  %-28s  %6u bytes%s\n", i + 1, s.name.c_str(), s.length, s.loop ? ", loops" : "");
            else
                std::snprintf(line, sizeof line, "    %02zu  %-28s  no sample\n", i + 1, s.name.c_str());
            facts += line;
        }
        return true;
    });
    // A file that did not load gives only the reason line and false; facts gathered so far are
    // dropped.
    if (!run.loaded) {
        text = path + ": " + LoadFailureReason(path) + "\n";
        return false;
    }
    text = path + "\n" + facts;
    // The run either found the song's end or did not; the length line says which.
    text += "  length       " + (run.ended ? MinutesSecondsMillis(run.length_s) + " to the first end of song"
                                           : std::string("loops for ever (no end within 60 minutes)")) +
            "\n";
    return true;
}

}  // namespace runner
