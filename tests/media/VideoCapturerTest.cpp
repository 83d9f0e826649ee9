/*
 * Tests VideoCapturer, using FFmpeg lavfi test sources as the camera path. VideoAnswers records
 * the capturer's start, close, in-use, screenshot and preview signals through direct connections,
 * so the order on any thread is kept. Receiver objects supply the streams the capturer fans frames
 * into. The main test walks a whole session: a screenshot before capture, start, shared pooled
 * frames, raw previews, a PNG screenshot, stop, frame counters checked against LatencyTracker
 * marks, and the frame pool refilling. Two shorter tests cover a source whose size differs from
 * the request and a capturer destroyed while opening.
 */
#include "CapturerTestSupport.h"
#include "VXFFmpegHelper.h"
#include "app/code/controller/media/VideoCapturer.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "support/LogCapture.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavro::test::media;
using tavro::test::LogCapture;

namespace {

// Capture request for one path and size, fixed at 30 fps with a fixed uuid.
std::shared_ptr<VideoCaptureInfo> cameraContext(const QString &path, int width, int height)
{
    auto context = std::make_shared<VideoCaptureInfo>();
    context->videoPath = path;
    context->width = width;
    context->height = height;
    context->fps = 30;
    context->uuid = "cam-source";
    return context;
}

// The capturer's answers in the order they are emitted, on any thread.
struct VideoAnswers
{
    // Direct connections store each signal on the emitting thread, in emission order.
    explicit VideoAnswers(VideoCapturer &capturer)
    {
        QObject::connect(&capturer, &VideoCapturer::sigStart, &capturer,
                         [this](bool ok) { events.add(ok ? "start:true" : "start:false"); }, Qt::DirectConnection);
        QObject::connect(&capturer, &VideoCapturer::sigClose, &capturer, [this] { events.add("close"); },
                         Qt::DirectConnection);
        QObject::connect(&capturer, &VideoCapturer::cameraInUse, &capturer,
                         [this](uint, bool inUse) { events.add(inUse ? "inUse:true" : "inUse:false"); },
                         Qt::DirectConnection);
        QObject::connect(&capturer, &VideoCapturer::sigScreenshotSaved, &capturer,
                         [this](uint, bool ok, const QString &path) { screenshots.add({ok, path}); },
                         Qt::DirectConnection);
        QObject::connect(&capturer, &VideoCapturer::sigRawPreviewFrame, &capturer,
                         [this](uint, AVFramePtr frame) { previews.add(std::move(frame)); }, Qt::DirectConnection);
    }
    Arrivals<std::string> events;
    Arrivals<std::pair<bool, QString>> screenshots;
    Arrivals<AVFramePtr> previews{kPreviewsKept};
};

class VideoCapturerTest : public ::testing::Test
{
protected:
    void SetUp() override { VXFFmpegHelper::initEnvironment(AV_LOG_ERROR); }
};

} // namespace

