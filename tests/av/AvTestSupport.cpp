/*
 * Builds test media in memory and collects what the capture framework reports. A drawn YUV pattern
 * feeds an MJPEG encoder, and a NUT muxer writes its packets into a growing memory buffer.
 * Raw-video streams reuse that muxer with filler packets, and single JPEGs go through TurboJPEG.
 * Two collectors take callbacks that may run on other threads: one stores log messages with their
 * codes, the other summarises each video frame, returns it to its frame pool and stores the
 * summary. Both wake waiters through a condition variable.
 */
#include "AvTestSupport.h"

#include "FramePoolManager.h"
#include "ffmpeg_compat.h"

#include <turbojpeg.h>

#include <cstdio>

namespace tavro::test::av {
namespace {

// Muxes packets into NUT in memory.
class NutWriter
{
public:
    // The muxer may change the stream's time base while writing the header, so packet times are
    // rescaled from the caller's base, which is kept in timeBase_.
    NutWriter(const AVCodecParameters &parameters, AVRational timeBase)
    {
        avformat_alloc_output_context2(&context_, nullptr, "nut", nullptr);
        stream_ = avformat_new_stream(context_, nullptr);
        avcodec_parameters_copy(stream_->codecpar, &parameters);
        stream_->time_base = timeBase;
        // The muxer writes packet durations of streams with a known rate.
        stream_->avg_frame_rate = av_inv_q(timeBase);
        // The dynamic buffer stands in for a file, so finish must close it before the context is
        // freed.
        avio_open_dyn_buf(&context_->pb);
        ok_ = avformat_write_header(context_, nullptr) >= 0;
        timeBase_ = timeBase;
    }

    void write(const std::uint8_t *data, int size, std::int64_t index)
    {
        AVPacket *packet = av_packet_alloc();
        av_new_packet(packet, size);
        // Without data, every byte of the packet is index * 7 truncated to 8 bits, so packets
        // differ by index: index 2 gives 14.
        if (data)
            std::copy(data, data + size, packet->data);
        else
            std::fill(packet->data, packet->data + size, static_cast<std::uint8_t>(index * 7));
        // In a 1/30 base, index 5 is pts 5 there, converted into whatever base the muxer chose,
        // with a duration of one tick.
        packet->pts = packet->dts = av_rescale_q(index, timeBase_, stream_->time_base);
        packet->duration = av_rescale_q(1, timeBase_, stream_->time_base);
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->stream_index = 0;
        // ok_ stays false after the first failure; later writes are still attempted but cannot
        // make the result succeed.
        ok_ = ok_ && av_write_frame(context_, packet) >= 0;
        av_packet_free(&packet);
    }

    Bytes finish()
    {
        av_write_trailer(context_);
        std::uint8_t *buffer = nullptr;
        // avio_close_dyn_buf hands over the buffer, and pb is cleared so that freeing the context
        // does not touch the closed stream.
        const int size = avio_close_dyn_buf(context_->pb, &buffer);
        context_->pb = nullptr;
        Bytes bytes(buffer, buffer + (size > 0 ? size : 0));
        av_free(buffer);
        avformat_free_context(context_);
        context_ = nullptr;
        // A failure in the header or in any write discards the bytes. The context is gone after
        // this call, so the writer takes no more packets.
        return ok_ ? bytes : Bytes();
    }

private:
    AVFormatContext *context_ = nullptr;
    AVStream *stream_ = nullptr;
    AVRational timeBase_{1, 30};
    bool ok_ = false;
};

} // namespace

void fillPattern(AVFrame *frame, int seed)
{
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x) {
            // The bright square starts at column seed * 4 modulo the width, is a quarter of the
            // width wide, and covers rows height/4 up to height/2. At width 160 and seed 3 it
            // covers columns 12 to 51.
            const bool square = x >= seed * 4 % frame->width && x < seed * 4 % frame->width + frame->width / 4 &&
                                y >= frame->height / 4 && y < frame->height / 2;
            // Outside the square, luma is a diagonal gradient from 16 to 215.
            frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(square ? 235 : 16 + (x + y) % 200);
        }
    // Chroma sizes round up: a 4:2:0 picture of 161x121 has chroma planes of 81x61. Planes 1 and 2
    // are written, so the format must be three-plane YUV.
    const int chromaW = AV_CEIL_RSHIFT(frame->width, descriptor->log2_chroma_w);
    const int chromaH = AV_CEIL_RSHIFT(frame->height, descriptor->log2_chroma_h);
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < chromaH; ++y)
            for (int x = 0; x < chromaW; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] =
                    static_cast<std::uint8_t>(plane == 1 ? 64 + x % 128 : 64 + y % 128);
}

