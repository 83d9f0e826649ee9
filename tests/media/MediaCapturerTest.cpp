// The network-stream capturer on a thread of its own with an event loop (the
// media controller's, in the program), fed by a real RIST sender (a child
// ffmpeg) on a loopback port.

#include "CapturerTestSupport.h"
#include "RistSender.h"
#include "VXFFmpegHelper.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/AudioLevelGate.h"
#include "app/code/controller/media/MediaCapturer.h"
#include "app/code/controller/media/RistStreamStats.h"
#include "app/code/obs_core/CanvasCapture.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tavro::test::media;
using tavro::test::FakeClock;
using tavro::test::LogCapture;
using tavro::test::RistSender;

namespace {

constexpr uint kDevice = 4;

std::atomic<bool> mediaDialogVisible{false};
bool queryMediaDialogVisible()
{
    return mediaDialogVisible.load();
}

// The capturer's owner: a thread running an event loop, on which the
// capturer is made, driven and destroyed.
class OwnerThread
{
public:
    OwnerThread()
    {
        thread_.start();
        context_ = new QObject;
        context_->moveToThread(&thread_);
    }
    ~OwnerThread()
    {
        run([this] { delete context_; });
        thread_.quit();
        thread_.wait();
    }
    template <typename F>
    void run(F &&work)
    {
        QMetaObject::invokeMethod(context_, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

private:
    QThread thread_;
    QObject *context_ = nullptr;
};

// The capturer's signals as they are emitted, on any thread.
struct MediaAnswers
{
    explicit MediaAnswers(MediaCapturer &capturer)
    {
        auto *c = &capturer;
        QObject::connect(c, &MediaCapturer::sigStart, c,
                         [this](bool ok) { events.add(ok ? "start:true" : "start:false"); }, Qt::DirectConnection);
        QObject::connect(c, &MediaCapturer::sigClose, c, [this] { events.add("close"); }, Qt::DirectConnection);
        QObject::connect(c, &MediaCapturer::sigRistTimeout, c,
                         [this](uint index) {
                             lastTimeoutAt.store(std::chrono::steady_clock::now());
                             events.add("timeout:" + std::to_string(index));
                         },
                         Qt::DirectConnection);
        QObject::connect(c, &MediaCapturer::sigScreenshotSaved, c,
                         [this](uint index, bool ok, const QString &path) {
                             EXPECT_EQ(index, kDevice);
                             screenshots.add({ok, path});
                         },
                         Qt::DirectConnection);
        QObject::connect(c, &MediaCapturer::sigRawPreviewFrame, c,
                         [this](uint, AVFramePtr frame) { previews.add(std::move(frame)); }, Qt::DirectConnection);
        QObject::connect(c, &MediaCapturer::sigWirelessLinkDegraded, c,
                         [this](uint index, double ratio, double fps) {
                             EXPECT_EQ(index, kDevice);
                             degraded.add({ratio, fps});
                         },
                         Qt::DirectConnection);
    }
    std::size_t count(const std::string &event) const
    {
        const auto all = events.values();
        return std::size_t(std::count(all.begin(), all.end(), event));
    }
    Arrivals<std::string> events;
    // When the last time-out was signalled: a loaded machine's test thread
    // sees the event later than the capturer's restart timer starts.
    std::atomic<std::chrono::steady_clock::time_point> lastTimeoutAt{};
    Arrivals<std::pair<bool, QString>> screenshots;
    Arrivals<AVFramePtr> previews{kPreviewsKept};
    Arrivals<std::pair<double, double>> degraded;
};

std::shared_ptr<MediaCaptureInfo> streamInfo(const std::string &url)
{
    auto info = std::make_shared<MediaCaptureInfo>();
    info->url = QString::fromStdString(url);
    info->width = 320;
    info->height = 240;
    info->fps = 30;
    info->ristBufferMs = 200;
    info->uuid = "net-source";
    return info;
}

// Which camera a report of the URL is tied to now.
qlonglong mappedCamera(const QString &url)
{
    qlonglong camera = -2;
    auto connection = QObject::connect(RistStreamStats::getInstance(), &RistStreamStats::statsUpdated,
                                       RistStreamStats::getInstance(),
                                       [&](uint, qlonglong index) { camera = index; }, Qt::DirectConnection);
    VXFFmpegHelper::RistNetStats stats;
    stats.flowId = 77;
    stats.url = url.toStdString();
    RistStreamStats::getInstance()->updateStats(stats);
    QObject::disconnect(connection);
    return camera;
}

// What a receiver keeps of a frame: holding the frames themselves would
// drain the device's pool and stop the capture.
struct FrameRecord
{
    vx::FrameType type = vx::FrameType::None;
    std::uint32_t index = 0;
    bool pooled = false;
    bool ownsSamples = false;
    bool enabled = false;
    std::int64_t pts = 0;
    std::int64_t avPts = 0;
    AVRational timeBase{0, 1};
    int width = 0;
    double leftLevel = -1.0;
};

struct Recorder
{
    Recorder()
    {
        stream->start([this](vx::FramePtr &&frame) {
            FrameRecord record{frame->type, frame->index, frame->pooled, frame->ownsSamples, frame->enabled,
                               frame->pts};
            if (frame->frame) {
                record.avPts = frame->frame->pts;
                record.timeBase = frame->frame->time_base;
                record.width = frame->frame->width;
            }
            record.leftLevel = frame->leftLevel;
            frames.add(record);
        });
    }
    ~Recorder() { stream->stop(); }
    std::shared_ptr<vx::Stream<vx::FramePtr>> stream = std::make_shared<vx::Stream<vx::FramePtr>>();
    Arrivals<FrameRecord> frames;
};

// A capturer of a live sender, made on its owner thread, with receivers.
class LiveCapture
{
public:
    explicit LiveCapture(RistSender::Options options)
        : port_(RistSender::freeUdpPort()), sender_(std::make_unique<RistSender>(port_, options))
    {
        url = RistSender::listenUrl(port_);
        info = streamInfo(url);
        owner.run([this] { capturer = new MediaCapturer(kDevice, info); });
        answers = std::make_unique<MediaAnswers>(*capturer);
        capturer->insertVideoSender(video.stream);
        capturer->insertAudioSender(audio.stream);
    }
    ~LiveCapture()
    {
        if (capturer)
            destroy();
    }
    void destroy()
    {
        owner.run([this] {
            delete capturer;
            capturer = nullptr;
        });
    }
    bool start()
    {
        owner.run([this] { capturer->startWork(); });
        if (!answers->events.waitUntil([](const std::string &e) { return e.rfind("start:", 0) == 0; }))
            return false;
        const bool ok = answers->events.values().back() == "start:true";
        if (!ok)
            ADD_FAILURE() << "sender: " << sender_->log();
        return ok;
    }
    RistSender &sender() { return *sender_; }

private:
    int port_;
    std::unique_ptr<RistSender> sender_;

public:
    std::string url;
    std::shared_ptr<MediaCaptureInfo> info;
    Recorder video;
    Recorder audio;
    OwnerThread owner;
    MediaCapturer *capturer = nullptr;
    std::unique_ptr<MediaAnswers> answers;
};

class MediaCapturerTest : public ::testing::Test
{
protected:
    void SetUp() override { VXFFmpegHelper::initEnvironment(AV_LOG_ERROR); }
};

} // namespace

TEST(MediaCaptureInfoTest, DefaultsOfTheTenFields)
{
    const MediaCaptureInfo info;
    EXPECT_TRUE(info.url.isEmpty());
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    EXPECT_EQ(info.fps, 30);
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.audioDelayMs, 0);
    EXPECT_EQ(info.ristBufferMs, 1000);
    EXPECT_EQ(info.volume, 1.0);
    EXPECT_TRUE(info.uuid.isEmpty());
}

// Without a stream every call answers at once and changes nothing; a stop
// is answered even when nothing was ever open.
TEST_F(MediaCapturerTest, AnswersWithoutAStream)
{
    for (const bool withInfo : {false, true}) {
        SCOPED_TRACE(withInfo ? "with parameters" : "without parameters");
        LogCapture log;
        MediaCapturer capturer(kDevice, withInfo ? streamInfo("rist://@127.0.0.1:9") : nullptr);
        MediaAnswers answers(capturer);
        if (!withInfo) {
            capturer.startWork();
            EXPECT_EQ(log.count(QtWarningMsg, "MediaCapturer: start failed, not initialized"), 1);
            EXPECT_EQ(capturer.getMediaCaptureInfo()->width, 1920); // a default record
        }
        capturer.requestScreenshot("dir", "name", "png");
        ASSERT_EQ(answers.screenshots.values().size(), 1u); // at once, on this thread
        EXPECT_EQ(answers.screenshots.values()[0], std::make_pair(false, QString()));
        EXPECT_EQ(log.count(QtWarningMsg, "MediaCapturer: Cannot take screenshot, captureImpl_ is null"), 1);
        EXPECT_FALSE(capturer.hasAudioStream());
        capturer.setAudioMuted(true);
        capturer.setAudioDelay(100);

        capturer.stopWork();
        capturer.stopWork();
        ASSERT_TRUE(answers.events.waitFor(2));
        EXPECT_EQ(answers.events.values(), (std::vector<std::string>{"close", "close"}));
        EXPECT_FALSE(capturer.isWorking());
    }
}

TEST_F(MediaCapturerTest, AFailedOpenUnregistersTheFlowAndHidesTheUrl)
{
    LogCapture log;
    // Fails at once; the credentials and the query must not reach the log.
    const QString url = "nosuchproto://user:topsecret@127.0.0.1:1/live?passphrase=topsecret";
    RistStreamStats::getInstance()->registerFlow(url, 99);
    auto info = streamInfo(url.toStdString());
    MediaCapturer capturer(kDevice, info);
    MediaAnswers answers(capturer);
    capturer.startWork();
    ASSERT_TRUE(answers.events.waitFor(1));
    EXPECT_EQ(answers.events.values()[0], "start:false");
    EXPECT_FALSE(capturer.isWorking());
    EXPECT_EQ(log.count(QtCriticalMsg, "MediaCapturer::open failed"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "<WIFI> Opening stream index=4, url=nosuchproto://"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "resolution=320x240, fps=30"), 1);
    for (const LogCapture::Entry &entry : log.entries())
        EXPECT_FALSE(entry.text.contains("topsecret")) << entry.text.toStdString();
    EXPECT_EQ(mappedCamera(url), -1);

    capturer.stopWork();
    ASSERT_TRUE(answers.events.waitFor(2));
    EXPECT_EQ(answers.events.values()[1], "close");
}

TEST_F(MediaCapturerTest, DeliversVideoAndGainedAudioIntoTheGraph)
{
    // The capture stamps frames with the real time, the gauge reads the
    // fake one: every sample is out of its range and counted.
    FakeClock clock;
    LogCapture log;
    LatencyTracker &tracker = LatencyTracker::getInstance();
    tracker.setEnabled(true);
    const std::uint64_t marksBefore = tracker.markCount(3);
    const std::uint64_t gaugeBefore = latencyGaugeClampCount();
    vx::setAudioSetDialogVisibleQuery(&queryMediaDialogVisible);
    mediaDialogVisible = false;
    Arrivals<std::pair<int, int>> meter;
    QObject::connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigVolumeChanged,
                     VXGlobalSignalSlot::getInstance(),
                     [&](uint index, int left, int right) {
                         if (index == kDevice)
                             meter.add({left, right});
                     },
                     Qt::DirectConnection);

