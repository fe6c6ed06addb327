// The GF1's output: voice frames at 617,400 / voices a second, held to the
// 44.1 kHz DAC, and the voice events the frames bring.
#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/clock_edges.h"
#include "pc/gf1.h"
#include "pc/machine.h"

namespace pc {

namespace {

// Output is handed on in pieces of at most this many frames.
constexpr std::int64_t kMaxChunk = 2048;

// With 14 voices the frames come at the DAC's own rate, `offset` ns after
// its samples. Both clocks put edge n at ceil(n * c) past their start
// (c = 1e9 / 44100), so sample d sees frame d - m as the last one made for
// the smallest m with ceil(d c) - ceil((d - m) c) >= offset. That
// difference is floor(m c) or ceil(m c) depending on d: m is the same for
// every sample unless offset falls between the two for some m. True, with
// that m as the lag, when it is the same for all.
bool SameRateLag(VirtualTime offset, std::int64_t& lag) {
    constexpr std::int64_t kRate = Gf1::kDacRate;
    if (offset > kSecond * 3600 || offset < -kSecond * 3600) return false;
    // The smallest m with floor(m c) >= offset: m >= offset * rate / 1e9.
    const std::int64_t product = offset * kRate;
    std::int64_t m = product / kSecond;
    if (m * kSecond < product) ++m;
    // One less must never do: ceil((m - 1) c) < offset, (m - 1) 1e9 <= (offset - 1) rate.
    if ((m - 1) * kSecond > (offset - 1) * kRate) return false;
    lag = m;
    return true;
}

// The count of DAC samples (from sample 0 at time 0) before time t: those
// n with ceil(n * 1e9 / 44100) < t, that is n <= (t - 1) * 44100 / 1e9.
// Past four days of machine time the product would overflow: split at
// whole seconds then.
std::int64_t DacSamplesBefore(VirtualTime t) {
    if (t <= 0) return 0;
    constexpr auto kRate = static_cast<std::uint64_t>(Gf1::kDacRate);
    constexpr auto kNs = static_cast<std::uint64_t>(kSecond);
    const auto before = static_cast<std::uint64_t>(t - 1);
    if (before < UINT64_MAX / kRate) return static_cast<std::int64_t>(before * kRate / kNs + 1);
    return static_cast<std::int64_t>(before / kNs * kRate + before % kNs * kRate / kNs + 1);
}

}  // namespace

// The first instant at which a clock of `rate` has made `n` edges after
// its edge 0; ClocksAt of it is n again, so "frames due by t" and "time of
// frame n" agree exactly.
VirtualTime Gf1::EdgeTime(std::int64_t n, int rate) {
    VirtualTime t = TimeOfClock(n, rate);
    if (ClocksAt(t, rate) < n) ++t;
    return t;
}

VirtualTime Gf1::FrameTime(std::int64_t frame) const { return frame_base_ + EdgeTime(frame, OutputRate()); }

void Gf1::CatchUp(VirtualTime now) { RenderTo(now); }

void Gf1::RenderTo(VirtualTime now) {
    if (now < frame_base_) return;
    // A card whose DAC was never switched on is not in use (the program may
    // play through another card): it gives nothing to the audio output.
    // A card with output and no frame due has nothing to do: the cheap
    // answer to the many port accesses between two frames.
    AudioSink* sink = dac_used_ ? machine_.Audio() : nullptr;
    if (sink && now < NextFrameTime()) return;
    // Voice frames are due at frame_base_ + k / rate, DAC samples at
    // dac_base_ + n / 44100; each DAC sample holds the last voice frame
    // made by its time.
    const int rate = OutputRate();
    const std::int64_t due = ClocksAt(now - frame_base_, rate) + 1;
    const std::int64_t dac_due = ClocksAt(now - dac_base_, kDacRate) + 1;
    const bool running = (reset_ & 0x01) != 0;
    const bool mute = !running || (reset_ & 0x02) == 0;
    bool irq = false;
    while (frames_done_ < due) {
        const auto n = static_cast<std::uint32_t>(std::min(due - frames_done_, kMaxChunk));
        const std::int64_t chunk_end = frames_done_ + n;
        if (!sink) {
            if (running) irq = voices_.Advance(active_voices_, n) || irq;
            frames_done_ = chunk_end;
            continue;
        }
        // Sized once: a chunk uses the front of it.
        if (frames_.empty()) frames_.resize(static_cast<std::size_t>(kMaxChunk) * 2);
        const std::size_t used = static_cast<std::size_t>(n) * 2;
        if (running) irq = voices_.Render(active_voices_, frames_.data(), n, mute) || irq;
        else std::fill_n(frames_.begin(), used, std::int16_t{0});
        const std::size_t held = HoldForDac(chunk_end, dac_due);
        last_frame_[0] = frames_[used - 2];
        last_frame_[1] = frames_[used - 1];
        frames_done_ = chunk_end;
        if (held != 0) sink->Write(kDacRate, 2, dac_.data(), held);
    }
    if (!sink) dac_done_ = std::max(dac_done_, dac_due);
    if (irq) UpdateIrq(true);
}

std::size_t Gf1::HoldForDac(std::int64_t chunk_end, std::int64_t dac_due) {
    // DAC sample d plays the last frame made by its time: the largest k
    // with FrameTime(k) <= its time, or the frame held from the last chunk
    // when that is older than this chunk's first.
    if (dac_done_ >= dac_due) return 0;
    const int rate = OutputRate();
    const std::int64_t frames_start = frames_done_;
    const std::int16_t* frames = frames_.data();
    auto frame_of = [&](std::int64_t k) { return k >= frames_start ? frames + (k - frames_start) * 2 : last_frame_; };
    std::int64_t d = dac_done_;
    std::int64_t lag = 0;
    if (rate == kDacRate && SameRateLag(frame_base_ - dac_base_, lag)) {
        // The frame clock runs at the DAC's rate: sample d plays frame
        // d - lag, so the samples are the frames as they are, after any
        // that still play the frame held from the last chunk.
        const std::int64_t end = std::min(dac_due, chunk_end + lag);
        if (end <= d) return 0;
        if (dac_.size() < static_cast<std::size_t>(end - d) * 2) dac_.resize(static_cast<std::size_t>(end - d) * 2);
        std::int16_t* out = dac_.data();
        for (; d < end && d - lag < frames_start; d++, out += 2) std::copy_n(last_frame_, 2, out);
        if (d < end) std::copy_n(frame_of(d - lag), (end - d) * 2, out);
        const auto held = static_cast<std::size_t>(end - dac_done_);
        dac_done_ = end;
        return held;
    }
    // The frame walk goes on from where the last hold left it, unless the
    // frame clock changed or samples were skipped (no output).
    if (!edges_placed_ || placed_for_ != d) {
        const VirtualTime first = dac_base_ + EdgeTime(d, kDacRate);
        frame_edges_.Start(first < frame_base_ ? 0 : ClocksAt(first - frame_base_, rate) + 1, rate);
        edges_placed_ = true;
    }
    ClockEdges frame_edges = frame_edges_;  // the first frame after sample d's
    std::int64_t k = frame_edges.Index() - 1;
    // The voice clock is slower than the DAC's (15 voices and more) or as
    // fast: each frame plays for at most three samples, so three are
    // written each time and the count moves on by as many as it plays.
    const std::size_t most = static_cast<std::size_t>(std::max<std::int64_t>(chunk_end - k, 0) + 1) * 3;
    if (dac_.size() < most * 2) dac_.resize(most * 2);
    std::int16_t* out = dac_.data();
    const VirtualTime offset = frame_base_ - dac_base_;
    // The first sample at or after frame k + 1's time.
    auto next_frame_sample = [&] { return std::max(d, DacSamplesBefore(frame_edges.Time() + offset)); };
    auto put = [&](const std::int16_t* frame, std::int64_t until) {
        std::uint32_t both;
        std::memcpy(&both, frame, sizeof both);
        std::memcpy(out, &both, sizeof both);
        std::memcpy(out + 2, &both, sizeof both);
        std::memcpy(out + 4, &both, sizeof both);
        out += (until - d) * 2;
        d = until;
    };
    // Samples that still play a frame from before this chunk (the one held).
    while (d < dac_due && k < chunk_end && k < frames_start) {
        const std::int64_t after = next_frame_sample();
        put(last_frame_, std::min(after, dac_due));
        if (d == after) {
            frame_edges.Next();
            ++k;
        }
    }
    if (d < dac_due && k < chunk_end) {
        const std::int16_t* frame = frames + (k - frames_start) * 2;
        for (;;) {
            const std::int64_t after = next_frame_sample();
            if (after >= dac_due) {
                put(frame, dac_due);
                if (after == dac_due) {
                    frame_edges.Next();
                    ++k;
                }
                break;
            }
            put(frame, after);
            frame_edges.Next();
            frame += 2;
            if (++k == chunk_end) break;
        }
    }
    frame_edges_ = frame_edges;
    placed_for_ = d;
    const auto held = static_cast<std::size_t>(d - dac_done_);
    dac_done_ = d;
    return held;
}

void Gf1::SetActiveVoices(int voices) {
    voices = std::clamp(voices, 14, 32);
    if (voices == active_voices_) return;
    // Frames up to now are rendered at the old rate; the new rate counts from here.
    frame_base_ = FrameTime(frames_done_);
    frames_done_ = 0;
    next_frame_ = -1;
    edges_placed_ = false;
    plan_known_ = false;
    event_frame_ = -1;
    stale_predictions_ = ~0u;
    active_voices_ = voices;
}

void Gf1::PlanVoiceEvent() {
    if (!(reset_ & 0x01)) {
        // Voices held in reset do not move while frames go by.
        stale_predictions_ = ~0u;
        plan_known_ = false;
        voice_event_.Cancel();
        return;
    }
    // A voice's prediction holds, counted in frames, until it is written or
    // clocked through an event: between events it counts down one a frame.
    stale_predictions_ |= voices_.TakeEventVoices();
    // The first frame is the last plan's, moved by the predictions made
    // again; only a voice that had the first frame and now predicts a later
    // one makes a search of all of them.
    const std::uint32_t active = active_voices_ >= 32 ? ~0u : (1u << active_voices_) - 1;
    std::uint64_t first = planned_first_;
    bool search = !plan_known_;
    std::uint32_t capped = 0;
    for (std::uint32_t stale = stale_predictions_; stale != 0; stale &= stale - 1) {
        const int i = std::countr_zero(stale);
        const std::uint32_t f = voices_[i].FramesToNextIrq();
        const std::uint64_t frame = f == 0 ? kNoIrq : static_cast<std::uint64_t>(frames_done_) + f - 1;
        if (active & (1u << i)) {
            if (irq_frame_[i] == first && frame > first) search = true;
            first = std::min(first, frame);
        }
        irq_frame_[i] = frame;
        // A prediction cut at its cap is no count-down: made again each time.
        if (f >= Gf1Voice::kMaxIrqFrames) capped |= 1u << i;
    }
    stale_predictions_ = capped;
    if (search) {
        first = kNoIrq;
        for (int i = 0; i < active_voices_; ++i) first = std::min(first, irq_frame_[i]);
    }
    planned_first_ = first;
    plan_known_ = true;
    if (first == kNoIrq) {
        voice_event_.Cancel();
        return;
    }
    // The event happens while frame `first` is made; most plans find the
    // frame of the last one.
    if (static_cast<std::int64_t>(first) != event_frame_) {
        event_frame_ = static_cast<std::int64_t>(first);
        event_frame_time_ = FrameTime(event_frame_);
    }
    voice_event_.Arm(std::max(machine_.Now(), event_frame_time_));
}

VirtualTime Gf1::NextFrameTime() {
    if (next_frame_ != frames_done_) {
        // A few frames on: walk the frame clock; else place it anew.
        if (next_frame_ >= 0 && frames_done_ > next_frame_ && frames_done_ - next_frame_ <= 8) {
            while (next_frame_edges_.Index() < frames_done_) next_frame_edges_.Next();
        } else {
            next_frame_edges_.Start(frames_done_, OutputRate());
        }
        next_frame_ = frames_done_;
        next_frame_time_ = frame_base_ + next_frame_edges_.Time();
    }
    return next_frame_time_;
}

}  // namespace pc
