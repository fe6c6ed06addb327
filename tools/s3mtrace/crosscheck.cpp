// s3m_crosscheck: compares the order/row sequence and its timing that the
// music library plays with what a general-purpose player (libopenmpt, used
// here and nowhere in the program) plays, over the first five minutes or to
// the first end of song.
//
// Where the two differ, the difference must come from a rule this library
// keeps on purpose; each such module is listed below with the rule.
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/s3mtrace/trace_run.h"

namespace {

namespace fs = std::filesystem;

// Both runs stop after this many seconds; Compare also uses it to tell a song that ends early from
// one that is cut off at the limit.
constexpr double kCompareSeconds = 300;
constexpr int kReferenceRate = 48000;  // frames per second of the reference render
// The reference's position is read once per chunk, so each row change is dated to the start of the
// chunk in which it was seen.
constexpr std::size_t kReferenceChunk = 48;  // 1 ms: the time resolution of a row change
// Tick lengths are whole frames in the reference player and exact here:
// allow a little drift as well as a tick's worth of offset.
constexpr double kTimeSlackSeconds = 0.05;
// The allowed time difference grows with time: 0.05 s plus 0.3 %, so at 200 s a row may be up to
// 0.65 s off.
constexpr double kTimeSlackFraction = 0.003;

// Modules whose rows or timing differ, and the rule of this library that
// makes them differ. A backward jump is checked: every row both sides play
// must agree, and the reference must stop on a row it has played before.
enum class Check { kBackwardJump, kAnyDifference };
// check chooses how a listed difference is accepted; why is printed alongside it.
struct Explanation {
    Check check;
    const char* why;
};

constexpr const char* kBackwardJumpRule =
    "A song ends only by running past the end of its order list: after a B jump back to an earlier entry it plays on "
    "(and the end-of-song callback never comes); the reference stops at the first row it plays a second time.";
constexpr const char* kOrder255Rule =
    "Order entry 255 is passed over: playback goes on with the entries after it and ends only past the end of the "
    "list; the reference ends the song at 255.";
constexpr const char* kLoopWithJumpRule =
    "SBx and B/C on one row act in channel order on order, row and start row (SBx steps one entry back from what an "
    "earlier B set; a later B or C replaces the loop's target); the reference gives the loop its own priority.";

// Keyed by bare file name, so a file with the same name in any directory that is given takes the
// same entry. A kBackwardJump entry is accepted only when Compare sets reference_stops_at_repeat,
// and a kAnyDifference entry accepts any difference. Any listed name also excuses a module that
// loads on one side only.
const std::map<std::string, Explanation> kExplained = {
    // Songs.
    {"a740g-Music_3.s3m", {Check::kBackwardJump, kBackwardJumpRule}},
    {"a740g-SATELL.s3m", {Check::kBackwardJump, kBackwardJumpRule}},
    {"a740g-Shared_Dig.s3m", {Check::kBackwardJump, kBackwardJumpRule}},
    {"defgsus-TRASH1-HOWZ6.s3m", {Check::kBackwardJump, kBackwardJumpRule}},
    {"libxmp-data_jack.s3m", {Check::kBackwardJump, kBackwardJumpRule}},
    {"libxmp-inside_out.s3m", {Check::kBackwardJump, kBackwardJumpRule}},
    // Test modules.
    {"mm2flash.s3m", {Check::kBackwardJump, kBackwardJumpRule}},
    {"pattern_loop_imf.s3m", {Check::kBackwardJump, kBackwardJumpRule}},
    {"pattern_loop_mpt.s3m", {Check::kBackwardJump, kBackwardJumpRule}},
    {"ASSAULT.S3M", {Check::kAnyDifference, kOrder255Rule}},
    {"order255_mid.s3m", {Check::kAnyDifference, kOrder255Rule}},
    {"adlib-corrupted.s3m",
     {Check::kAnyDifference,
      "Only channels whose setting is 15 or less are played: entries on the AdLib channels (settings 16..31), their "
      "speed changes included, are read and passed over; the reference acts on them."}},
    {"pattern_jump_mpt_break.s3m",
     {Check::kAnyDifference,
      "B and C on one row act in channel order: a B decoded after a C sets the start row back to 0; the reference "
      "keeps the C's row whatever the order."}},
    {"pattern_jump_st3_break.s3m",
     {Check::kAnyDifference,
      "B and C on one row act in channel order: a B decoded after a C sets the start row back to 0; the reference "
      "keeps the C's row whatever the order."}},
    {"pattern_loop_st321.s3m",
     {Check::kAnyDifference,
      "SBx jumps back to the row of the pattern's last SB0 (row 0 when there is none); the reference starts the next "
      "loop after the end of the previous one."}},
    {"pattern_loop_imf_breakjump.s3m", {Check::kAnyDifference, kLoopWithJumpRule}},
    {"pattern_loop_mpt_breakjump.s3m", {Check::kAnyDifference, kLoopWithJumpRule}},
    {"pattern_loop_st301_breakjump.s3m", {Check::kAnyDifference, kLoopWithJumpRule}},
    {"pattern_loop_st321_breakjump.s3m", {Check::kAnyDifference, kLoopWithJumpRule}},
    {"PatternDelays.s3m",
     {Check::kAnyDifference,
      "Every SEx decoded in a row sets the delay, so the last channel's counts (SEF here: 16 rows' time); the "
      "reference takes the first."}},
    {"PatternDelaysRetrig.s3m",
     {Check::kAnyDifference,
      "Every SEx decoded in a row sets the delay, so the last channel's counts (SEF here: 16 rows' time); the "
      "reference takes the first."}},
    {"weirdloop.s3m",
     {Check::kAnyDifference,
      "Order list [0, 255] and a C on the first row: the row advance runs past the end of the list at once, so the "
      "song ends on the tick of its first row."}},
    {"C70_break.s3m",
     {Check::kAnyDifference,
      "A pattern break to row 70 gives the next entry one row without notes, then the entry after it from row 0; "
      "the reference ignores a break beyond row 63."}},
    {"T10_rowfx.s3m",
     {Check::kAnyDifference, "T with a parameter below 0x20 sets tempo 32; the reference treats it as a tempo slide."}},
    {"header_tempo20.s3m",
     {Check::kAnyDifference,
      "A header tempo below 32 is used as it is (20 here, 0.75 s a row at speed 6); the reference replaces it."}},
    {"defgsus-STILLE-is-IT.S3M",
     {Check::kAnyDifference, "No \"SCRM\" at offset 44: not an S3M file, refused here; the reference loads it in the "
                             "format it really is."}},
};

// One row as played: the order-list index, the row, and the seconds from the start.
struct RowAt {
    int order;
    int row;
    double time_s;
};

// Records one entry each time a row starts. The repeats of a row under a pattern delay are left
// out, and so is any row numbered 64 or more, so a break beyond row 63 leaves no entry on this
// side.
std::vector<RowAt> OurRows(const fs::path& file, bool& loaded) {
    std::vector<RowAt> rows;
    s3mtrace::RunLimits limits;
    limits.max_seconds = kCompareSeconds;
    const auto r = s3mtrace::Run(file, limits, [&](const s3mtrace::TickView& v) {
        if (v.row_tick && !v.delay_repeat && v.module.playedRow < 64)
            rows.push_back({v.module.playedOrder, v.module.playedRow, v.time_s});
        return true;
    });
    // Passes Run's load result back to the caller.
    loaded = r.loaded;
    return rows;
}

// Renders the module once, in mono, and notes every change of order or row, stamped with the
// frames rendered before the chunk in which it appeared.
std::vector<RowAt> ReferenceRows(const fs::path& file, bool& loaded) {
    std::vector<RowAt> rows;
    // Set to true only once the module has been built and configured; an exception leaves it as it
    // is and keeps the rows gathered so far.
    loaded = false;
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file into memory; a file that can't be read gives no bytes.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        openmpt::module mod(bytes);
        mod.select_subsong(0);
        // A repeat count of 0 plays the song once, so the reference stops at its end rather than
        // looping.
        mod.set_repeat_count(0);
        mod.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
        loaded = true;
        std::int16_t buffer[kReferenceChunk];
        std::size_t frames = 0;
        int last_order = -1;
        int last_row = -1;
        const auto frame_limit = static_cast<std::size_t>(kCompareSeconds * kReferenceRate);
        while (frames < frame_limit) {
            const std::size_t got = mod.read(kReferenceRate, kReferenceChunk, buffer);
            const int order = mod.get_current_order();
            const int row = mod.get_current_row();
            // The first read always records a row, because last_order and last_row start at -1.
            if (order != last_order || row != last_row) rows.push_back({order, row, static_cast<double>(frames) / kReferenceRate});
            last_order = order;
            last_row = row;
            // The position after the final, empty read is recorded before the loop ends.
            if (got == 0) break;
            frames += got;
        }
    } catch (const std::exception&) {
    }
    // The reference shows the first row at the end of its first chunk.
    if (!rows.empty()) {
        // Makes all times relative to the first recorded row.
        const double first = rows.front().time_s;
        for (auto& r : rows) r.time_s -= first;
    }
    return rows;
}