    RistSender::Options options;
    options.audio = true;
    LiveCapture live(options);
    live.info->volume = 0.5;
    ASSERT_TRUE(live.start());
    MediaCapturer &capturer = *live.capturer;
    EXPECT_TRUE(capturer.isWorking());
    EXPECT_TRUE(capturer.hasAudioStream());
    EXPECT_EQ(mappedCamera(QString::fromStdString(live.url)), kDevice);
    EXPECT_EQ(log.count(QtInfoMsg, "MediaCapturer initial volume: 0.5"), 1);

    ASSERT_TRUE(live.video.frames.waitFor(10));
    ASSERT_TRUE(live.audio.frames.waitFor(10));
    EXPECT_TRUE(meter.values().empty()); // only while the audio settings dialog shows
    mediaDialogVisible = true;
    ASSERT_TRUE(meter.waitFor(5));
    {
        const FrameRecord frame = live.video.frames.values()[0];
        EXPECT_EQ(frame.type, vx::FrameType::Video);
        EXPECT_EQ(frame.index, kDevice);
        EXPECT_TRUE(frame.pooled);
        EXPECT_TRUE(frame.enabled);
        EXPECT_EQ(frame.width, 320);
        EXPECT_EQ(frame.pts, frame.avPts);
        EXPECT_EQ(frame.timeBase.den, 1000);
    }
    int gainedLeft = 0;
    for (const FrameRecord &frame : live.audio.frames.values()) {
        EXPECT_EQ(frame.type, vx::FrameType::Audio);
        EXPECT_EQ(frame.index, kDevice);
        EXPECT_FALSE(frame.pooled);
        EXPECT_TRUE(frame.ownsSamples);
        EXPECT_EQ(frame.pts, frame.avPts);
        EXPECT_EQ(frame.timeBase.den, 1000);
        gainedLeft = std::max(gainedLeft, int(frame.leftLevel));
    }
    // The meter shows the level before the gain stage halves it.
    int rawLeft = 0;
    for (const auto &[left, right] : meter.values())
        rawLeft = std::max(rawLeft, left);
    EXPECT_GT(gainedLeft, 0);
    EXPECT_GT(rawLeft, gainedLeft);

