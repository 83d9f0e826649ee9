// Canvas capture on the real engine's video thread: the capture lives on a
// thread with an event loop, as under the media controller, and hands its
// frames to media-graph streams made by the test.

#include "app/code/controller/media/VXFrame.h"
#include "app/code/obs_core/CanvasCapture.h"
#include "CanvasCaptureBenchAccess.h"
#include "app/code/tool/container/VXStream.h"
#include "FrameUtils.h"
#include "media/MediaTestSupport.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/ObsEngine.h"
#include "support/TempDir.h"
#include "frameworks/qt/tool/WallClock.h"

#include <obs.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using tavro::test::FakeClock;
using tavro::test::LogCapture;
using tavro::test::ObsEngine;
using tavro::test::SolidFrame;
using tavro::test::TempDir;
using tavro::test::media::LentPool;

// Upper bound for every wait in this file, whether on frames, log lines, pictures or a screenshot.
// A stalled capture fails the wait after this time instead of hanging the test.
constexpr int kWaitMs = 20000;

// A consumer's input stream that records what reaches its handler.
class Receiver
{
public:
    // Only these fields are copied out of each delivered frame. The Receiver does not store the
    // FramePtr itself.
    struct Got
    {
        std::int64_t pts;
        int width;
        int height;
        unsigned index;
        bool pooled;
        bool enabled;
    };

    Receiver()
    {
        // The handler runs on whatever thread the stream delivers on. Each append therefore
        // happens under mutex_, and it wakes any waitFor through changed_.
        stream_->start([this](vx::FramePtr &&frame) {
            std::lock_guard lock(mutex_);
            got_.push_back({frame->pts, frame->frame->width, frame->frame->height, frame->index, frame->pooled,
                            frame->enabled});
            changed_.notify_all();
        });
    }

    // The capture is given a handle to the shared stream. The Receiver keeps its own reference, so
    // the stream lives at least as long as the Receiver does.
    vx::FrameSenderHandle handle() const { return stream_; }

    // Returns true once at least count frames have arrived, and false if kWaitMs passes first. The
    // predicate also covers frames that arrived before the call, and spurious wake-ups.
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return got_.size() >= count; });
    }
    // Returns a copy taken under the lock, so callers can iterate it while the handler keeps
    // appending.
    std::vector<Got> got() const
    {
        std::lock_guard lock(mutex_);
        return got_;
    }
    // Goes through got(), so it takes the same lock but copies the whole vector just to size it.
    std::size_t count() const { return got().size(); }

private:
    std::shared_ptr<vx::Stream<vx::FramePtr>> stream_ = std::make_shared<vx::Stream<vx::FramePtr>>();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Got> got_;
};

// The order must be strictly increasing, so two frames with equal pts fail. With fewer than two
// frames nothing is checked.
void expectIncreasingPts(const std::vector<Receiver::Got> &got)
{
    for (std::size_t i = 1; i < got.size(); ++i)
        EXPECT_LT(got[i - 1].pts, got[i].pts) << "frame " << i;
}