Bytes mjpegNut(int width, int height, int frames, AVPixelFormat format)
{
    const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext *context = avcodec_alloc_context3(encoder);
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    context->time_base = AVRational{1, 30};
    context->color_range = AVCOL_RANGE_JPEG;
    // If the encoder fails to open, the result is empty bytes.
    if (avcodec_open2(context, encoder, nullptr) < 0) {
        avcodec_free_context(&context);
        return {};
    }
    AVCodecParameters *parameters = avcodec_parameters_alloc();
    avcodec_parameters_from_context(parameters, context);
    // The writer copies the parameters, so they are freed right after.
    NutWriter writer(*parameters, context->time_base);
    avcodec_parameters_free(&parameters);

    AVFrame *frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    av_frame_get_buffer(frame, 32);
    AVPacket *packet = av_packet_alloc();
    for (int i = 0; i < frames; ++i) {
        // The encoder may still reference the previous frame, so the buffer is made writable
        // before it is drawn on again.
        av_frame_make_writable(frame);
        fillPattern(frame, i);
        frame->pts = i;
        avcodec_send_frame(context, frame);
        while (avcodec_receive_packet(context, packet) == 0) {
            // Each packet takes the index of the frame just sent, one frame per time-base tick.
            writer.write(packet->data, packet->size, i);
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return writer.finish();
}

Bytes rawVideoNut(int width, int height, AVPixelFormat format, const std::vector<int> &packetSizes, AVRational rate)
{
    AVCodecParameters *parameters = avcodec_parameters_alloc();
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_RAWVIDEO;
    parameters->width = width;
    parameters->height = height;
    parameters->format = format;
    // Packet sizes come from the caller and need not match the declared picture size; each packet
    // is filler of its listed size.
    parameters->codec_tag = avcodec_pix_fmt_to_codec_tag(format);
    // The time base is the inverse of the rate: 30/1 gives 1/30, so index i becomes pts i.
    NutWriter writer(*parameters, av_inv_q(rate));
    avcodec_parameters_free(&parameters);
    for (std::size_t i = 0; i < packetSizes.size(); ++i)
        writer.write(nullptr, packetSizes[i], static_cast<std::int64_t>(i));
    return writer.finish();
}

Bytes jpeg(int width, int height, int subsampling, int seed, int quality)
{
    AVFrame *frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    // Any subsampling other than TJSAMP_420 or TJSAMP_422 is drawn as 4:4:4.
    frame->format = subsampling == TJSAMP_420 ? AV_PIX_FMT_YUV420P
                    : subsampling == TJSAMP_422 ? AV_PIX_FMT_YUV422P
                                                : AV_PIX_FMT_YUV444P;
    av_frame_get_buffer(frame, 32);
    fillPattern(frame, seed);
    tjhandle handle = tjInitCompress();
    unsigned char *output = nullptr;
    unsigned long size = 0;
    const unsigned char *planes[3] = {frame->data[0], frame->data[1], frame->data[2]};
    // Line sizes may include padding, so they are passed as strides instead of assuming packed
    // rows.
    int strides[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
    const int ret =
        tjCompressFromYUVPlanes(handle, planes, width, strides, height, subsampling, &output, &size, quality, 0);
    Bytes bytes;
    if (ret == 0)
        bytes.assign(output, output + size);
    // TurboJPEG allocates the output buffer and releases it with its own free; empty bytes mean
    // compression failed.
    tjFree(output);
    tjDestroy(handle);
    av_frame_free(&frame);
    return bytes;
}

bool writeFile(const std::string &path, const Bytes &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write, and the result is true only when every byte was
    // written and the close succeeded.
    return std::fclose(file) == 0 && ok;
}

std::function<void(const std::string &, int)> LogCollector::callback()
{
    // The lambda keeps this, so the collector must outlive every place the callback is registered.
    return [this](const std::string &message, int code) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.emplace_back(message, code);
        // Waking all waiters lets each waitFor recheck its own text.
        changed_.notify_all();
    };
}

std::vector<std::pair<std::string, int>> LogCollector::entries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::vector<std::string> LogCollector::matching(const std::string &text) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> result;
    for (const auto &entry : entries_)
        if (entry.first.find(text) != std::string::npos)
            result.push_back(entry.first);
    return result;
}

int LogCollector::codeOf(const std::string &prefix) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto &entry : entries_)
        if (entry.first.rfind(prefix, 0) == 0)
            return entry.second;
    return -999999;
}

int LogCollector::indexOf(const std::string &text) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first.find(text) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

void LogCollector::clear()
{
    // Clearing wakes no waiter; a waiter sees the emptied list only at its next wakeup.
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

bool LogCollector::waitFor(const std::string &text, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before any waiting, so a message logged earlier already satisfies
    // it; false means the timeout passed without a match.
    return changed_.wait_for(lock, timeout, [&] {
        for (const auto &entry : entries_)
            if (entry.first.find(text) != std::string::npos)
                return true;
        return false;
    });
}

std::function<void(AVFrame *)> FrameCollector::callback()
{
    return [this](AVFrame *frame) {
        FrameRecord record;
        record.width = frame->width;
        record.height = frame->height;
        record.format = frame->format;
        record.pts = frame->pts;
        record.timeBase = frame->time_base;
        record.colorRange = frame->color_range;
        record.colorspace = frame->colorspace;
        // pooled is true only when the first buffer is exactly the byte size of a 3840x3840
        // YUV420P picture at alignment 1.
        record.pooled = frame->buf[0] && static_cast<int>(frame->buf[0]->size) == av_image_get_buffer_size(AV_PIX_FMT_YUV420P, 3840, 3840, 1);
        double sum = 0.0;
        // The mean covers width x height pixels and skips the padding at the end of each line: a
        // 2x2 frame of 10, 20, 30 and 40 gives 25.
        for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x)
                sum += frame->data[0][y * frame->linesize[0] + x];
        record.lumaMean = sum / (static_cast<double>(frame->width) * frame->height);
        // The frame goes back to the pool before the lock is taken and is not read again, so the
        // record must already hold everything the tests need.
        FramePoolManager::getInstance()->returnFrame(poolIndex_, frame);
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(record);
        changed_.notify_all();
    };
}

std::vector<FrameRecord> FrameCollector::frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

bool FrameCollector::waitForCount(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns false when fewer than count frames have arrived by the timeout.
    return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
}

} // namespace tavro::test::av
