/*
 * Reads a recorded file with FFmpeg and measures what it holds. readRecording opens the container,
 * picks the best video and audio streams, feeds each packet to its stream's decoder, drains the
 * decoded frames and finally flushes each decoder with a null packet. Each StreamReader keeps its
 * stream's earliest timestamp, latest frame end and frame count, while audio frames add to a peak
 * and a sum of squares shared across channels. The first failure sets the error and returns
 * whatever was gathered so far. loudnessOfS32 measures raw interleaved stereo bytes, and
 * stopFiveSecondRecording stops the recording, reads the saved file and checks both streams'
 * lengths.
 */
#include "RecordedMedia.h"

#include "JourneyHarness.h"

#include "frameworks/av/ffmpeg_compat.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include <QQuickItem>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace tavro::journey {

namespace {

// Deleters for unique_ptr, so each FFmpeg object is released on every early return; the FFmpeg
// free calls take a pointer to the pointer, hence the local copy.
struct FormatCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecFreer
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct PacketFreer
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameFreer
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

// Fills a zeroed buffer with FFmpeg's text for an error code.
QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// One sample as a fraction of full scale.
double sampleAt(const AVFrame *frame, int channel, int index)
{
    // Planar formats keep each channel in its own plane, so the index is used as is; packed ones
    // interleave, so for stereo, sample 3 of channel 1 sits at 3*2+1 = 7. av_get_packed_sample_fmt
    // folds planar formats to packed so one switch covers both, and integer samples are divided by
    // 2^(bits-1), so S16 -32768 gives -1.0. Any other format reads as 0.
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    const uint8_t *data = planar ? frame->extended_data[channel] : frame->extended_data[0];
    const int at = planar ? index : index * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float *>(data)[at];
    case AV_SAMPLE_FMT_DBL:
        return reinterpret_cast<const double *>(data)[at];
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const int16_t *>(data)[at] / 32768.0;
    case AV_SAMPLE_FMT_S32:
        return reinterpret_cast<const int32_t *>(data)[at] / 2147483648.0;
    case AV_SAMPLE_FMT_U8:
        // Unsigned 8-bit is centred on 128: 0 gives -1.0 and 255 gives about 0.992.
        return (data[at] - 128) / 128.0;
    default:
        return 0.0;
    }
}

// One stream's decoder and time span; index -1 means the file has no such stream. first and end
// start at the extremes so the first real timestamp replaces them through min and max.
struct StreamReader
{
    int index = -1;
    std::unique_ptr<AVCodecContext, CodecFreer> codec;
    AVRational timeBase{0, 1};
    int64_t first = std::numeric_limits<int64_t>::max();
    int64_t end = std::numeric_limits<int64_t>::min();
    int frames = 0;

    // With no frames the sentinels are never replaced, so 0 is returned instead of their
    // difference; first 0 and end 90000 at a time base of 1/90000 give 1.0 s.
    double seconds() const { return frames ? (end - first) * av_q2d(timeBase) : 0.0; }
};

QString openDecoder(AVFormatContext *format, AVMediaType type, StreamReader &reader)
{
    // A missing stream is not an error: the index stays negative, the codec stays null and the
    // flush later skips it.
    reader.index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
    if (reader.index < 0)
        return {};
    const AVStream *stream = format->streams[reader.index];
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return QStringLiteral("no decoder for stream %1").arg(reader.index);
    reader.codec.reset(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(reader.codec.get(), stream->codecpar);
    // The decoder is given the stream's time base, the same one used to turn timestamps into
    // seconds.
    reader.codec->pkt_timebase = stream->time_base;
    reader.timeBase = stream->time_base;
    if (const int code = avcodec_open2(reader.codec.get(), decoder, nullptr); code < 0)
        return QStringLiteral("decoder of stream %1: %2").arg(reader.index).arg(avError(code));
    return {};
}

} // namespace