TEST_F(VideoCapturerTest, SharesPooledFramesWithEveryReceiver)
{
    LogCapture log;
    // Enables the tracker and reads its mark count, so the test can check the increase after
    // capture.
    LatencyTracker &tracker = LatencyTracker::getInstance();
    tracker.setEnabled(true);
    const std::uint64_t marksBefore = tracker.markCount(3);
    {
        // Three frames each are all the test looks at.
        Receiver first(3);
        Receiver second(3);
        // Capturer id 2. Delivered frames carry it as index, and the pool check below asks for
        // frames under the same id.
        VideoCapturer capturer(2, cameraContext("lavfi:testsrc2=size=640x360:rate=30", 640, 360));
        VideoAnswers answers(capturer);
        // Asked before any capture runs and with empty arguments, the screenshot fails with an
        // empty path.
        capturer.requestScreenshot({}, {}, {});
        ASSERT_TRUE(answers.screenshots.waitFor(1));
        EXPECT_EQ(answers.screenshots.values()[0], std::make_pair(false, QString()));
        capturer.registerRawPreviewCallback(); // no capture object yet: no effect

        capturer.insertVideoSender(first.stream);
        capturer.insertVideoSender(second.stream);
        capturer.startWork();
        ASSERT_TRUE(answers.events.waitFor(2));
        // A successful open reports start:true, then inUse:false.
        EXPECT_EQ(answers.events.values(), (std::vector<std::string>{"start:true", "inUse:false"}));
        EXPECT_TRUE(capturer.isOpened());
        EXPECT_FALSE(capturer.isCameraInUse());

        ASSERT_TRUE(first.frames.waitFor(3));
        ASSERT_TRUE(second.frames.waitFor(3));
        vx::FramePtr frame = first.frames.values()[0];
        EXPECT_EQ(frame->type, vx::FrameType::Video);
        EXPECT_EQ(frame->index, 2u);
        EXPECT_TRUE(frame->pooled);
        ASSERT_NE(frame->frame, nullptr);
        EXPECT_EQ(frame->frame->width, 640);
        // The wrapper's pts matches the AVFrame's own pts.
        EXPECT_EQ(frame->pts, frame->frame->pts);
        // Both receivers hold the same pointer.
        EXPECT_EQ(frame, second.frames.values()[0]); // shared, not copied
        // No previews arrive until registerRawPreviewCallback is called with the capture open.
        EXPECT_TRUE(answers.previews.values().empty());

        // Called again now that capture is open, the callback starts preview signals.
        capturer.registerRawPreviewCallback();
        ASSERT_TRUE(answers.previews.waitFor(2));
        EXPECT_EQ(answers.previews.values()[0]->width, 640);

        QTemporaryDir dir;
        capturer.requestScreenshot(dir.path(), "shot", "png");
        ASSERT_TRUE(answers.screenshots.waitFor(2));
        const auto [saved, path] = answers.screenshots.values()[1];
        EXPECT_TRUE(saved);
        // The screenshot is saved as <dir>/<name>.<ext> at the source size.
        EXPECT_EQ(path, dir.path() + "/shot.png");
        EXPECT_EQ(QImage(path).size(), QSize(640, 360));

        capturer.stopWork();
        ASSERT_TRUE(answers.events.waitFor(3));
        EXPECT_EQ(answers.events.values().back(), "close");
        EXPECT_FALSE(capturer.isOpened());

        // Every delivered frame was marked once per live receiver.
        log.clear();
        // The second call logs 0, so each print resets the counter.
        capturer.printVideoCapFrameCnt();
        capturer.printVideoCapFrameCnt();
        const QStringList counts = log.matching(QtInfoMsg, "Video capture frame cnt:");
        ASSERT_EQ(counts.size(), 2);
        const std::uint64_t delivered = counts[0].section(' ', -1).toULongLong();
        EXPECT_GT(delivered, 0u);
        EXPECT_EQ(counts[1], "Video capture frame cnt: 0");
        // Two live receivers, so each delivered frame adds two marks.
        EXPECT_EQ(tracker.markCount(3) - marksBefore, 2 * delivered);

        // Once the receivers let go, every frame is back in the camera's pool.
        frame.reset();
        first.frames.clear();
        second.frames.clear();
        answers.previews.clear();
        std::vector<AVFrame *> lent;
        // With every reference dropped, id 2 can borrow kCapacity frames in a row; each non-null
        // frame shows a buffer returned to the pool.
        for (int i = 0; i < FramePoolManager::kCapacity; ++i)
            lent.push_back(FramePoolManager::getInstance()->getFrame(2, 640, 360));
        for (AVFrame *&again : lent) {
            EXPECT_NE(again, nullptr);
            av_frame_free(&again);
        }
    }
    // Leaves the singleton tracker disabled for later tests.
    tracker.setEnabled(false);
}

TEST_F(VideoCapturerTest, BusyCameraIsReportedBeforeTheFailedStart)
{
    // The source gives 320x240 while 640x480 is requested.
    VideoCapturer capturer(5, cameraContext("lavfi:testsrc2=size=320x240:rate=30", 640, 480));
    VideoAnswers answers(capturer);
    capturer.startWork();
    ASSERT_TRUE(answers.events.waitFor(2));
    // The mismatch is reported as camera in use, and only then does start fail.
    EXPECT_EQ(answers.events.values(), (std::vector<std::string>{"inUse:true", "start:false"}));
    EXPECT_TRUE(capturer.isCameraInUse());

    // stopWork after the failed start still emits close.
    capturer.stopWork();
    ASSERT_TRUE(answers.events.waitFor(3));
    EXPECT_EQ(answers.events.values().back(), "close");
}

TEST_F(VideoCapturerTest, DestroyedWhileOpeningWaitsForTheOpen)
{
    for (int i = 0; i < 3; ++i) {
        VideoCapturer capturer(6, cameraContext("lavfi:testsrc2=size=160x120:rate=30", 160, 120));
        capturer.startWork();
        // A second startWork, then destruction right away. The test passes if the destructor waits
        // out the open without a crash or hang.
        capturer.startWork();
    }
}