// same is false when there is a difference; text holds the mismatch or a summary.
struct Outcome {
    bool same = true;
    bool reference_stops_at_repeat = false;  // all common rows agree, the reference stops on a row seen before
    std::string text;
};

// Pairs rows by index up to the length of the shorter list. The first pair that differs in order,
// in row, or in time beyond the slack ends the comparison, with that pair in the text.
Outcome Compare(const std::vector<RowAt>& ours, const std::vector<RowAt>& theirs) {
    Outcome out;
    const std::size_t n = std::min(ours.size(), theirs.size());
    char text[256];
    for (std::size_t i = 0; i < n; ++i) {
        const RowAt& a = ours[i];
        const RowAt& b = theirs[i];
        const double slack = kTimeSlackSeconds + kTimeSlackFraction * b.time_s;
        if (a.order != b.order || a.row != b.row || std::fabs(a.time_s - b.time_s) > slack) {
            std::snprintf(text, sizeof text, "row %zu: here order %d row %d at %.3f s, reference order %d row %d at %.3f s", i,
                          a.order, a.row, a.time_s, b.order, b.row, b.time_s);
            out.same = false;
            out.text = text;
            return out;
        }
    }
    // After the loop, ends more than 2 s apart also count as a difference when the earlier one
    // falls before 298 s: ours at 300 s against theirs at 120 s differs, while 299.5 s against 300
    // s does not.
    const double end_ours = ours.empty() ? 0 : ours.back().time_s;
    const double end_theirs = theirs.empty() ? 0 : theirs.back().time_s;
    std::snprintf(text, sizeof text, "%zu rows agree; here %zu rows to %.1f s, reference %zu rows to %.1f s", n, ours.size(),
                  end_ours, theirs.size(), end_theirs);
    out.text = text;
    // Runs only when this side plays past the reference's last row. If that last row also appears
    // earlier in the reference, the reference stopped at a repeat, which kBackwardJump entries
    // require; n > 0 keeps theirs non-empty for end() - 1.
    if (ours.size() > n && n > 0) {
        const RowAt& last = theirs.back();
        out.reference_stops_at_repeat = std::any_of(theirs.begin(), theirs.end() - 1, [&](const RowAt& r) {
            return r.order == last.order && r.row == last.row;
        });
        std::snprintf(text, sizeof text, "; here order %d row %d goes on to order %d row %d", ours[n - 1].order, ours[n - 1].row,
                      ours[n].order, ours[n].row);
        out.text += text;
    }
    // One side stopping well before the other, short of the five minutes, is
    // a difference (the end of song here, a repeat or the end there).
    if (std::fabs(end_ours - end_theirs) > 2.0 && std::min(end_ours, end_theirs) < kCompareSeconds - 2) out.same = false;
    return out;
}

