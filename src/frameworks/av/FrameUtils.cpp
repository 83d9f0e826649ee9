/*
 * Helpers that copy, clone, allocate, resample and save FFmpeg frames. The video copy paths share
 * two private helpers: copyFits checks that a copy at src's line sizes stays inside the
 * reference-counted buffers behind dst's planes, and streamBytes writes rows with non-temporal
 * SSE2 stores when the build has SSE2. copyVideoFrame sets dst's geometry and then copies through
 * av_frame_copy, while streamVideoFrame sets the same geometry and passes the pixels to
 * streamVideoPixels. The clone and alloc functions own one image or sample block at data[0]
 * outside reference counting. The default screenshot folder is shared state behind its own mutex.
 */
#include "FrameUtils.h"

#include "ffmpeg_compat.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::string lowerCase(std::string text)
{
    // Each byte goes through unsigned char first, since std::tolower is undefined for negative
    // values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The buffer of dst that holds the address, or null.
const AVBufferRef *bufferHolding(const AVFrame *frame, const std::uint8_t *address)
{
    // Checks each non-null buffer of the frame against the half-open range [data, data + size).
    for (const AVBufferRef *buffer : frame->buf) {
        if (buffer && address >= buffer->data && address < buffer->data + buffer->size)
            return buffer;
    }
    return nullptr;
}

// Whether src's picture, written at src's line sizes, stays inside the
// reference-counted buffers that hold dst's planes. Planes that no buffer of
// dst holds are the caller's to size.
bool copyFits(const AVFrame *dst, const AVFrame *src)
{
    const auto format = static_cast<AVPixelFormat>(src->format);
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor)
        return true;
    const int planes = av_pix_fmt_count_planes(format);
    for (int plane = 0; plane < planes && plane < AV_NUM_DATA_POINTERS; ++plane) {
        // A plane the format needs but dst lacks refuses the copy.
        if (!dst->data[plane])
            return false;
        const AVBufferRef *buffer = bufferHolding(dst, dst->data[plane]);
        if (!buffer)
            continue;
        const bool chroma = plane == 1 || plane == 2;
        const int rows = chroma ? AV_CEIL_RSHIFT(src->height, descriptor->log2_chroma_h) : src->height;
        const int rowBytes = av_image_get_linesize(format, src->width, plane);
        // The magnitude is taken because a bottom-up source has negative strides, while dst is
        // written top-down at that same distance between rows.
        const long long stride = std::llabs(static_cast<long long>(src->linesize[plane]));
        if (rows <= 0 || rowBytes < 0)
            return false;
        const long long offset = dst->data[plane] - buffer->data;
        // The last row starts (rows - 1) strides in and needs only rowBytes, not a full stride.
        const long long end = offset + (rows - 1) * stride + rowBytes;
        if (end > static_cast<long long>(buffer->size))
            return false;
    }
    return true;
}

// Copies n bytes with non-temporal stores where the destination allows
// them; the caller fences.
void streamBytes(std::uint8_t *dst, const std::uint8_t *src, std::size_t n)
{
#if defined(__SSE2__)
    // _mm_stream_si128 needs a 16-byte aligned destination, so bytes up to the next boundary are
    // copied normally. For a destination ending in 0x7, head is (16 - 7) & 15 = 9.
    std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(dst) & 15)) & 15;
    if (head > n)
        head = n;
    std::memcpy(dst, src, head);
    dst += head;
    src += head;
    n -= head;
    // The loads may be unaligned; only the stores must be aligned. Four stores per step cover a
    // 64-byte line.
    for (; n >= 64; n -= 64, dst += 64, src += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 48));
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst), a);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + 48), d);
    }
    for (; n >= 16; n -= 16, dst += 16, src += 16)
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i *>(src)));
#endif
    // Copies the tail of fewer than 16 bytes, or the whole range when the build has no SSE2.
    std::memcpy(dst, src, n);
}

} // namespace

// The pixels as av_frame_copy copies them (dst keeps its line sizes; size
// and format must match), written past the caches.
int streamVideoPixels(AVFrame *dst, const AVFrame *src)
{
    if (!dst || !src)
        return -1;
    const auto format = static_cast<AVPixelFormat>(src->format);
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(format);
    // Hardware formats have no CPU rows to copy, and paletted formats keep a palette rather than
    // rows in data[1], so both are refused.
    if (!descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL))
        || dst->format != src->format || dst->width != src->width || dst->height != src->height)
        return AVERROR(EINVAL);
    const int planes = av_pix_fmt_count_planes(format);
    // Every plane is checked before any byte is written, so a refused call leaves dst untouched.
    for (int plane = 0; plane < planes; ++plane) {
        if (!dst->data[plane] || !src->data[plane] || av_image_get_linesize(format, src->width, plane) < 0)
            return AVERROR(EINVAL);
    }
    for (int plane = 0; plane < planes; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        // Chroma rows round up: a height of 1081 with log2_chroma_h of 1 gives 541 rows.
        const int rows = chroma ? AV_CEIL_RSHIFT(src->height, descriptor->log2_chroma_h) : src->height;
        const auto rowBytes = std::size_t(av_image_get_linesize(format, src->width, plane));
        // The rows are copied one at a time because dst and src may have different line sizes.
        // Only the visible bytes of each row are written.
        for (int row = 0; row < rows; ++row)
            streamBytes(dst->data[plane] + std::ptrdiff_t(row) * dst->linesize[plane],
                        src->data[plane] + std::ptrdiff_t(row) * src->linesize[plane], rowBytes);
    }