RecordedMedia readSavedRecording(Driver &driver)
{
    // When no notice appears, the result carries an error instead of a path; otherwise the
    // notice's folder and file name are joined with '/'.
    QQuickItem *notice = driver.waitForItem(QStringLiteral("toast_record_saved"));
    if (!notice) {
        RecordedMedia media;
        media.error = QStringLiteral("no notice of a saved recording");
        return media;
    }
    return readRecording(notice->property("path").toString() + QLatin1Char('/')
                         + notice->property("filename").toString());
}

RecordedMedia readRecording(const QString &path)
{
    RecordedMedia media;
    media.path = path;
    AVFormatContext *opened = nullptr;
    // On failure there is no context to close yet; from the next line the unique_ptr closes it.
    if (const int code = avformat_open_input(&opened, path.toUtf8().constData(), nullptr, nullptr); code < 0) {
        media.error = QStringLiteral("cannot open: %1").arg(avError(code));
        return media;
    }
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (const int code = avformat_find_stream_info(format.get(), nullptr); code < 0) {
        media.error = QStringLiteral("no stream information: %1").arg(avError(code));
        return media;
    }

    StreamReader video;
    StreamReader audio;
    // Video first, then audio; a decoder that cannot be found or opened returns at once, before
    // hasVideo and hasAudio are set.
    for (const auto &[type, reader] : {std::pair{AVMEDIA_TYPE_VIDEO, &video}, std::pair{AVMEDIA_TYPE_AUDIO, &audio}}) {
        media.error = openDecoder(format.get(), type, *reader);
        if (!media.error.isEmpty())
            return media;
    }
    media.hasVideo = video.index >= 0;
    media.hasAudio = audio.index >= 0;

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    double squares = 0.0;
    int64_t samples = 0;
    // Pulls every frame the decoder has ready; EAGAIN (needs more input) and EOF (fully flushed)
    // end the loop without error.
    const auto drain = [&](StreamReader &reader) {
        for (;;) {
            const int code = avcodec_receive_frame(reader.codec.get(), frame.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0) {
                media.error = QStringLiteral("decoding stream %1: %2").arg(reader.index).arg(avError(code));
                return false;
            }
            const int64_t pts = frame->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) {
                // Audio length comes from its sample count: 1024 samples at 48000 Hz in a time
                // base of 1/1000 round to 21 ticks.
                int64_t length = vx::ffcompat::frameDuration(frame.get());
                if (&reader == &audio && frame->sample_rate > 0)
                    length = av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, reader.timeBase);
                reader.first = std::min(reader.first, pts);
                reader.end = std::max(reader.end, pts + length);
            }
            ++reader.frames;
            if (&reader == &video) {
                media.width = frame->width;
                media.height = frame->height;
            } else {
                // Every channel's samples go into one peak and one sum, so the RMS is taken over
                // all channels together.
                for (int channel = 0; channel < frame->ch_layout.nb_channels; ++channel) {
                    for (int i = 0; i < frame->nb_samples; ++i) {
                        const double value = sampleAt(frame.get(), channel, i);
                        media.audioPeak = std::max(media.audioPeak, std::abs(value));
                        squares += value * value;
                        ++samples;
                    }
                }
            }
            // Released so the next receive fills an empty frame.
            av_frame_unref(frame.get());
        }
    };
    const auto send = [&](StreamReader &reader, const AVPacket *data) {
        // EOF from sending means the decoder was already flushed and is not a failure; draining
        // still runs.
        if (const int code = avcodec_send_packet(reader.codec.get(), data); code < 0 && code != AVERROR_EOF) {
            media.error = QStringLiteral("packet of stream %1: %2").arg(reader.index).arg(avError(code));
            return false;
        }
        return drain(reader);
    };

    for (;;) {
        const int code = av_read_frame(format.get(), packet.get());
        if (code == AVERROR_EOF)
            break;
        if (code < 0) {
            media.error = QStringLiteral("reading: %1").arg(avError(code));
            return media;
        }
        // Packets of any other stream are skipped, but still unreferenced below.
        StreamReader *reader = packet->stream_index == video.index   ? &video
                               : packet->stream_index == audio.index ? &audio
                                                                     : nullptr;
        const bool ok = !reader || send(*reader, packet.get());
        av_packet_unref(packet.get());
        if (!ok)
            return media;
    }
    // A null packet flushes the decoder's buffered frames; streams without a decoder are left out.
    for (StreamReader *reader : {&video, &audio}) {
        if (reader->codec && !send(*reader, nullptr))
            return media;
    }

    media.videoFrames = video.frames;
    media.videoSeconds = video.seconds();
    media.audioSeconds = audio.seconds();
    // Zero when no sound was decoded, avoiding a division by zero.
    media.audioRms = samples ? std::sqrt(squares / double(samples)) : 0.0;
    return media;
}

