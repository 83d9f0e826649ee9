/*
 * Turns a PNG file into a BGRA picture and paints it onto black BGR frames. PictureDecoder holds
 * one PNG decoder context between startup and shutdown; load reads the whole file, decodes it
 * through that context and converts the decoded frame to tightly packed BGRA with swscale.
 * DrawPlaceholder then centres such a picture on a black frame of any size, clips what falls
 * outside and blends each pixel over black by its alpha.
 */
#include "PlaceholderPicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// The whole file, or false for one that is not a regular file of an
// acceptable size or cannot be read to its end.
bool readFile(const std::string &path, std::vector<std::uint8_t> *content)
{
    // The type and size checks below use fstat on this same descriptor, so they apply to the file
    // that is actually read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info = {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
        && static_cast<std::uint64_t>(info.st_size) <= kMaxPlaceholderFileBytes;
    if (ok) {
        content->resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        // read may return fewer bytes than asked, so the loop goes on from `done`; 0 before the
        // end (a shrunk file) or an error fails the whole read.
        while (done < content->size()) {
            const ssize_t n = ::read(fd, content->data() + done, content->size() - done);
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

struct FrameDeleter
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};

// c x a / 255, rounded.
std::uint8_t overBlack(std::uint8_t c, std::uint8_t a)
{
    // For example c = 200, a = 128 gives (25600 + 127) / 255 = 100; a = 255 keeps c and a = 0
    // gives black.
    return static_cast<std::uint8_t>((c * a + 127) / 255);
}

} // namespace

PictureDecoder::~PictureDecoder()
{
    shutdown();
}

bool PictureDecoder::startup()
{
    shutdown();
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
    if (!codec)
        return false;
    context_ = avcodec_alloc_context3(codec);
    if (!context_)
        return false;
    context_->thread_count = 1;
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        avcodec_free_context(&context_);
        return false;
    }
    return true;
}

void PictureDecoder::shutdown()
{
    // Frees the context and nulls the pointer, so a repeated shutdown does nothing and load
    // afterwards fails.
    avcodec_free_context(&context_);
}

bool PictureDecoder::load(const std::string &path, PlaceholderPicture *picture)
{
    if (!context_ || !picture)
        return false;
    std::vector<std::uint8_t> file;
    if (!readFile(path, &file))
        return false;
    const std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    // The int cast fits because readFile accepts at most kMaxPlaceholderFileBytes; av_new_packet
    // also adds the zeroed padding the decoder reads past the data.
    if (!packet || !frame || av_new_packet(packet.get(), static_cast<int>(file.size())) < 0)
        return false;
    std::copy(file.begin(), file.end(), packet->data);
    // Resets state left by an earlier load, including the draining mode that the null packet below
    // enters.
    avcodec_flush_buffers(context_);
    if (avcodec_send_packet(context_, packet.get()) < 0)
        return false;
    int result = avcodec_receive_frame(context_, frame.get());
    // EAGAIN means the decoder wants more input; the null packet ends the input so it must hand
    // out the frame it holds.
    if (result == AVERROR(EAGAIN)) {
        avcodec_send_packet(context_, nullptr);
        result = avcodec_receive_frame(context_, frame.get());
    }
    if (result < 0)
        return false;
    const int width = frame->width;
    const int height = frame->height;
    if (width <= 0 || height <= 0 || width > kMaxPlaceholderSide || height > kMaxPlaceholderSide)
        return false;

    // Same size on both sides: only a conversion of the decoder's pixel layout into BGRA, with
    // point sampling.
    SwsContext *convert = sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), width, height,
                                         AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!convert)
        return false;
    picture->width = width;
    picture->height = height;
    picture->bgra.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    std::uint8_t *planes[4] = {picture->bgra.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {width * 4, 0, 0, 0};
    const int rows = sws_scale(convert, frame->data, frame->linesize, 0, height, planes, strides);
    sws_freeContext(convert);
    return rows == height;
}

bool DrawPlaceholder(const PlaceholderPicture &picture, int width, int height, std::vector<std::uint8_t> *bgr)
{
    if (!bgr || width <= 0 || height <= 0)
        return false;
    try {
        // Zero-filled, so every pixel the picture does not cover stays black.
        bgr->assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // A picture with no pixels or an inconsistent buffer leaves the frame plain black and still
    // counts as success.
    if (picture.width <= 0 || picture.height <= 0
        || picture.bgra.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
        return true;
    // Offsets of the picture's top-left corner; negative when the picture
    // is larger than the frame, whose centre then shows the picture's.
    const long long left = (static_cast<long long>(width) - picture.width) / 2;
    const long long top = (static_cast<long long>(height) - picture.height) / 2;
    // A 100 x 50 picture on 640 x 480 gives left 270, top 215 and rows 215 to 264; an 800 x 600
    // one gives left -80, top -60, so rows and columns cover the whole frame.
    const long long firstRow = std::max(0LL, top);
    const long long lastRow = std::min<long long>(height, top + picture.height);
    const long long firstColumn = std::max(0LL, left);
    const long long lastColumn = std::min<long long>(width, left + picture.width);
    for (long long y = firstRow; y < lastRow; ++y) {
        // Frame row y shows picture row y - top from picture column firstColumn - left; in the 800
        // x 600 case frame row 0 reads picture row 60 from column 80.
        const std::uint8_t *src = picture.bgra.data()
            + (static_cast<std::size_t>(y - top) * picture.width + static_cast<std::size_t>(firstColumn - left)) * 4;
        std::uint8_t *dst = bgr->data() + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(firstColumn)) * 3;
        for (long long x = firstColumn; x < lastColumn; ++x, src += 4, dst += 3) {
            // Source bytes are blue, green, red, alpha; the first three keep their order in the
            // destination.
            dst[0] = overBlack(src[0], src[3]);
            dst[1] = overBlack(src[1], src[3]);
            dst[2] = overBlack(src[2], src[3]);
        }
    }
    return true;
}

} // namespace vx