#if defined(__SSE2__)
    // The stores are weakly ordered: they are all out before the frame is
    // handed to another thread.
    _mm_sfence();
#endif
    return 0;
}

int copyVideoFrame(AVFrame *dst, const AVFrame *src, bool copyData)
{
    if (!dst || !src)
        return -1;
    dst->width = src->width;
    dst->height = src->height;
    dst->format = src->format;
    dst->time_base = src->time_base;
    dst->pts = src->pts;
    // A first line size of zero or less counts as bottom-up, and then every plane's line size is
    // negated.
    const bool bottomUp = src->linesize[0] <= 0;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i)
        dst->linesize[i] = bottomUp ? -src->linesize[i] : src->linesize[i];
    if (!copyData)
        return 0;
    // The check runs after dst has taken src's line sizes, so it measures the layout that
    // av_frame_copy will write.
    if (!copyFits(dst, src))
        return AVERROR(EINVAL);
    return av_frame_copy(dst, src);
}

int streamVideoFrame(AVFrame *dst, const AVFrame *src)
{
    // Only the geometry is set here; the fit check and the streamed pixels follow.
    const int prepared = copyVideoFrame(dst, src, false);
    if (prepared < 0)
        return prepared;
    return copyFits(dst, src) ? streamVideoPixels(dst, src) : AVERROR(EINVAL);
}

void copyVideoFrameProps(AVFrame *dst, const AVFrame *src)
{
    dst->pts = src->pts;
    dst->time_base = src->time_base;
    dst->color_range = src->color_range;
    dst->colorspace = src->colorspace;
    dst->color_trc = src->color_trc;
    dst->color_primaries = src->color_primaries;
}

AVFrame *cloneVideoFrame(const AVFrame *src)
{
    if (!src)
        return nullptr;
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    // Alignment 1 packs the rows, so the clone's line sizes can differ from src's. Only pts and
    // time base are copied; the colour description is not.
    if (av_image_alloc(frame->data, frame->linesize, src->width, src->height, static_cast<AVPixelFormat>(src->format),
                       1) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    frame->width = src->width;
    frame->height = src->height;
    frame->format = src->format;
    frame->time_base = src->time_base;
    frame->pts = src->pts;
    av_frame_copy(frame, src);
    return frame;
}

AVFrame *allocVideoFrame(int width, int height, int format)
{
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    if (av_image_alloc(frame->data, frame->linesize, width, height, static_cast<AVPixelFormat>(format), 1) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    frame->width = width;
    frame->height = height;
    frame->format = format;
    return frame;
}

// Results of saveFrameAsImage:
//   0 written; -1 null frame or empty path; -2 no encoder; -3 encoder context;
//   -4 opening the encoder; -5 target frame; -6 target frame's buffer;
//   -7 scaler; -8 packet; -9 the encoder refused the frame; -10 no packet;
//   -11 the file could not be opened; -12 the file could not be written.
int saveFrameAsImage(const AVFrame *frame, const std::string &path)
{
    if (!frame || path.empty())
        return -1;
    const std::size_t dot = path.rfind('.');
    // "shot.JPG" gives "jpg" and so JPEG. A dot only in a folder name, as in "a.b/c", gives "b/c",
    // which falls back to PNG.
    const std::string extension = dot == std::string::npos ? std::string() : lowerCase(path.substr(dot + 1));
    const bool jpeg = extension == "jpg" || extension == "jpeg";

    AVCodecContext *context = nullptr;
    AVFrame *target = nullptr;
    SwsContext *scaler = nullptr;
    AVPacket *packet = nullptr;
    // Every exit goes through finish, which releases whatever has been allocated so far.
    auto finish = [&](int result) {
        av_packet_free(&packet);
        av_frame_free(&target);
        sws_freeContext(scaler);
        avcodec_free_context(&context);
        return result;
    };

    const AVCodec *encoder = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_PNG);
    if (!encoder)
        return finish(-2);
    context = avcodec_alloc_context3(encoder);
    if (!context)
        return finish(-3);
    context->width = frame->width;
    context->height = frame->height;
    context->time_base = AVRational{1, 1};
    if (jpeg) {
        context->pix_fmt = AV_PIX_FMT_YUVJ420P;
        // Limiting the quantiser to 2 through 5 keeps the JPEG at high quality.
        context->qmin = 2;
        context->qmax = 5;
    } else {
        context->pix_fmt = AV_PIX_FMT_RGB24;
    }
    if (avcodec_open2(context, encoder, nullptr) < 0)
        return finish(-4);

    target = av_frame_alloc();
    if (!target)
        return finish(-5);
    target->format = context->pix_fmt;
    target->width = frame->width;
    target->height = frame->height;
    if (av_frame_get_buffer(target, 32) < 0)
        return finish(-6);

    // The scaler asserts on formats it does not know rather than refusing them.
    const auto sourceFormat = static_cast<AVPixelFormat>(frame->format);
    // Checked up front because of the scaler behaviour noted above.
    if (!sws_isSupportedInput(sourceFormat))
        return finish(-7);
    scaler = sws_getContext(frame->width, frame->height, sourceFormat, frame->width, frame->height, context->pix_fmt,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return finish(-7);
    // Converts to the encoder's pixel format at the same size.
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, target->data, target->linesize);

    packet = av_packet_alloc();
    if (!packet)
        return finish(-8);
    // One frame goes in and one packet is taken out, with no flush.
    if (avcodec_send_frame(context, target) < 0)
        return finish(-9);
    if (avcodec_receive_packet(context, packet) < 0)
        return finish(-10);

    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return finish(-11);
    const std::size_t written = std::fwrite(packet->data, 1, static_cast<std::size_t>(packet->size), file);
    // The close result is checked too, because buffered write errors can surface only when the
    // file is closed.
    const bool closed = std::fclose(file) == 0;
    if (written != static_cast<std::size_t>(packet->size) || !closed)
        return finish(-12);
    return finish(0);
}

namespace {
std::mutex g_screenshotDirMutex;
std::string g_screenshotDir;
} // namespace

void setDefaultScreenshotDir(const std::string &dir)
{
    std::lock_guard<std::mutex> lock(g_screenshotDirMutex);
    g_screenshotDir = dir;
}

// The folder set by the host wins. Otherwise, with HOME unset or empty, the result is "/Pictures".
std::string defaultScreenshotDir()
{
    {
        std::lock_guard<std::mutex> lock(g_screenshotDirMutex);
        if (!g_screenshotDir.empty())
            return g_screenshotDir;
    }
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/Pictures";
}

int audioFrameBytes(const AVFrame *frame)
{
    if (!frame)
        return 0;
    // Total bytes over all planes, without alignment padding: 1024 samples of 4-byte float in
    // stereo gives 8,192.
    return frame->nb_samples * av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format)) *
           frame->ch_layout.nb_channels;
}