    // Muted: the audio stops, the video goes on.
    live.owner.run([&] { capturer.setAudioMuted(true); });
    std::size_t seen = live.video.frames.values().size();
    ASSERT_TRUE(live.video.frames.waitFor(seen + 10)); // lets frames in flight arrive
    const std::size_t audioWhenMuted = live.audio.frames.values().size();
    seen = live.video.frames.values().size();
    ASSERT_TRUE(live.video.frames.waitFor(seen + 30));
    EXPECT_EQ(live.audio.frames.values().size(), audioWhenMuted);
    live.owner.run([&] { capturer.setAudioMuted(false); });
    ASSERT_TRUE(live.audio.frames.waitFor(audioWhenMuted + 5));

    live.owner.run([&] { capturer.stopWork(); });
    ASSERT_TRUE(live.answers->events.waitFor(2));
    EXPECT_EQ(live.answers->events.values()[1], "close");
    EXPECT_FALSE(capturer.isWorking());
    EXPECT_EQ(mappedCamera(QString::fromStdString(live.url)), -1);

    // Every video frame fed the gauge and, sent to one receiver, was
    // marked once.
    log.clear();
    live.owner.run([&] { capturer.printFrameCounters(); });
    const QStringList counts = log.matching(QtInfoMsg, "MediaCapturer frame counts - Video:");
    ASSERT_EQ(counts.size(), 1);
    const std::uint64_t delivered = counts[0].section(' ', 5, 5).toULongLong();
    EXPECT_EQ(latencyGaugeClampCount() - gaugeBefore, delivered);
    EXPECT_EQ(tracker.markCount(3) - marksBefore, delivered);
    ASSERT_TRUE(live.video.frames.waitFor(delivered));
    EXPECT_EQ(live.video.frames.values().size(), delivered);
    tracker.setEnabled(false);
    mediaDialogVisible = false;
}

