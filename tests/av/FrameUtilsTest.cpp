/*
 * Tests FrameUtils. saveFrameAsImage writes JPEG or PNG by file extension and returns a distinct
 * code for each failure. copyVideoFrame copies properties and pixels, reads bottom-up sources in
 * view order and refuses sources too big for a pool frame. The streamed copies are checked row by
 * row against copyVideoFrame and av_frame_copy. The file also covers deep clones of video and
 * audio frames, the RTMP URL check and the default audio bitrate. Frames from allocVideoFrame or
 * the clone helpers are released with freeOwned, and pool or av_frame_get_buffer frames with
 * av_frame_free. Pool frames all come from index 31 of the shared FramePoolManager.
 */
#include "AvTestSupport.h"
#include "FramePoolManager.h"
#include "FrameUtils.h"
#include "support/TempDir.h"
#include "ffmpeg_compat.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

using tavro::test::TempDir;

// allocVideoFrame provides the planes, and fillPattern writes a pattern with seed 3 so that copies
// can be compared.
AVFrame *patternFrame(int width, int height, AVPixelFormat format = AV_PIX_FMT_YUV420P)
{
    AVFrame *frame = allocVideoFrame(width, height, format);
    tavro::test::av::fillPattern(frame, 3);
    return frame;
}

// Frames made by allocVideoFrame and the clone helpers are released this way, with data[0] freed
// explicitly before the frame. A null frame passes straight to av_frame_free.
void freeOwned(AVFrame *frame)
{
    if (frame)
        av_freep(&frame->data[0]);
    av_frame_free(&frame);
}

enum class Kind { Jpeg, Png };

// Anything that is not JPEG is expected to be PNG, and otherwise the test fails while still
// returning Png.
Kind kindOf(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return Kind::Jpeg;
    EXPECT_TRUE(bytes.startsWith("\x89PNG")) << "neither JPEG nor PNG";
    return Kind::Png;
}

TEST(AvFrameUtils, ExtensionChoosesTheImageEncoder)
{
    TempDir dir;
    // A dot in a directory name and a non-ASCII directory check that only the file name's own
    // extension counts and that UTF-8 paths open.
    ASSERT_TRUE(QDir(dir.path()).mkpath("shots.old"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromUtf8("Bilder-Ünïcødé")));
    AVFrame *frame = patternFrame(64, 48);
    const struct
    {
        const char *name;
        Kind kind;
    } rows[] = {
        {"a.JPG", Kind::Jpeg},
        {"b.jpeg", Kind::Jpeg},
        {"c.png", Kind::Png},
        {"d.bmp", Kind::Png},
        {"noextension", Kind::Png},
        {"shots.old/pic", Kind::Png},
        {"Bilder-Ünïcødé/shot.jpg", Kind::Jpeg},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromUtf8(row.name));
        // 0 means written. .JPG, .jpeg and .jpg give JPEG regardless of case, while .png, .bmp and
        // no extension give PNG.
        ASSERT_EQ(saveFrameAsImage(frame, path.toStdString()), 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(kindOf(file.readAll()), row.kind);
    }
    freeOwned(frame);
}

TEST(AvFrameUtils, SaveFailuresAreReported)
{
    TempDir dir;
    AVFrame *frame = patternFrame(32, 32);
    // A null frame or an empty path gives -1, and a directory that does not exist gives -11.
    EXPECT_EQ(saveFrameAsImage(nullptr, dir.filePath("x.png").toStdString()), -1);
    EXPECT_EQ(saveFrameAsImage(frame, ""), -1);
    EXPECT_EQ(saveFrameAsImage(frame, dir.filePath("missing/x.png").toStdString()), -11);
    // A full disk: the picture is not reported as written.
    if (QFile::exists("/dev/full")) {
        // Writing to /dev/full fails, which gives -12 instead of success.
        EXPECT_EQ(saveFrameAsImage(frame, "/dev/full"), -12);
    }
    frame->format = AV_PIX_FMT_NONE;
    // A frame without a pixel format gives -7.
    EXPECT_EQ(saveFrameAsImage(frame, dir.filePath("y.png").toStdString()), -7);
    frame->format = AV_PIX_FMT_YUV420P;
    freeOwned(frame);
}

