#include "app/runner/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <deque>
#include <vector>

#include "app/runner/sound_file.h"
#include "app/runner/video_output_file.h"

namespace runner {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kNsPerMillisecond = 1'000'000;
// The lossless kind writes a picture that stands still again this often,
// so that the sound never runs far ahead of the pictures in the file and
// any moment is near a frame.
constexpr std::int64_t kStillRepeat = kNsPerSecond;
// The file's header needs the sound's format, which the first block from
// the card brings; pictures wait for it this long at most. A card that
// stays silent gets a silent track of this layout.
constexpr std::int64_t kWaitForSound = 10 * kNsPerSecond;
constexpr int kSilentRate = 44100;
constexpr int kSilentChannels = 2;
// AAC takes a few fixed rates only; every card's output is resampled to
// the one the GUS's DAC runs at.
constexpr int kSharedRate = 44100;
constexpr std::int64_t kSharedBitsPerChannel = 96000;
// FLAC's own block length; an encoder without one takes blocks this long.
constexpr int kFallbackFrameSize = 4096;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

}  // namespace

struct VideoWriter::Encoder {
    ~Encoder();

    bool Open(const std::string& file, const VideoFormat& f, std::string& error_out);
    bool OpenVideo();
    // Starts `context`'s encoder and gives the file a stream of its
    // parameters and time base; null (after Fail) when either fails.
    AVStream* OpenStream(AVCodecContext* context, const AVCodec* codec, const char* what);
    bool StartSound(int rate_hz, int channels, std::int64_t at);
    void Show(const std::uint32_t* pixels, std::int64_t at);
    void Advance(std::int64_t at);
    void Sound(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames, std::int64_t at);
    bool Finish(std::int64_t end);

    // Time has come to `at`: the constant-rate frames before it are due,
    // and a silent track when the card has said nothing for long.
    void Reach(std::int64_t at);
    // Constant-rate frames before `at` with the picture held now.
    void EmitFramesBefore(std::int64_t at);
    // One lossless frame of the picture held now, from `at` on.
    void EmitFrameAt(std::int64_t at);
    void Encode(AVCodecContext* codec, const AVFrame* frame);
    void Deliver(AVCodecContext* codec, PacketPtr packet);
    void WritePacket(AVCodecContext* codec, AVPacket* packet);
    void DrainSound(bool all);
    void Fail(const std::string& what);
    bool Ok() const { return error.empty(); }
    bool OpenFile();
    // Flushes and closes the file; cut back to its last whole part when
    // anything failed.
    void CloseFile();

    VideoFormat format;
    std::string path;
    std::string error;
    VideoOutputFile output;
    AVFormatContext* mux = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    SwsContext* to_yuv = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* picture = nullptr;  // the picture shown now, as the video encoder takes it
    AVFrame* block = nullptr;    // one block of sound for the audio encoder
    bool header_written = false;
    bool finished = false;
    bool holding = false;  // a picture has been shown
    std::int64_t latest = 0;
    std::int64_t next_frame = 0;      // shared kind: the next constant-rate frame
    std::int64_t last_pts = -1;       // lossless kind: the last frame's time in ms
    std::int64_t last_emitted = 0;
    std::deque<PacketPtr> waiting;    // video packets before the header
    PacketPtr held;                   // lossless kind: the last frame, until its duration is known
    int sound_channels = 0;
    std::int64_t sound_pts = 0;
    std::vector<std::int16_t> in_layout;
    std::vector<std::uint8_t*> converted;  // per plane
    int converted_capacity = 0;
};

VideoWriter::Encoder::~Encoder() {
    if (converted_capacity > 0) av_freep(&converted[0]);
    av_audio_fifo_free(fifo);
    swr_free(&resampler);
    sws_freeContext(to_yuv);
    av_frame_free(&picture);
    av_frame_free(&block);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (mux) {
        CloseFile();
        avformat_free_context(mux);
    }
}

