/*
 * Reads a video file back as a player would and gathers what the tests check into one ProbedVideo.
 * ProbeVideo opens the file, records each stream's parameters and end times, and gives every
 * stream a Decoder in stream order. It then reads every packet, sends it to its stream's decoder,
 * hands each decoded frame to Take through Drain, and finally flushes every decoder the same way.
 * Take records picture times, converts pictures only for the times asked for, and counts sound
 * samples, keeping them when they are 16-bit. When the file cannot be opened or its streams read,
 * the result stays unopened.
 */
#include "tests/video/video_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

namespace video_test {

namespace {

// Owns its codec context and frees it when destroyed. The context stays null when no decoder
// exists for the stream or opening it failed, and that stream's packets are then skipped.
struct Decoder {
    AVCodecContext* context = nullptr;
    AVRational time_base{1, 1};
    bool video = false;
    ~Decoder() { avcodec_free_context(&context); }
};

// t counts units of base, so 90000 at a base of 1/90000 is 1.0 seconds.
double Seconds(std::int64_t t, AVRational base) { return static_cast<double>(t) * av_q2d(base); }

// RGB pictures as they are, others converted as a player shows them.
std::vector<std::uint32_t> Pixels(const AVFrame* frame) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height));
    std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(pixels.data())};
    const int stride[1] = {frame->width * 4};
    // Converts to BGR0 at the same size, so read as 32-bit words on a little-endian host the bytes
    // give 0x00RRGGBB. If no context can be made, the pixels stay zero.
    SwsContext* convert = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                                         frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
    if (convert) sws_scale(convert, frame->data, frame->linesize, 0, frame->height, planes, stride);
    sws_freeContext(convert);
    return pixels;
}

void Take(const Decoder& d, const AVFrame* frame, const std::vector<double>& shown_at, ProbedVideo& out) {
    if (d.video) {
        // Pictures come in time order: this one is shown at every time
        // asked for from its own on, until a later one takes over.
        const double at = Seconds(frame->best_effort_timestamp, d.time_base);
        out.picture_times.push_back(at);
        std::vector<std::uint32_t> pixels;
        for (std::size_t i = 0; i < shown_at.size(); ++i) {
            // Each picture overwrites earlier ones for every time at or after its own, so each
            // time ends with the latest picture not after it. Asked for 2.0, pictures at 1.98, 2.0
            // and 2.02 leave the one at 2.0.
            if (shown_at[i] < at) continue;
            // Converted at most once per picture, and only when some time needs it.
            if (pixels.empty()) pixels = Pixels(frame);
            out.shown[i] = {at, pixels};
        }
        return;
    }
    if (out.sound_frames == 0) out.sound_start = Seconds(frame->best_effort_timestamp, d.time_base);
    out.sound_frames += static_cast<std::size_t>(frame->nb_samples);
    // Samples are counted in every format but kept only as packed 16-bit, which sit interleaved in
    // data[0].
    if (frame->format != AV_SAMPLE_FMT_S16) return;
    const auto* s = reinterpret_cast<const std::int16_t*>(frame->data[0]);
    out.sound.insert(out.sound.end(), s, s + static_cast<std::size_t>(frame->nb_samples) * static_cast<std::size_t>(frame->ch_layout.nb_channels));
}

void Drain(Decoder& d, AVFrame* frame, const std::vector<double>& shown_at, ProbedVideo& out) {
    // Receives until the decoder wants more input or is done; the unref lets the one frame be
    // reused.
    while (avcodec_receive_frame(d.context, frame) == 0) {
        Take(d, frame, shown_at, out);
        av_frame_unref(frame);
    }
}

}  // namespace

ProbedVideo ProbeVideo(const std::filesystem::path& path, const std::vector<double>& shown_at) {
    ProbedVideo out;
    out.shown.resize(shown_at.size());
    // A file cut short is read as far as it goes, without the library's
    // complaints about the rest.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
    // Closes the input on every return below.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> closer(format, [](AVFormatContext* f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(format, nullptr) < 0) return out;
    out.opened = true;
    std::vector<std::unique_ptr<Decoder>> decoders;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* st = format->streams[i];
        const AVCodecParameters* par = st->codecpar;
        ProbedStream s;
        s.video = par->codec_type == AVMEDIA_TYPE_VIDEO;
        s.codec = avcodec_get_name(par->codec_id);
        s.width = par->width;
        s.height = par->height;
        if (s.video && par->format >= 0) s.pixel_format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
        s.rate = par->sample_rate;
        s.channels = par->ch_layout.nb_channels;
        out.streams.push_back(s);
        // The picture stream's own length (MP4 keeps one); else the
        // container's (Matroska keeps only that).
        if (!s.video && st->duration != AV_NOPTS_VALUE && st->start_time != AV_NOPTS_VALUE)
            out.sound_end = Seconds(st->start_time + st->duration, st->time_base);
        // The stream's duration, without adding its start time; else the container's, which is in
        // AV_TIME_BASE units; else 0.
        if (s.video) {
            out.video_end = st->duration != AV_NOPTS_VALUE ? Seconds(st->duration, st->time_base)
                            : format->duration != AV_NOPTS_VALUE ? static_cast<double>(format->duration) / AV_TIME_BASE
                                                                 : 0;
        }
        auto d = std::make_unique<Decoder>();
        d->video = s.video;
        d->time_base = st->time_base;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (codec) d->context = avcodec_alloc_context3(codec);
        if (d->context) {
            avcodec_parameters_to_context(d->context, par);
            d->context->pkt_timebase = st->time_base;
            // A decoder that will not open is freed and left null, so its stream is skipped.
            if (avcodec_open2(d->context, codec, nullptr) < 0) avcodec_free_context(&d->context);
        }
        decoders.push_back(std::move(d));
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        // decoders holds one entry per stream in stream order, so the packet's index picks its
        // decoder.
        Decoder& d = *decoders[static_cast<std::size_t>(packet->stream_index)];
        if (d.context) {
            // A refused packet counts as a decode error, yet frames already waiting are still
            // drained.
            if (avcodec_send_packet(d.context, packet) < 0) ++out.decode_errors;
            Drain(d, frame, shown_at, out);
        }
        av_packet_unref(packet);
    }
    for (auto& d : decoders) {
        if (!d->context) continue;
        // A null packet asks the decoder for the frames it still holds.
        avcodec_send_packet(d->context, nullptr);
        Drain(*d, frame, shown_at, out);
    }
    // When no sound stream gave a duration, the end comes from the samples decoded. Starting at
    // 0.1 s, 24255 frames at 22050 Hz end at 0.1 + 1.1 = 1.2 s. With several sound streams, the
    // last one with a rate decides.
    if (out.sound_end == 0 && !decoders.empty()) {
        for (std::size_t i = 0; i < out.streams.size(); ++i)
            if (!out.streams[i].video && out.streams[i].rate > 0)
                out.sound_end = out.sound_start + static_cast<double>(out.sound_frames) / out.streams[i].rate;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return out;
}

}  // namespace video_test