TEST(AvFrameUtils, CopyTakesOverPropertiesAndTurnsBottomUpPicturesOver)
{
    AVFrame *src = patternFrame(64, 32);
    src->pts = 1234;
    src->time_base = AVRational{1, 1000};
    AVFrame *dst = allocVideoFrame(64, 32, AV_PIX_FMT_YUV420P);
    // dst starts filled with 0x55, so an unwanted pixel copy would show.
    std::fill(dst->data[0], dst->data[0] + 64 * 32, 0x55);

    // Without data only the properties change.
    EXPECT_EQ(copyVideoFrame(dst, src, false), 0);
    EXPECT_EQ(dst->pts, 1234);
    EXPECT_EQ(dst->time_base.den, 1000);
    EXPECT_EQ(dst->data[0][100], 0x55);

    // A bottom-up view of src: first row last, negative line sizes.
    AVFrame *flipped = av_frame_alloc();
    flipped->width = 64;
    flipped->height = 32;
    flipped->format = AV_PIX_FMT_YUV420P;
    flipped->data[0] = src->data[0] + 31 * src->linesize[0];
    flipped->data[1] = src->data[1] + 15 * src->linesize[1];
    flipped->data[2] = src->data[2] + 15 * src->linesize[2];
    flipped->linesize[0] = -src->linesize[0];
    flipped->linesize[1] = -src->linesize[1];
    flipped->linesize[2] = -src->linesize[2];
    // dst keeps its own positive line sizes, and its first row is the view's first row, which is
    // src's row 31.
    EXPECT_EQ(copyVideoFrame(dst, flipped, true), 0);
    EXPECT_EQ(dst->linesize[0], 64);
    EXPECT_EQ(dst->linesize[1], 32);
    EXPECT_EQ(0, std::memcmp(dst->data[0], src->data[0] + 31 * 64, 64)) << "last source row first";
    av_frame_free(&flipped);

    // Either frame being null gives -1.
    EXPECT_EQ(copyVideoFrame(nullptr, src, true), -1);
    EXPECT_EQ(copyVideoFrame(dst, nullptr, true), -1);
    freeOwned(dst);
    freeOwned(src);
}

TEST(AvFrameUtils, CopyIntoAPoolFrameRefusesWhatWouldNotFit)
{
    // A pool frame has a 3840 x 3840 template buffer, so a 1080p picture fits.
    AVFrame *target = FramePoolManager::getInstance()->getFrame(31, 1920, 1080);
    ASSERT_NE(target, nullptr);
    AVFrame *fits = patternFrame(1920, 1080);
    EXPECT_EQ(copyVideoFrame(target, fits, true), 0);
    EXPECT_EQ(0, std::memcmp(target->data[0], fits->data[0], 1920));

    // Rows of 4096 bytes over 3840 lines run past the pool's buffer.
    AVFrame *tooLarge = av_frame_alloc();
    tooLarge->width = 3840;
    tooLarge->height = 3840;
    tooLarge->format = AV_PIX_FMT_YUV420P;
    tooLarge->linesize[0] = 4096;
    tooLarge->linesize[1] = tooLarge->linesize[2] = 2048;
    // All three planes alias the 1080p buffer of fits, which is far smaller than 4096 x 3840, so
    // the copy is expected to fail from the sizes alone.
    tooLarge->data[0] = tooLarge->data[1] = tooLarge->data[2] = fits->data[0];
    EXPECT_LT(copyVideoFrame(target, tooLarge, true), 0);
    av_frame_free(&tooLarge);
    freeOwned(fits);
    av_frame_free(&target);
}