TEST_F(MediaCapturerTest, VideoOnlyStreamWithRawPreviewAndScreenshot)
{
    LiveCapture live(RistSender::Options{});
    ASSERT_TRUE(live.start());
    MediaCapturer &capturer = *live.capturer;
    EXPECT_FALSE(capturer.hasAudioStream());
    ASSERT_TRUE(live.video.frames.waitFor(3));
    EXPECT_TRUE(live.answers->previews.values().empty());

    live.owner.run([&] { capturer.enableRawPreview(); });
    ASSERT_TRUE(live.answers->previews.waitFor(2));
    EXPECT_EQ(live.answers->previews.values()[0]->width, 320);
    live.owner.run([&] { capturer.disableRawPreview(); });

    QTemporaryDir dir;
    live.owner.run([&] { capturer.requestScreenshot(dir.path(), "shot", "png"); });
    ASSERT_TRUE(live.answers->screenshots.waitFor(1));
    const auto [saved, path] = live.answers->screenshots.values()[0];
    EXPECT_TRUE(saved);
    EXPECT_EQ(QImage(path).size(), QSize(320, 240));
    EXPECT_TRUE(live.audio.frames.values().empty());
}

// One time-out followed by data is nothing; two in a row close the stream and
// open it again 2000 ms later.
TEST_F(MediaCapturerTest, WatchdogRestartsAfterTwoTimeoutsInARow)
{
    LogCapture log;
    LiveCapture live(RistSender::Options{});
    live.owner.run([&] { live.capturer->setReadTimeoutUs(2'000'000); });
    ASSERT_TRUE(live.start());
    ASSERT_TRUE(live.video.frames.waitFor(5));

    live.sender().pause();
    ASSERT_TRUE(log.waitFor("[Media] av_read_frame timeout, retrying... (1/2)", 1, 20000));
    live.sender().resume();
    std::size_t seen = live.video.frames.values().size();
    ASSERT_TRUE(live.video.frames.waitFor(seen + 5));
    EXPECT_EQ(live.answers->count("timeout:4"), 0u);

    live.sender().pause();
    ASSERT_TRUE(live.answers->events.waitUntil([](const std::string &e) { return e == "timeout:4"; }));
    const auto timedOutAt = live.answers->lastTimeoutAt.load();
    ASSERT_TRUE(live.answers->events.waitUntil([](const std::string &e) { return e == "close"; }));
    live.sender().resume();
    EXPECT_EQ(live.answers->events.values(), (std::vector<std::string>{"start:true", "timeout:4", "close"}));
    EXPECT_EQ(log.count(QtWarningMsg, "[RIST-WATCHDOG] Consecutive timeouts on device 4 , triggering restart"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[RIST-WATCHDOG] Restarting RIST stream, device= 4"), 1);

    ASSERT_TRUE(log.waitFor("[RIST-WATCHDOG] Reconnecting RIST, device= 4", 1, 20000));
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(std::chrono::steady_clock::now() - timedOutAt, std::chrono::milliseconds(1900));
    ASSERT_TRUE(live.answers->events.waitFor(4));
    EXPECT_EQ(live.answers->events.values()[3], "start:true");
    seen = live.video.frames.values().size();
    ASSERT_TRUE(live.video.frames.waitFor(seen + 5)) << live.sender().log();
}

TEST_F(MediaCapturerTest, ACapturerDestroyedBeforeTheReopenNeverReopens)
{
    LogCapture log;
    LiveCapture live(RistSender::Options{});
    ASSERT_TRUE(live.start());
    ASSERT_TRUE(live.video.frames.waitFor(3));
    QMetaObject::invokeMethod(live.capturer, "onRistTimeoutRestart", Qt::QueuedConnection);
    ASSERT_TRUE(live.answers->events.waitFor(2));
    EXPECT_EQ(live.answers->events.values()[1], "close");
    live.destroy();
    // The owner's loop keeps running past the reopen's time.
    std::this_thread::sleep_for(std::chrono::milliseconds(MediaCapturer::kReopenDelayMs + 500));
    live.owner.run([] {});
    EXPECT_EQ(log.count(QtWarningMsg, "[RIST-WATCHDOG] Restarting RIST stream"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[RIST-WATCHDOG] Reconnecting RIST"), 0);
}

// The link-health sampler on counts the test sets, one window per row; each
// row is judged against the previous sample.
TEST_F(MediaCapturerTest, LinkHealthJudgesEachWindow)
{
    FakeClock clock;
    LogCapture log;
    LiveCapture live(RistSender::Options{});
    std::uint64_t frames = 0;
    std::uint64_t corrupt = 0;
    live.owner.run([&] {
        live.capturer->setLinkCountsSource([&] { return MediaCapturer::LinkCounts{frames, corrupt}; });
    });
    ASSERT_TRUE(live.start());

    struct Row
    {
        const char *name;
        int fps;
        qint64 windowMs;
        std::int64_t newFrames; // negative: the counters were reset
        std::uint64_t newCorrupt;
        bool reported;
        double ratio;
        double actualFps;
    };
    const Row rows[] = {
        {"first sample only takes the baseline", 30, 5000, 0, 0, false, 0, 0},
        {"30 fps, 120 frames, 6 corrupt", 30, 5000, 120, 6, true, 0.24, 24.0},
        {"a complete stream", 30, 5000, 150, 0, false, 0, 0},
        {"exactly 0.2", 30, 5000, 120, 0, true, 0.2, 24.0},
        {"0.1999", 50, 200000, 8001, 0, false, 0, 0},
        {"a silent window", 30, 5000, 0, 0, true, 1.0, 0.0},
        {"more frames than expected, corrupt below the mark", 30, 5000, 200, 15, false, 0, 0},
        {"more frames than expected, corrupt at the mark", 30, 5000, 200, 30, true, 0.2, 40.0},
        {"counters reset: a new baseline", 30, 5000, -1, 0, false, 0, 0},
        {"judged again after the reset", 30, 5000, 0, 0, true, 1.0, 0.0},
        {"frame rate 0 judges nothing", 0, 5000, 0, 0, false, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        live.owner.run([&] {
            auto info = std::make_shared<MediaCaptureInfo>(*live.info);
            info->fps = row.fps;
            live.capturer->setMediaCaptureInfo(info);
            if (row.newFrames < 0) {
                frames = 0;
                corrupt = 0;
            } else {
                frames += std::uint64_t(row.newFrames);
                corrupt += row.newCorrupt;
            }
            clock.advance(row.windowMs);
            live.answers->degraded.clear();
            QMetaObject::invokeMethod(live.capturer, "onLinkHealthSample", Qt::DirectConnection);
        });
        const auto reports = live.answers->degraded.values();
        ASSERT_EQ(reports.size(), row.reported ? 1u : 0u);
        if (row.reported) {
            EXPECT_DOUBLE_EQ(reports[0].first, row.ratio);
            EXPECT_DOUBLE_EQ(reports[0].second, row.actualFps);
        }
    }
    EXPECT_EQ(log.count(QtInfoMsg, "[LINK-HEALTH] degraded: device 4 ratio: 0.24 targetFps: 30 actualFps: 24 "
                                   "corrupt: 6 window(s): 5"),
              1);
}