Loudness loudnessOfS32(const std::vector<std::uint8_t> &bytes, std::size_t frames)
{
    // A frame is two 32-bit samples, 8 bytes; a trailing partial frame is ignored. For 100000
    // bytes, whole is 12500, and asking for 24000 frames starts at 0.
    constexpr std::size_t kFrameBytes = 2 * sizeof(std::int32_t);
    const std::size_t whole = bytes.size() / kFrameBytes;
    const std::size_t first = whole > frames ? whole - frames : 0;
    Loudness loudness;
    double squares = 0.0;
    std::size_t crossings = 0;
    std::int32_t previous = 0;
    for (std::size_t frame = first; frame < whole; ++frame) {
        std::int32_t samples[2] = {};
        // Copied out because the bytes of the vector need not be aligned for int32 reads.
        std::memcpy(samples, &bytes[frame * kFrameBytes], kFrameBytes);
        for (const std::int32_t sample : samples) {
            const double value = sample / 2147483648.0;
            loudness.peak = std::max(loudness.peak, std::abs(value));
            squares += value * value;
        }
        // A crossing is a sign change of the left sample from the previous frame, which the first
        // frame lacks. Two crossings make one cycle: 1000 crossings in 24000 frames (0.5 s) give
        // 1000 Hz.
        if (frame > first && (previous < 0) != (samples[0] < 0))
            ++crossings;
        previous = samples[0];
    }
    const std::size_t count = whole - first;
    // Divided by twice the frame count because both channels were summed.
    loudness.rms = count ? std::sqrt(squares / double(2 * count)) : 0.0;
    loudness.frequency = count ? crossings / 2.0 / (double(count) / 48000.0) : 0.0;
    return loudness;
}

RecordedMedia stopFiveSecondRecording(Driver &driver)
{
    // A loaded machine may take the click a while after the clock showed
    // five seconds: the file is as long as the clock shows at the click, to
    // within its one-second steps.
    const QTime shown = QTime::fromString(recordingClock(driver), QStringLiteral("hh:mm:ss"));
    // A clock showing 00:00:06 allows 6 + 1 = 7 s; an unreadable or shorter clock counts as 5,
    // allowing 6. The extra second covers the clock's one-second steps.
    const double longest = std::max(5, shown.isValid() ? QTime(0, 0).secsTo(shown) : 5) + 1.0;
    driver.click(driver.find(QStringLiteral("btn_video_output_record")));
    const RecordedMedia media = readSavedRecording(driver);
    EXPECT_TRUE(media.error.isEmpty()) << media.path.toStdString() << ": " << media.error.toStdString();
    EXPECT_TRUE(media.hasVideo && media.hasAudio);
    // Each stream must last from 4.5 s up to the allowed longest.
    for (const double seconds : {media.videoSeconds, media.audioSeconds}) {
        EXPECT_GE(seconds, 4.5) << "video " << media.videoSeconds << " s, audio " << media.audioSeconds << " s";
        EXPECT_LE(seconds, longest) << "video " << media.videoSeconds << " s, audio " << media.audioSeconds << " s";
    }
    return media;
}

} // namespace tavro::journey
