/*
 * Records a machine as video. A scheduler timer takes a picture at each VGA retrace, the card's
 * sound comes in through Write, and each becomes a Job in a FIFO queue that one worker thread
 * drains into writer_. The queue is bounded by bytes, so the machine blocks in Enqueue when the
 * encoder lags. Stop flushes the sound, queues a finish job, joins the worker and reports its
 * result.
 */
#include "app/runner/video_recorder.h"

#include <algorithm>
#include <cstdio>

namespace runner {

namespace {

// Pictures and sound waiting for the encoder: past this the machine waits.
// A few dozen pictures, a fraction of a second of mode 13h.
constexpr std::size_t kMostQueuedBytes = 32u << 20;

}  // namespace

VideoRecorder::~VideoRecorder() {
    std::string ignored;
    Stop(ignored);
}

bool VideoRecorder::Start(pc::Machine& machine, const std::string& path, const VideoFormat& format, std::string& error) {
    if (Recording()) {
        error = "a video is being recorded already";
        return false;
    }
    if (!writer_.Open(path, format, error)) return false;
    std::string font_error;
    auto font = LoadSystemVgaFont(font_error);
    if (!font) std::fprintf(stderr, "tavren: %s; text mode records as a black screen\n", font_error.c_str());
    grabber_ = std::make_unique<FrameGrabber>(std::move(font));
    machine_ = &machine;
    path_ = path;
    format_ = format;
    start_ = last_ = machine.Now();
    sound_started_ = false;
    finished_ok_ = true;
    finish_error_.clear();
    scaled_.assign(static_cast<std::size_t>(format.width) * static_cast<std::size_t>(format.height), 0);
    worker_ = std::thread([this] { Work(); });
    timer_ = std::make_unique<pc::Timer>(machine.scheduler, [this](pc::VirtualTime t) { OnRetrace(t); });
    Take(start_);
    // Start + 1 picks the next retrace after the first picture rather than one at the start
    // itself.
    timer_->Arm(pc::Vga::NextRetraceStart(start_ + 1));
    return true;
}

void VideoRecorder::OnRetrace(pc::VirtualTime t) {
    Take(t);
    timer_->Arm(pc::Vga::NextRetraceStart(t + 1));
}

void VideoRecorder::Take(pc::VirtualTime t) {
    last_ = t;
    Job job;
    job.at = t - start_;
    int first = 0, last = 0;
    // When Grab gives no picture, the job is queued without one but still carries its time.
    if (grabber_->Grab(*machine_, t, first, last)) {
        job.kind = JobKind::kPicture;
        job.picture = grabber_->Picture();
        job.first_row = first;
        job.last_row = last;
    }
    Enqueue(std::move(job));
}

void VideoRecorder::Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) {
    if (!Recording() || frames == 0 || rate_hz <= 0 || (channels != 1 && channels != 2)) return;
    Job job;
    job.kind = JobKind::kSound;
    // The card hands over what it made up to now: the block began that
    // long before. Only the first block's time counts; the rest follow on.
    if (!sound_started_) {
        sound_started_ = true;
        // Example: a first block of 441 frames at 44100 Hz spans 10 ms, so it is placed 10 ms
        // before now, but never before the recording's start.
        const auto length = static_cast<pc::VirtualTime>(frames) * pc::kSecond / rate_hz;
        job.at = std::max<pc::VirtualTime>(machine_->Now() - start_ - length, 0);
    }
    job.rate_hz = rate_hz;
    job.channels = channels;
    job.samples.assign(samples, samples + frames * static_cast<std::size_t>(channels));
    Enqueue(std::move(job));
}

bool VideoRecorder::Stop(std::string& error) {
    if (!Recording()) return true;
    // The card's output up to now, then the end.
    machine_->FlushAudio();
    // The timer is removed first, so no retrace job can follow the finish.
    timer_.reset();
    Job finish;
    finish.kind = JobKind::kFinish;
    // The end is never earlier than the last picture taken.
    finish.at = std::max(machine_->Now(), last_) - start_;
    last_ = std::max(machine_->Now(), last_);
    Enqueue(std::move(finish));
    // Jobs come out in order, so the worker writes everything queued before the finish and then
    // returns; finished_ok_ is read only after this join.
    worker_.join();
    machine_ = nullptr;
    grabber_.reset();
    if (finished_ok_) return true;
    error = finish_error_;
    return false;
}

pc::VirtualTime VideoRecorder::Length() const { return last_ - start_; }

// Enqueue and Work both count with this, so queued_bytes_ returns to zero when the queue empties.
// Example: a 320 by 200 picture counts 256000 bytes plus sizeof(Job).
std::size_t VideoRecorder::BytesOf(const Job& job) {
    return job.picture.pixels.size() * sizeof(std::uint32_t) + job.samples.size() * sizeof(std::int16_t) + sizeof(Job);
}

void VideoRecorder::Enqueue(Job job) {
    std::unique_lock lock(mutex_);
    // The check comes before adding, so one job larger than the cap still goes in while the queue
    // is below it.
    changed_.wait(lock, [this] { return queued_bytes_ < kMostQueuedBytes; });
    queued_bytes_ += BytesOf(job);
    jobs_.push_back(std::move(job));
    changed_.notify_all();
}

void VideoRecorder::Scale(const Job& job) {
    const Picture& p = job.picture;
    const bool resized = p.width != scaler_.SourceWidth() || p.height != scaler_.SourceHeight();
    scaler_.Configure(p.width, p.height, format_.width, format_.height);
    int first = 0, end = format_.height;
    // With the size unchanged, only the output rows covering the changed source rows are scaled,
    // and scaled_ keeps the rest from earlier pictures; a new size redoes every row.
    if (!resized) scaler_.OutputRowsFor(job.first_row, job.last_row, first, end);
    const auto width = static_cast<std::size_t>(format_.width);
    scaler_.Scale(p.pixels.data(), first, end, scaled_.data() + static_cast<std::size_t>(first) * width, width);
}

void VideoRecorder::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
            queued_bytes_ -= BytesOf(job);
            // Wakes a machine waiting in Enqueue; encoding then runs outside the lock.
            changed_.notify_all();
        }
        switch (job.kind) {
        case JobKind::kPicture:
            if (writer_.Failed()) break;  // the failure is told at the end, progress is not
            Scale(job);
            writer_.Show(scaled_.data(), job.at);
            if (progress_) progress_(job.at);
            break;
        case JobKind::kAdvance:
            if (writer_.Failed()) break;
            writer_.Advance(job.at);
            if (progress_) progress_(job.at);
            break;
        case JobKind::kSound:
            writer_.Sound(job.rate_hz, job.channels, job.samples.data(), job.samples.size() / static_cast<std::size_t>(job.channels),
                          job.at);
            break;
        // The finish stores the writer's result and ends the thread.
        case JobKind::kFinish: finished_ok_ = writer_.Finish(job.at, finish_error_); return;
        }
    }
}

void InstallVideoRecorder() {
    SetVideoCaptureMaker([]() -> std::unique_ptr<VideoCapture> { return std::make_unique<VideoRecorder>(); });
}

}  // namespace runner