// A picture streamed into a pool frame lands byte for byte where the plain
// copy puts it: 1080p and 4K, odd sizes with padded rows, and a bottom-up
// source, turned over. Streamed into a frame of line sizes of its own (the
// pacer's ring frames), its pixels land where av_frame_copy puts them.
TEST(AvFrameUtils, StreamedCopyMatchesThePlainCopy)
{
    struct Case
    {
        int width;
        int height;
        int align;
        bool bottomUp;
    };
    // The cases are 1080p and 4K with tight rows, 1365 x 767 with rows padded to 64 and chroma
    // rounded up to 683 x 384, and 1080p read bottom-up.
    for (const Case &c : {Case{1920, 1080, 1, false}, Case{3840, 2160, 1, false}, Case{1365, 767, 64, false},
                          Case{1920, 1080, 32, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.bottomUp ? " bottom-up" : ""));
        AVFrame *src = av_frame_alloc();
        src->width = c.width;
        src->height = c.height;
        src->format = AV_PIX_FMT_YUV420P;
        ASSERT_EQ(av_frame_get_buffer(src, c.align), 0);
        // Chroma is half size rounded up, so 767 rows give 384 chroma rows.
        const int rows[3] = {c.height, (c.height + 1) / 2, (c.height + 1) / 2};
        const int columns[3] = {c.width, (c.width + 1) / 2, (c.width + 1) / 2};
        // Every visible byte gets a value from its row, column and plane, so a shifted row, column
        // or plane breaks the comparison.
        for (int plane = 0; plane < 3; ++plane)
            for (int row = 0; row < rows[plane]; ++row)
                for (int column = 0; column < columns[plane]; ++column)
                    src->data[plane][std::size_t(row) * std::size_t(src->linesize[plane]) + std::size_t(column)] =
                        std::uint8_t((std::uint32_t(row * 7919 + column) * 2654435761u + std::uint32_t(plane)) >> 24);
        src->pts = 4321;
        // The clone references src's buffers, so moving its pointers to the last row and negating
        // the line sizes gives a bottom-up view without changing src.
        AVFrame *view = av_frame_clone(src);
        if (c.bottomUp) {
            for (int plane = 0; plane < 3; ++plane) {
                view->data[plane] += std::ptrdiff_t(rows[plane] - 1) * view->linesize[plane];
                view->linesize[plane] = -view->linesize[plane];
            }
        }
        // Two frames lent from the same pool are each filled by a different copy path.
        AVFrame *plain = FramePoolManager::getInstance()->getFrame(31, c.width, c.height);
        AVFrame *streamed = FramePoolManager::getInstance()->getFrame(31, c.width, c.height);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(streamed, nullptr);
        ASSERT_EQ(copyVideoFrame(plain, view, true), 0);
        ASSERT_EQ(streamVideoFrame(streamed, view), 0);
        EXPECT_EQ(streamed->pts, 4321);
        for (int plane = 0; plane < 3; ++plane) {
            // Line sizes must match, and only the visible width of each row is compared, not the
            // padding.
            ASSERT_EQ(streamed->linesize[plane], plain->linesize[plane]) << "plane " << plane;
            for (int row = 0; row < rows[plane]; ++row) {
                const std::size_t at = std::size_t(row) * std::size_t(plain->linesize[plane]);
                ASSERT_EQ(std::memcmp(streamed->data[plane] + at, plain->data[plane] + at, std::size_t(columns[plane])),
                          0)
                    << "plane " << plane << " row " << row;
            }
        }
        // Ring frames get their own 32-aligned buffers instead of pool template ones, and there
        // streamVideoPixels is checked against av_frame_copy.
        AVFrame *ring[2] = {av_frame_alloc(), av_frame_alloc()};
        for (AVFrame *frame : ring) {
            frame->width = c.width;
            frame->height = c.height;
            frame->format = AV_PIX_FMT_YUV420P;
            ASSERT_EQ(av_frame_get_buffer(frame, 32), 0);
        }
        ASSERT_EQ(av_frame_copy(ring[0], view), 0);
        ASSERT_EQ(streamVideoPixels(ring[1], view), 0);
        for (int plane = 0; plane < 3; ++plane) {
            for (int row = 0; row < rows[plane]; ++row) {
                const std::size_t at = std::size_t(row) * std::size_t(ring[0]->linesize[plane]);
                ASSERT_EQ(std::memcmp(ring[1]->data[plane] + at, ring[0]->data[plane] + at, std::size_t(columns[plane])),
                          0)
                    << "ring frame, plane " << plane << " row " << row;
            }
        }
        for (AVFrame *&frame : ring)
            av_frame_free(&frame);
        av_frame_free(&plain);
        av_frame_free(&streamed);
        av_frame_free(&view);
        av_frame_free(&src);
    }
}