bool VideoWriter::Encoder::OpenFile() {
    std::string why;
    if (!output.Open(path, format.kind == VideoKind::kLossless, why)) {
        Fail(why);
        return false;
    }
    mux->pb = output.Context();
    mux->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

void VideoWriter::Encoder::CloseFile() {
    mux->pb = nullptr;
    std::string why;
    if (!output.Close(!Ok(), why)) Fail(why);
}

void VideoWriter::Encoder::Fail(const std::string& what) {
    if (error.empty()) error = "cannot write " + path + ": " + what;
}

bool VideoWriter::Encoder::Open(const std::string& file, const VideoFormat& f, std::string& error_out) {
    // The library's own messages would only repeat the one line the
    // runner gives.
    av_log_set_level(AV_LOG_QUIET);
    path = file;
    format = f;
    const bool lossless = format.kind == VideoKind::kLossless;
    if (format.width < 16 || format.height < 16 || (!lossless && (format.width % 2 || format.height % 2)) ||
        format.fps < 1) {
        error_out = "cannot write " + path + ": unsupported picture size or rate";
        return false;
    }
    if (avformat_alloc_output_context2(&mux, nullptr, lossless ? "matroska" : "mp4", path.c_str()) < 0 || !mux) {
        error_out = "cannot write " + path + ": this FFmpeg has no " + (lossless ? "Matroska" : "MP4") + " writer";
        return false;
    }
    if (!OpenFile()) {
        error_out = error;
        return false;
    }
    if (!OpenVideo()) {
        error_out = error;
        CloseFile();
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool VideoWriter::Encoder::OpenVideo() {
    const bool lossless = format.kind == VideoKind::kLossless;
    const AVCodec* codec = avcodec_find_encoder_by_name(lossless ? "ffv1" : "libx264");
    if (!codec) {
        Fail(std::string("this FFmpeg has no ") + (lossless ? "FFV1" : "H.264 (libx264)") + " encoder");
        return false;
    }
    video = avcodec_alloc_context3(codec);
    if (!video) {
        Fail("out of memory");
        return false;
    }
    video->width = format.width;
    video->height = format.height;
    // Square or not, the picture fills a 4:3 screen, as the monitor shows
    // both of the VGA's modes.
    av_reduce(&video->sample_aspect_ratio.num, &video->sample_aspect_ratio.den, 4LL * format.height, 3LL * format.width,
              INT_MAX);
    if (lossless) {
        // Milliseconds, the container's own unit: frames come as the
        // picture changes, at most at the VGA's 70 Hz.
        video->time_base = {1, 1000};
        video->pix_fmt = AV_PIX_FMT_BGR0;  // 0x00RRGGBB words as they lie in memory
        video->level = 3;
        video->gop_size = 1;  // every frame decodes on its own
        av_opt_set(video->priv_data, "coder", "range_def", 0);
        av_opt_set_int(video->priv_data, "slicecrc", 1, 0);
    } else {
        video->time_base = {1, format.fps};
        video->framerate = {format.fps, 1};
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->gop_size = 2 * format.fps;  // a fragment every two seconds
        video->color_range = AVCOL_RANGE_MPEG;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        av_opt_set(video->priv_data, "preset", "veryfast", 0);
        av_opt_set(video->priv_data, "crf", "18", 0);
    }
    // As many threads as the host has cores: the machine itself costs
    // little beside the encoder.
    video->thread_count = 0;
    video_stream = OpenStream(video, codec, "video");
    if (!video_stream) return false;
    video_stream->sample_aspect_ratio = video->sample_aspect_ratio;
    if (!lossless) video_stream->avg_frame_rate = video->framerate;
    picture = av_frame_alloc();
    if (!picture) {
        Fail("out of memory");
        return false;
    }
    picture->format = video->pix_fmt;
    picture->width = format.width;
    picture->height = format.height;
    const int status = av_frame_get_buffer(picture, 0);
    if (status < 0) {
        Fail(AvError(status));
        return false;
    }
    if (!lossless) {
        to_yuv = sws_getContext(format.width, format.height, AV_PIX_FMT_BGR0, format.width, format.height,
                                AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                                nullptr, nullptr);
        if (!to_yuv) {
            Fail("no conversion to YUV");
            return false;
        }
        // Full-range RGB into the limited-range BT.709 that players expect of HD.
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(to_yuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    return true;
}

AVStream* VideoWriter::Encoder::OpenStream(AVCodecContext* context, const AVCodec* codec, const char* what) {
    if (mux->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int status = avcodec_open2(context, codec, nullptr);
    if (status < 0) {
        Fail(std::string("the ") + what + " encoder does not start (" + AvError(status) + ")");
        return nullptr;
    }
    AVStream* stream = avformat_new_stream(mux, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, context) < 0) {
        Fail("out of memory");
        return nullptr;
    }
    stream->time_base = context->time_base;
    return stream;
}

bool VideoWriter::Encoder::StartSound(int rate_hz, int channels, std::int64_t at) {
    const bool lossless = format.kind == VideoKind::kLossless;
    const AVCodec* codec = avcodec_find_encoder(lossless ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
    audio = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!audio) {
        Fail(std::string("this FFmpeg has no ") + (lossless ? "FLAC" : "AAC") + " encoder");
        return false;
    }
    audio->sample_fmt = lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = lossless ? rate_hz : kSharedRate;
    if (!lossless) audio->bit_rate = kSharedBitsPerChannel * channels;
    av_channel_layout_default(&audio->ch_layout, channels);
    audio->time_base = {1, audio->sample_rate};
    audio_stream = OpenStream(audio, codec, "audio");
    if (!audio_stream) return false;
    // Same rate and format in the lossless kind: the samples pass through
    // unchanged.
    int status = swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, audio->sample_rate, &audio->ch_layout,
                                 AV_SAMPLE_FMT_S16, rate_hz, 0, nullptr);
    if (status < 0 || swr_init(resampler) < 0) {
        Fail("no conversion for the sound");
        return false;
    }
    const int frame_size = audio->frame_size > 0 ? audio->frame_size : kFallbackFrameSize;
    fifo = av_audio_fifo_alloc(audio->sample_fmt, channels, frame_size * 2);
    block = av_frame_alloc();
    if (!fifo || !block) {
        Fail("out of memory");
        return false;
    }
    block->format = audio->sample_fmt;
    block->nb_samples = frame_size;
    block->sample_rate = audio->sample_rate;
    av_channel_layout_copy(&block->ch_layout, &audio->ch_layout);
    status = av_frame_get_buffer(block, 0);
    if (status < 0) {
        Fail(AvError(status));
        return false;
    }
    sound_channels = channels;
    sound_pts = av_rescale(std::max<std::int64_t>(at, 0), audio->sample_rate, kNsPerSecond);

    AVDictionary* options = nullptr;
    // Fragments, each complete in itself: a file cut short by a full disk
    // still plays up to its last whole fragment.
    if (!lossless) av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
    status = avformat_write_header(mux, &options);
    av_dict_free(&options);
    if (status < 0) {
        Fail(AvError(status));
        return false;
    }
    header_written = true;
    while (!waiting.empty() && Ok()) {
        WritePacket(video, waiting.front().get());
        waiting.pop_front();
    }
    return Ok();
}

void VideoWriter::Encoder::Encode(AVCodecContext* codec, const AVFrame* frame) {
    if (!Ok()) return;
    int status = avcodec_send_frame(codec, frame);
    if (status < 0) {
        Fail("encoding failed (" + AvError(status) + ")");
        return;
    }
    while (Ok()) {
        PacketPtr packet(av_packet_alloc());
        if (!packet) {
            Fail("out of memory");
            return;
        }
        status = avcodec_receive_packet(codec, packet.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
        if (status < 0) {
            Fail("encoding failed (" + AvError(status) + ")");
            return;
        }
        Deliver(codec, std::move(packet));
    }
}

void VideoWriter::Encoder::Deliver(AVCodecContext* codec, PacketPtr packet) {
    if (codec == video) {
        if (format.kind == VideoKind::kShared) {
            packet->duration = 1;
        } else {
            // A frame lasts until the next one; the last until the end.
            std::swap(held, packet);
            if (!packet) return;
            packet->duration = held->pts - packet->pts;
        }
        if (!header_written) {
            waiting.push_back(std::move(packet));
            return;
        }
    }
    WritePacket(codec, packet.get());
}

void VideoWriter::Encoder::WritePacket(AVCodecContext* codec, AVPacket* packet) {
    if (!Ok()) return;
    AVStream* stream = codec == video ? video_stream : audio_stream;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    const int status = av_interleaved_write_frame(mux, packet);
    if (status < 0) Fail(AvError(status));
}

void VideoWriter::Encoder::EmitFramesBefore(std::int64_t at) {
    while (holding && Ok()) {
        const std::int64_t time = av_rescale(next_frame, kNsPerSecond, format.fps);
        if (time >= at) return;
        picture->pts = next_frame++;
        Encode(video, picture);
    }
}

void VideoWriter::Encoder::EmitFrameAt(std::int64_t at) {
    std::int64_t pts = at / kNsPerMillisecond;
    if (pts <= last_pts) pts = last_pts + 1;
    picture->pts = last_pts = pts;
    last_emitted = at;
    Encode(video, picture);
}

void VideoWriter::Encoder::Show(const std::uint32_t* pixels, std::int64_t at) {
    if (!Ok() || finished) return;
    Reach(at);
    const int status = av_frame_make_writable(picture);
    if (status < 0) {
        Fail(AvError(status));
        return;
    }
    const int row_bytes = format.width * 4;
    if (format.kind == VideoKind::kLossless) {
        for (int y = 0; y < format.height; ++y) {
            std::copy_n(reinterpret_cast<const std::uint8_t*>(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(format.width)),
                        row_bytes, picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0]);
        }
        holding = true;
        EmitFrameAt(at);
        return;
    }
    const std::uint8_t* planes[1] = {reinterpret_cast<const std::uint8_t*>(pixels)};
    sws_scale(to_yuv, planes, &row_bytes, 0, format.height, picture->data, picture->linesize);
    holding = true;
}

void VideoWriter::Encoder::Reach(std::int64_t at) {
    latest = std::max(latest, at);
    if (!header_written && at >= kWaitForSound && !audio) StartSound(kSilentRate, kSilentChannels, at);
    if (format.kind == VideoKind::kShared) EmitFramesBefore(at);
}

void VideoWriter::Encoder::Advance(std::int64_t at) {
    if (!Ok() || finished) return;
    Reach(at);
    if (format.kind == VideoKind::kLossless && holding && at - last_emitted >= kStillRepeat) EmitFrameAt(at);
}

void VideoWriter::Encoder::Sound(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames,
                                 std::int64_t at) {
    if (!Ok() || finished || frames == 0 || rate_hz <= 0 || (channels != 1 && channels != 2)) return;
    if (!audio && !StartSound(rate_hz, channels, at)) return;
    in_layout.clear();
    AppendInLayout(in_layout, sound_channels, samples, channels, frames);
    const int count = static_cast<int>(frames);
    const int room = swr_get_out_samples(resampler, count);
    if (room > converted_capacity) {
        if (converted_capacity > 0) av_freep(&converted[0]);
        converted.assign(static_cast<std::size_t>(sound_channels), nullptr);
        if (av_samples_alloc(converted.data(), nullptr, sound_channels, room, audio->sample_fmt, 0) < 0) {
            converted_capacity = 0;
            Fail("out of memory");
            return;
        }
        converted_capacity = room;
    }
    const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(in_layout.data())};
    const int got = swr_convert(resampler, converted.data(), converted_capacity, in, count);
    if (got < 0 || av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted.data()), got) < got) {
        Fail("sound conversion failed");
        return;
    }
    DrainSound(false);
}

void VideoWriter::Encoder::DrainSound(bool all) {
    const int full = audio->frame_size > 0 ? audio->frame_size : kFallbackFrameSize;
    while (Ok()) {
        const int have = av_audio_fifo_size(fifo);
        if (have == 0 || (have < full && !all)) return;
        block->nb_samples = full;
        const int status = av_frame_make_writable(block);
        if (status < 0) {
            Fail(AvError(status));
            return;
        }
        block->nb_samples = std::min(have, full);
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(block->data), block->nb_samples);
        block->pts = sound_pts;
        sound_pts += block->nb_samples;
        Encode(audio, block);
    }
}