AVFrame *cloneAudioFrame(const AVFrame *src)
{
    if (!src)
        return nullptr;
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    // The layout is copied first, so a failure here has only the bare frame to free.
    if (av_channel_layout_copy(&frame->ch_layout, &src->ch_layout) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    frame->nb_samples = src->nb_samples;
    frame->format = src->format;
    frame->time_base = src->time_base;
    frame->pts = src->pts;
    frame->sample_rate = src->sample_rate;
    const auto format = static_cast<AVSampleFormat>(src->format);
    const int channels = src->ch_layout.nb_channels;
    // Alignment 1 gives one block at data[0] that holds every channel's plane.
    if (av_samples_alloc(frame->data, frame->linesize, channels, src->nb_samples, format, 1) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    // Plane by plane for planar audio, one block for packed.
    av_samples_copy(frame->data, src->data, 0, 0, src->nb_samples, channels, format);
    return frame;
}

AVFrame *resampleAudioFrame(SwrContext *resampler, const AVFrame *in, int outRate, int outFormat, int outChannels)
{
    if (!resampler || !in)
        return nullptr;
    // The count is an upper bound that includes samples the resampler still holds from earlier
    // calls.
    const int capacity = swr_get_out_samples(resampler, in->nb_samples);
    if (capacity <= 0)
        return nullptr;
    AVFrame *out = av_frame_alloc();
    if (!out)
        return nullptr;
    const auto format = static_cast<AVSampleFormat>(outFormat);
    out->sample_rate = outRate;
    out->format = format;
    av_channel_layout_default(&out->ch_layout, outChannels);
    out->nb_samples = capacity;
    if (av_samples_alloc(out->data, out->linesize, outChannels, capacity, format, 1) < 0) {
        av_frame_free(&out);
        return nullptr;
    }
    const int converted = swr_convert(resampler, out->data, capacity,
                                      const_cast<const std::uint8_t **>(in->extended_data), in->nb_samples);
    if (converted < 0) {
        av_freep(&out->data[0]);
        av_frame_free(&out);
        return nullptr;
    }
    // The count can be 0 when the resampler keeps all of the input buffered, giving a frame with
    // no samples.
    out->nb_samples = converted;
    out->time_base = in->time_base;
    out->pts = in->pts;
    return out;
}

bool isRtmpUrl(const std::string &url)
{
    const std::string lower = lowerCase(url);
    return lower.starts_with("rtmp://") || lower.starts_with("rtmps://");
}

int defaultAudioBitrate(int width, int height)
{
    // Only these four sizes, 3840x2160 and 2560x1440 in either orientation, get 192,000. Every
    // other size, 1920x1080 included, gets 128,000.
    const bool large = (width == 3840 && height == 2160) || (width == 2160 && height == 3840) ||
                       (width == 2560 && height == 1440) || (width == 1440 && height == 2560);
    return large ? 192000 : 128000;
}