// Collects every file under dir whose extension is .s3m in any case, sorted so the report comes in
// a fixed order. A directory that can't be opened gives an empty list through the error code.
std::vector<fs::path> Modules(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (e.is_regular_file() && ext == ".s3m") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// Arguments: --report prints as usual but always exits 0; --dump FILE prints both row lists side
// by side and exits at once, ignoring what follows; anything else is a directory to scan.
int main(int argc, char** argv) {
    bool report_only = false;
    std::vector<fs::path> dirs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--report") {
            report_only = true;
        } else if (a == "--dump" && i + 1 < argc) {
            // Both sequences side by side, for looking into one module.
            bool loaded = false;
            const auto ours = OurRows(argv[++i], loaded);
            // In a dump the load flag is shared and unused, so a side that fails just prints fewer
            // rows.
            const auto theirs = ReferenceRows(argv[i], loaded);
            for (std::size_t k = 0; k < std::max(ours.size(), theirs.size()); ++k) {
                if (k < ours.size()) std::printf("%3d %2d %9.3f", ours[k].order, ours[k].row, ours[k].time_s);
                else std::printf("%16s", "");
                if (k < theirs.size()) std::printf("   %3d %2d %9.3f", theirs[k].order, theirs[k].row, theirs[k].time_s);
                std::printf("\n");
            }
            return 0;
        } else {
            dirs.emplace_back(a);
        }
    }
    // Exits with 2 when no directory is given.
    if (dirs.empty()) {
        std::fputs("usage: s3m_crosscheck [--report] DIR...  |  s3m_crosscheck --dump FILE\n", stderr);
        return 2;
    }
    int unexplained = 0;
    int checked = 0;
    for (const auto& dir : dirs) {
        std::error_code ec;
        // A missing directory is reported and skipped, and it doesn't count as checked.
        if (!fs::is_directory(dir, ec)) {
            std::printf("skipped: no directory %s\n", dir.c_str());
            continue;
        }
        for (const auto& file : Modules(dir)) {
            bool ours_loaded = false;
            bool theirs_loaded = false;
            const auto ours = OurRows(file, ours_loaded);
            const auto theirs = ReferenceRows(file, theirs_loaded);
            const std::string name = file.filename().string();
            ++checked;
            // A load failure on either side skips the comparison. It counts as unexplained only
            // when exactly one side loaded and the file isn't listed; when both fail, the file
            // counts as checked but not as a difference.
            if (!ours_loaded || !theirs_loaded) {
                std::printf("%s: loaded here %s, by the reference %s\n", name.c_str(), ours_loaded ? "yes" : "no",
                            theirs_loaded ? "yes" : "no");
                if (ours_loaded != theirs_loaded && !kExplained.count(name)) ++unexplained;
                continue;
            }
            const Outcome o = Compare(ours, theirs);
            const auto why = kExplained.find(name);
            // A listed kBackwardJump module is excused only when the reference stopped on a
            // repeated row.
            const bool explained = why != kExplained.end() && (why->second.check == Check::kAnyDifference ||
                                                               o.reference_stops_at_repeat);
            if (o.same) {
                std::printf("%s: same (%s)\n", name.c_str(), o.text.c_str());
            } else if (explained) {
                std::printf("%s: differs, explained: %s\n    %s\n", name.c_str(), why->second.why, o.text.c_str());
            } else {
                std::printf("%s: DIFFERS: %s\n", name.c_str(), o.text.c_str());
                ++unexplained;
            }
        }
    }
    // 77 is the exit code that test harnesses such as Automake and Meson read as a skipped test.
    if (checked == 0) return 77;  // nothing to compare: the corpus is not here
    // Exits with 1 when any difference or one-sided load is unexplained, unless --report was
    // given.
    return report_only || unexplained == 0 ? 0 : 1;
}