bool VideoWriter::Encoder::Finish(std::int64_t end) {
    if (finished) return Ok();
    end = std::max(end, latest);
    if (Ok() && !audio) StartSound(kSilentRate, kSilentChannels, end);
    if (Ok()) {
        if (format.kind == VideoKind::kShared) EmitFramesBefore(end);
        Encode(video, nullptr);
        if (held && Ok()) {
            held->duration = std::max<std::int64_t>(end / kNsPerMillisecond - held->pts, 1);
            WritePacket(video, held.get());
        }
    }
    if (Ok()) {
        // What the resampler still holds, then the encoder's last blocks.
        const int got = swr_convert(resampler, converted.data(), converted_capacity, nullptr, 0);
        if (got > 0) av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted.data()), got);
        DrainSound(true);
        Encode(audio, nullptr);
    }
    if (Ok()) {
        const int status = av_write_trailer(mux);
        if (status < 0) Fail(AvError(status));
    }
    finished = true;
    CloseFile();
    return Ok();
}

VideoWriter::VideoWriter() = default;

VideoWriter::~VideoWriter() {
    if (encoder_ && !encoder_->finished) encoder_->Finish(encoder_->latest);
}

bool VideoWriter::Open(const std::string& path, const VideoFormat& format, std::string& error) {
    encoder_ = std::make_unique<Encoder>();
    if (encoder_->Open(path, format, error)) return true;
    encoder_.reset();
    return false;
}

void VideoWriter::Show(const std::uint32_t* pixels, std::int64_t at) {
    if (encoder_) encoder_->Show(pixels, at);
}

void VideoWriter::Advance(std::int64_t at) {
    if (encoder_) encoder_->Advance(at);
}

void VideoWriter::Sound(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames, std::int64_t at) {
    if (encoder_) encoder_->Sound(rate_hz, channels, samples, frames, at);
}

bool VideoWriter::Finish(std::int64_t end, std::string& error) {
    if (!encoder_) return true;
    const bool ok = encoder_->Finish(end);
    if (!ok) error = encoder_->error;
    encoder_.reset();
    return ok;
}

bool VideoWriter::Failed() const { return encoder_ && !encoder_->Ok(); }

}  // namespace runner