TEST(AvFrameUtils, ClonesOwnTheirPlanesAndSamples)
{
    AVFrame *src = patternFrame(40, 30);
    src->pts = 77;
    AVFrame *clone = cloneVideoFrame(src);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->data[0], src->data[0]);
    EXPECT_EQ(clone->pts, 77);
    // The chroma of 40 x 30 is 20 x 15 bytes, and the clone has its own planes with the same
    // content and pts.
    EXPECT_EQ(0, std::memcmp(clone->data[1], src->data[1], 20 * 15));
    EXPECT_EQ(cloneVideoFrame(nullptr), nullptr);
    freeOwned(clone);
    freeOwned(src);

    for (const AVSampleFormat format : {AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_FLTP}) {
        SCOPED_TRACE(av_get_sample_fmt_name(format));
        AVFrame *audio = av_frame_alloc();
        audio->format = format;
        audio->nb_samples = 1024;
        audio->sample_rate = 48000;
        audio->pts = 9;
        av_channel_layout_default(&audio->ch_layout, 2);
        ASSERT_EQ(av_frame_get_buffer(audio, 0), 0);
        // Planar audio keeps the one line size for all planes in linesize[0], so it bounds the
        // fill of both planes.
        for (int plane = 0; plane < (format == AV_SAMPLE_FMT_FLTP ? 2 : 1); ++plane)
            for (int i = 0; i < audio->linesize[0]; ++i)
                audio->data[plane][i] = static_cast<std::uint8_t>(i * (plane + 3));
        // 1024 samples x 2 channels x 4 bytes = 8192 for both layouts, with S32 interleaved in one
        // plane and FLTP as two planes of 4096.
        EXPECT_EQ(audioFrameBytes(audio), 8192);
        AVFrame *copy = cloneAudioFrame(audio);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->pts, 9);
        EXPECT_EQ(copy->sample_rate, 48000);
        EXPECT_EQ(copy->ch_layout.nb_channels, 2);
        const int planeBytes = format == AV_SAMPLE_FMT_FLTP ? 4096 : 8192;
        for (int plane = 0; plane < (format == AV_SAMPLE_FMT_FLTP ? 2 : 1); ++plane)
            EXPECT_EQ(0, std::memcmp(copy->data[plane], audio->data[plane], planeBytes));
        freeOwned(copy);
        av_frame_free(&audio);
    }
    EXPECT_EQ(audioFrameBytes(nullptr), 0);
    EXPECT_EQ(cloneAudioFrame(nullptr), nullptr);
}

TEST(AvFrameUtils, StreamingUrlsAndAudioBitrates)
{
    const std::pair<const char *, bool> urls[] = {
        {"RTMPS://live.example/app", true}, {"rtmp://127.0.0.1/live", true}, {"Rtmp://h/a", true},
        {"rist://127.0.0.1:8193", false},    {"rtm", false},                  {"rtmpx://host", false},
        {"/home/user/movie.mp4", false},     {"rtmp:", false},                {"rtmp:host/app/key", false},
        {"rtmps:/host/app/key", false},
    };
    for (const auto &[url, streaming] : urls)
        EXPECT_EQ(isRtmpUrl(url), streaming) << url;

    // Both orientations get the same rate. 1920 x 1080 and 1440 x 1440 have the same pixel count,
    // 2073600, and both stay at 128000, while 2560 x 1440 and 4K get 192000.
    const std::tuple<int, int, int> sizes[] = {{1920, 1080, 128000}, {3840, 2160, 192000}, {2160, 3840, 192000},
                                               {2560, 1440, 192000}, {1440, 2560, 192000}, {1440, 1440, 128000}};
    for (const auto &[width, height, bitrate] : sizes)
        EXPECT_EQ(defaultAudioBitrate(width, height), bitrate) << width << "x" << height;
}

} // namespace