// The number after `key` in the newest log line holding it; -1 without one.
qint64 numberAfter(const LogCapture &log, const QString &key)
{
    // Only info-level lines holding the key are searched. The last match is taken as the newest.
    const QStringList lines = log.matching(QtInfoMsg, key);
    if (lines.isEmpty())
        return -1;
    // The key is escaped so any regex metacharacters in it match literally. For example, with the
    // key "count in last 5s: ", the line "...count in last 5s: 3, total: 4" yields 3.
    const QRegularExpressionMatch match =
        QRegularExpression(QRegularExpression::escape(key) + QStringLiteral("(\\d+)")).match(lines.last());
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

class CanvasCaptureEngine : public ::testing::Test
{
protected:
    // Skips when no engine is available. Otherwise the engine is started before the capture
    // exists, and the capture is moved onto a running thread so its slots execute in that thread's
    // event loop.
    void SetUp() override
    {
        TAVRO_SKIP_WITHOUT_ENGINE();
        std::string error;
        ASSERT_TRUE(engine.start(&error)) << error;
        thread.start();
        // Created without a parent, as moveToThread requires, and then moved off the test thread.
        capture = new CanvasCapture;
        capture->moveToThread(&thread);
    }

    void TearDown() override
    {
        // The capture is deleted on the thread it lives on. It is null only when SetUp stopped
        // early, and in that case only the thread is shut down.
        if (capture)
            onCaptureThread([this] { delete capture; });
        thread.quit();
        thread.wait();
    }

    template <typename F>
    void onCaptureThread(F &&work)
    {
        // BlockingQueuedConnection runs the work in the capture thread's event loop and blocks the
        // test until it returns. Calling this from the capture thread itself would deadlock.
        QMetaObject::invokeMethod(capture, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

    // Fills the canvas with one colour through a video-input source.
    void showColour(std::array<uint8_t, 3> colour)
    {
        std::string error;
        ASSERT_TRUE(engine.loadModules(&error)) << error;
        source = obs_source_create("vx_video_input", "vxcam-canvas", nullptr, nullptr);
        ASSERT_TRUE(source);
        // Unbuffered, the single frame output below is shown as soon as it arrives rather than
        // held for timing.
        obs_source_set_async_unbuffered(source, true);
        obs_scene_add(engine.scene(), source);
        const ObsEngine::Options &options = engine.options();
        SolidFrame frame(VIDEO_FORMAT_I420, options.width, options.height, colour[0], colour[1], colour[2]);
        obs_source_output_video2(source, frame.frame());
        // Waits until the whole composed picture carries the colour, so a later capture sees this
        // colour and not an earlier canvas.
        ASSERT_TRUE(engine.waitForPicture([&](const ObsEngine::Picture &picture) {
            return tavro::test::regionHasColour(picture, 0, 0, picture.width, picture.height, colour, 3);
        }));
    }

    // Arms the screenshot and waits for its result.
    std::pair<QString, bool> screenshot(const QString &dir, const QString &name, const QString &format)
    {
        // The promise is shared so the DirectConnection lambda, which runs on the emitting thread,
        // keeps it alive even if the signal arrives after this function has returned.
        auto result = std::make_shared<std::promise<std::pair<QString, bool>>>();
        std::future<std::pair<QString, bool>> done = result->get_future();
        const QMetaObject::Connection connection = QObject::connect(
            capture, &CanvasCapture::screenshotFinished, capture,
            [result](const QString &path, bool suc) { result->set_value({path, suc}); }, Qt::DirectConnection);
        onCaptureThread([&] { capture->requestScreenshot(dir, name, format); });
        const bool finished = done.wait_for(std::chrono::milliseconds(kWaitMs)) == std::future_status::ready;
        // Disconnecting after the wait stops a later emission from reaching this request's
        // promise.
        QObject::disconnect(connection);
        EXPECT_TRUE(finished);
        // On timeout this returns an empty path and false, so the callers' checks fail instead of
        // blocking.
        return finished ? done.get() : std::pair<QString, bool>{};
    }

    ObsEngine engine;
    QThread thread;
    CanvasCapture *capture = nullptr;
    OBSSourceAutoRelease source;
    LogCapture log;
};

TEST_F(CanvasCaptureEngine, StartsOnceAtTheEngineSizeAndStopsCompletely)
{
    Receiver receiver;
    onCaptureThread([&] {
        capture->insertVideoSender(receiver.handle());
        // A size of 0x0 makes the capture use the engine's output size, which is 320x180 here, as
        // the start log line confirms.
        capture->setCaptureSize(0, 0);
        capture->startWork();
        capture->startWork();
    });
    // The second startWork is refused with code -1, and only one start line is logged.
    EXPECT_EQ(log.count(QtInfoMsg, "[CanvasCapture] \"CanvasCapture already started\" code: -1"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "\"CanvasCapture started: 320x180\" code: 0"), 1);
    ASSERT_TRUE(receiver.waitFor(5));
    const std::int64_t wallNow = vx::wallclock::nowMs();
    for (const Receiver::Got &got : receiver.got()) {
        EXPECT_EQ(got.width, 320);
        EXPECT_EQ(got.height, 180);
        // Frames come from the capture's own pool and are marked with its pool index.
        EXPECT_EQ(got.index, CanvasCapture::kPoolIndex);
        EXPECT_TRUE(got.pooled);
        EXPECT_TRUE(got.enabled);
        // On the wall clock, at the engine's compose time.
        EXPECT_NEAR(double(got.pts), double(wallNow), 5000.0);
    }

    onCaptureThread([&] {
        capture->stopWork();
        capture->stopWork();
    });
    EXPECT_EQ(log.count(QtInfoMsg, "CanvasCapture stopped, total frames: "), 1);
    // The total is read from the stop line so that the receiver can be held to exactly that many
    // frames, with none lost and none extra.
    const qint64 total = numberAfter(log, QStringLiteral("CanvasCapture stopped, total frames: "));
    ASSERT_TRUE(receiver.waitFor(std::size_t(total)));
    // One callback was registered: none is left to deliver.
    ASSERT_TRUE(engine.waitForPictures(5));
    EXPECT_EQ(qint64(receiver.count()), total);

    // A size of its own, then the engine's again after a stop.
    onCaptureThread([&] {
        // A nonzero size overrides the engine's size. The first frame of this run therefore sits
        // at position total in the receiver's list.
        capture->setCaptureSize(160, 90);
        capture->startWork();
    });
    ASSERT_TRUE(receiver.waitFor(std::size_t(total) + 3));
    onCaptureThread([&] {
        capture->stopWork();
        // Video is disabled before the restart. Frames still arrive but carry enabled false. The
        // 160x90 size does not survive the stop, as the second 320x180 start line shows.
        capture->setVideoEnabled(false);
        capture->startWork();
    });
    EXPECT_EQ(log.count(QtInfoMsg, "\"CanvasCapture started: 160x90\" code: 0"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "\"CanvasCapture started: 320x180\" code: 0"), 2);
    const std::size_t before = receiver.count();
    ASSERT_TRUE(receiver.waitFor(before + 3));
    onCaptureThread([&] { capture->stopWork(); });

    const std::vector<Receiver::Got> got = receiver.got();
    EXPECT_EQ(got[std::size_t(total)].width, 160);
    EXPECT_EQ(got[std::size_t(total)].height, 90);
    EXPECT_EQ(got.back().width, 320);
    EXPECT_FALSE(got.back().enabled);
    // The timestamps keep rising across restarts.
    expectIncreasingPts(got);
}

TEST_F(CanvasCaptureEngine, ScreenshotWhileIdleWritesAPngAndStopsAgain)
{
    // The fake clock fixes the wall time, so the default file name's timestamp can be rebuilt here
    // with the same "%Y%m%d-%H%M%S" format.
    FakeClock clock;
    TempDir temp;
    const QString pictures = temp.filePath(QStringLiteral("Pictures"));
    setDefaultScreenshotDir(pictures.toStdString());
    showColour({255, 0, 0});

    // With an empty directory, name and format, the screenshot goes to the default directory as a
    // PNG named after the local time.
    const auto [path, suc] = screenshot({}, {}, {});
    EXPECT_TRUE(suc);
    const std::time_t seconds = std::time_t(clock.wallNow() / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    EXPECT_EQ(path, pictures + "/TAVRO-Screenshot-" + stamp + ".png");

    // Captured only for the screenshot: stopped again on its own thread.
    ASSERT_TRUE(log.waitFor(QStringLiteral("CanvasCapture stopped, total frames: "), 1, kWaitMs));
    EXPECT_FALSE(capture->isWorking());
    // Borrowing the full pool again must succeed, which shows the screenshot returned every pool
    // frame.
    EXPECT_TRUE(LentPool(CanvasCapture::kPoolIndex, 320, 180).complete());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first bytes of the file must be the PNG signature.
    EXPECT_TRUE(file.read(4).startsWith("\x89PNG"));
    const QImage image(path);
    ASSERT_EQ(image.size(), QSize(320, 180));
    // Red after the round trip through I420, whose colour tags the image
    // writer does not see.
    const QColor centre = image.pixelColor(160, 90);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 40);
    EXPECT_LT(centre.blue(), 40);
}

TEST_F(CanvasCaptureEngine, ScreenshotWithAReceiverCreatesTheFolderAndKeepsCapturing)
{
    TempDir temp;
    Receiver recorder;
    onCaptureThread([&] {
        capture->insertVideoSender(recorder.handle());
        capture->startWork();
    });
    ASSERT_TRUE(recorder.waitFor(1));

    // Two directory levels that do not exist yet. The screenshot has to create both.
    const QString folder = temp.filePath(QStringLiteral("not/yet"));
    const auto [path, suc] = screenshot(folder, QStringLiteral("shot"), QStringLiteral("jpg"));
    EXPECT_TRUE(suc);
    EXPECT_EQ(path, folder + "/shot.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must start with the JPEG start-of-image marker followed by the start of the next
    // marker.
    EXPECT_TRUE(file.read(3).startsWith("\xFF\xD8\xFF"));

    // With a receiver attached, the capture keeps running after the screenshot, and no stop line
    // is logged.
    const std::size_t seen = recorder.count();
    ASSERT_TRUE(recorder.waitFor(seen + 5));
    EXPECT_TRUE(capture->isWorking());
    EXPECT_EQ(log.count(QtInfoMsg, "CanvasCapture stopped"), 0);
}

TEST_F(CanvasCaptureEngine, DestroyedReceiverIsSkippedWhileTheOthersGetEveryFrame)
{
    // Owned on the heap so it can be destroyed while the capture is still running.
    auto gone = std::make_unique<Receiver>();
    Receiver kept;
    Receiver never;
    onCaptureThread([&] {
        capture->insertVideoSender(gone->handle());
        capture->insertVideoSender(kept.handle());
        // The duplicate insert is logged with count 2 and not added twice. The null sender is
        // logged and ignored. Removing a sender that was never added is logged as not found.
        capture->insertVideoSender(kept.handle());
        capture->insertVideoSender({});
        capture->removeVideoSender(never.handle());
        capture->startWork();
    });
    EXPECT_EQ(log.count(QtInfoMsg, "CanvasCapture::insertVideoSender: already exists, count= 2"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "CanvasCapture::insertVideoSender: video_sender is null"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "CanvasCapture::removeVideoSender: not found, count= 2"), 1);

    ASSERT_TRUE(gone->waitFor(3));
    // Frames must keep reaching kept after gone is destroyed.
    gone.reset();
    const std::size_t seen = kept.count();
    ASSERT_TRUE(kept.waitFor(seen + 5));
    onCaptureThread([&] { capture->stopWork(); });

    const qint64 total = numberAfter(log, QStringLiteral("CanvasCapture stopped, total frames: "));
    ASSERT_TRUE(kept.waitFor(std::size_t(total)));
    // Equality with the stop line's total shows kept got every frame exactly once, despite being
    // inserted twice.
    EXPECT_EQ(qint64(kept.count()), total);
    expectIncreasingPts(kept.got());
    EXPECT_EQ(never.count(), 0u);
}

TEST_F(CanvasCaptureEngine, ExhaustedPoolLogsTheFirstLossThenOncePerFiveSeconds)
{
    FakeClock clock;
    // Holding every pool frame makes each capture attempt find the pool empty.
    auto held = std::make_unique<LentPool>(CanvasCapture::kPoolIndex, 320, 180);
    ASSERT_TRUE(held->complete());
    onCaptureThread([&] { capture->startWork(); });

    ASSERT_TRUE(log.waitFor(QStringLiteral("No more frame in pool, count in last 5s: 1, total: 1\""), 1, kWaitMs));
    // Four more pictures pass with no new loss line. Losses inside the 5 s window are counted but
    // not logged.
    ASSERT_TRUE(engine.waitForPictures(4));
    EXPECT_EQ(log.count(QtInfoMsg, "No more frame in pool"), 1);

    // Advancing the fake clock by 5000 ms closes the window, so the next loss is logged with the
    // window's count.
    clock.advance(5000);
    ASSERT_TRUE(log.waitFor(QStringLiteral("No more frame in pool"), 2, kWaitMs));
    const qint64 inWindow = numberAfter(log, QStringLiteral("count in last 5s: "));
    const qint64 total = numberAfter(log, QStringLiteral(", total: "));
    EXPECT_GE(inWindow, 3);
    // The first loss had a line of its own, so the window holds every later loss. For example,
    // total 5 gives a window count of 4.
    EXPECT_EQ(inWindow, total - 1);
    EXPECT_TRUE(log.matching(QtInfoMsg, "No more frame in pool").last().endsWith(QStringLiteral(" code: -1")));

    onCaptureThread([&] { capture->stopWork(); });
    // The pool-empty total logged on stop is at least total, because losses can continue between
    // the last log line and the stop.
    EXPECT_GE(numberAfter(log, QStringLiteral("frame pool empty total: ")), total);
    // The pool frames are released only after the capture has stopped drawing from the pool.
    held.reset();
}

struct ColourCase
{
    // Engine colour settings paired with the FFmpeg tags that getOutputColorInfo is expected to
    // report for them.
    video_colorspace colorspace;
    video_range_type range;
    AVColorSpace expectedSpace;
    AVColorRange expectedRange;
};

// Lets gtest name a failing case by its numeric enum values instead of raw bytes.
void PrintTo(const ColourCase &c, std::ostream *out)
{
    *out << "colorspace " << int(c.colorspace) << " range " << int(c.range);
}

class CanvasColourInfo : public ::testing::TestWithParam<ColourCase>
{
};

TEST_P(CanvasColourInfo, DescribesTheEngineOutput)
{
    // Each case starts its own engine with the given colour settings and reads the tags back from
    // the running output.
    TAVRO_SKIP_WITHOUT_ENGINE();
    ObsEngine::Options options;
    options.colorspace = GetParam().colorspace;
    options.range = GetParam().range;
    ObsEngine engine(options);
    std::string error;
    ASSERT_TRUE(engine.start(&error)) << error;
    AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    ASSERT_TRUE(getOutputColorInfo(&space, &range));
    EXPECT_EQ(space, GetParam().expectedSpace);
    EXPECT_EQ(range, GetParam().expectedRange);
}

INSTANTIATE_TEST_SUITE_P(
    , CanvasColourInfo,
    ::testing::Values(ColourCase{VIDEO_CS_601, VIDEO_RANGE_FULL, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_JPEG},
                      ColourCase{VIDEO_CS_601, VIDEO_RANGE_PARTIAL, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG},
                      ColourCase{VIDEO_CS_709, VIDEO_RANGE_FULL, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG},
                      ColourCase{VIDEO_CS_709, VIDEO_RANGE_PARTIAL, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}));

// What a receiver is handed of each frame, rows packed plane after plane.
class PictureRecorder : public vx::FrameSender
{
public:
    // Copies only the visible columns of each row, dropping linesize padding. It assumes three
    // planes with half-size chroma, so a 1920x1080 frame gives 1920*1080 + 2*960*540 = 3,110,400
    // bytes.
    void send(const vx::FramePtr &frame) override
    {
        const AVFrame *picture = frame->frame;
        std::vector<std::uint8_t> bytes;
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? picture->height : picture->height / 2;
            const int columns = plane == 0 ? picture->width : picture->width / 2;
            for (int row = 0; row < rows; ++row) {
                const std::uint8_t *at = picture->data[plane] + std::ptrdiff_t(row) * picture->linesize[plane];
                bytes.insert(bytes.end(), at, at + columns);
            }
        }
        pictures.push_back(std::move(bytes));
    }
    // Only send is exercised. The queries report an empty sender with tag -1.
    vx::FramePtr front() const override { return {}; }
    vx::FramePtr back() const override { return {}; }
    bool empty() const override { return true; }
    std::size_t size() const override { return 0; }
    std::int64_t tag() const override { return -1; }

    std::vector<std::vector<std::uint8_t>> pictures;
};

// Each 1080p canvas picture reaches the receivers whole, from a canvas of
// packed rows and from one of padded rows alike, whether the capture writes
// its pool frames past the caches or through them.
TEST(CanvasCaptureWithoutEngine, HandsOnEachCanvasPictureWhole)
{
    // Both copy paths must produce identical pictures, and each run uses a fresh capture and
    // recorder.
    for (const bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed copies" : "copies through the caches");
        auto recorder = std::make_shared<PictureRecorder>();
        CanvasCapture capture;
        capture.insertVideoSender(recorder);
        CanvasCaptureTestAccess::setStreamedCopies(capture, streamed);
        CanvasCaptureTestAccess::pretendStarted(capture, 1920, 1080);
        std::vector<std::vector<std::uint8_t>> expected;
        std::uint64_t timestamp = 1'000'000'000;
        // A stride of 1920 equals the width, giving packed rows. A stride of 2048 leaves 128 bytes
        // of padding per luma row and 64 per chroma row.
        for (const int lumaStride : {1920, 2048}) {
            const int strides[3] = {lumaStride, lumaStride / 2, lumaStride / 2};
            std::vector<std::uint8_t> planes[3];
            video_data canvas = {};
            std::vector<std::uint8_t> picture;
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane == 0 ? 1080 : 540;
                const int columns = plane == 0 ? 1920 : 960;
                // Padding bytes keep the fill value and are never appended to picture. Any padding
                // that reaches the receiver therefore shows up as a mismatch.
                planes[plane].assign(std::size_t(strides[plane]) * std::size_t(rows), 0xEE);
                for (int row = 0; row < rows; ++row)
                    for (int column = 0; column < columns; ++column) {
                        // Each byte mixes row, column, stride and plane, so swapped rows, planes
                        // or pictures produce different bytes.
                        const auto value =
                            std::uint8_t((std::uint32_t(row * 7919 + column + lumaStride) * 2654435761u
                                          + std::uint32_t(plane))
                                         >> 24);
                        planes[plane][std::size_t(row) * std::size_t(strides[plane]) + std::size_t(column)] = value;
                        picture.push_back(value);
                    }
                canvas.data[plane] = planes[plane].data();
                canvas.linesize[plane] = std::uint32_t(strides[plane]);
            }
            expected.push_back(std::move(picture));
            // Each picture gets a later timestamp than the previous one.
            canvas.timestamp = (timestamp += 33'333'333);
            // Feeds the picture in as the engine's raw video callback would. The recorder is read
            // only after pretendStopped.
            CanvasCaptureTestAccess::rawVideo(capture, &canvas);
        }
        CanvasCaptureTestAccess::pretendStopped(capture);
        // Exactly one picture must be recorded per rawVideo call.
        ASSERT_EQ(recorder->pictures.size(), 2u);
        EXPECT_TRUE(recorder->pictures[0] == expected[0]) << "packed rows";
        EXPECT_TRUE(recorder->pictures[1] == expected[1]) << "padded rows";
    }
}

TEST(CanvasCaptureWithoutEngine, StaysIdleAndReportsNoColours)
{
    LogCapture log;
    // Starting at RGB shows that a failed call leaves the outputs untouched.
    AVColorSpace space = AVCOL_SPC_RGB;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    EXPECT_FALSE(getOutputColorInfo(&space, &range));
    EXPECT_EQ(space, AVCOL_SPC_RGB);
    EXPECT_EQ(range, AVCOL_RANGE_UNSPECIFIED);

    CanvasCapture capture;
    // With no engine output, the screenshot fails with the logged code -1 and does not leave the
    // capture running.
    capture.requestScreenshot({}, {}, {});
    EXPECT_FALSE(capture.isWorking());
    EXPECT_EQ(log.count(QtInfoMsg, "\"Failed to get OBS video output\" code: -1"), 1);
}

} // namespace
