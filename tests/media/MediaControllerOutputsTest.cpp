// The media controller's outputs without the engine's canvas: canvas frames
// are handed to canvas capture's fan-out as the engine's video thread hands
// them, mixed audio goes straight into the node's audio receiver. Recording
// into a temporary folder (checked with ffprobe), pushing into nginx's RTMP
// module on loopback.
#include "AvProbe.h"
#include "FramePoolManager.h"
#include "LogCapture.h"
#include "MediaOutputTestSupport.h"
#include "MonitorTestSupport.h"
#include "PeerSupport.h"
#include "RtmpServer.h"
#include "TempDir.h"
#include "app/code/controller/media/VXAudioMixer.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/controller/media/VXMediaRecorder.h"
#include "app/code/controller/media/VXStreamPusher.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/obs_core/CanvasCapture.h"
#include "live/LiveTestSupport.h"

#include "app/code/controller/live/DouyinOAuth.h"
#include "app/code/controller/live/FacebookOAuth.h"
#include "app/code/controller/live/InstagramOAuth.h"
#include "app/code/controller/live/KuaishouOAuth.h"
#include "app/code/controller/live/TikTokOAuth.h"
#include "app/code/controller/live/TrovoOAuth.h"
#include "app/code/controller/live/TwitchOAuth.h"
#include "app/code/controller/live/TwitterOAuth.h"
#include "app/code/controller/live/YouTubeOAuth.h"
#include "app/code/view_model/output/LiveConfig/LiveVM.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

// Reads the capture's set of video senders under the same mutex that guards it, so a check from
// another thread sees a consistent set.
struct CanvasCaptureTestAccess
{
    static bool holds(CanvasCapture *canvas, const vx::FrameSenderHandle &handle)
    {
        std::lock_guard lock(canvas->sendersMutex_);
        return canvas->videoSenders_.count(handle) > 0;
    }
};

namespace {

using namespace std::chrono_literals;
using namespace tavro::test::media;
using tavro::test::LogCapture;
using tavro::test::RtmpServer;
using tavro::test::TempDir;
using tavro::test::av::probe;
using tavro::test::av::probeStream;

// The output size used by the canvas feeders. It matches the 360P record and live resolutions set
// in SetUp.
constexpr int kOutWidth = 640;
constexpr int kOutHeight = 360;

// Fixture that builds a controller without the engine's canvas. It takes the controller's capture,
// recorder and pusher nodes, and logs the controller's and the nodes' answers into `emitted` as
// text entries that tests match by prefix.
class MediaOutputs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tavro::test::audio::withoutSoundServer();
        VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
        GlobalSettingManage *settings = GlobalSettingManage::getInstance();
        // 360P out keeps the real-time encodes light.
        settings->updateRecordResolution(VideoResolution(5), false);
        settings->updateLiveResolution(VideoResolution(5), false);
        // The folder does not exist yet, so the first recording has to create it and log that it
        // did.
        settings->updateRecordFilePath(dir.filePath("missing/records"), false);
        controller.setPushTimings({200, 400, 5, 200});

        // Connected before any node is used, so no answer can arrive unrecorded.
        recordAnswers();
        canvas = controller.canvasCapture();
        recorder = controller.mediaRecorder();
        pusher = controller.streamPusher();
        // Each test dereferences these nodes, so a missing one stops the test here.
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(recorder, nullptr);
        ASSERT_NE(pusher, nullptr);
        // The nodes' own answers, as they come.
        QObject::connect(
            recorder, &VXMediaRecorder::sigStartResp, recorder,
            [this](bool ok, int code) { emitted.add(QStringLiteral("recStart %1 %2").arg(ok).arg(code)); },
            Qt::DirectConnection);
        QObject::connect(
            pusher, &VXStreamPusher::sigStartResp, pusher,
            [this](const QString &url, bool ok, int) { emitted.add(QStringLiteral("start %1 ").arg(ok) + url); },
            Qt::DirectConnection);
        QObject::connect(
            pusher, &VXStreamPusher::sigStopResp, pusher,
            [this](const QString &url) { emitted.add(QStringLiteral("stop ") + url); }, Qt::DirectConnection);
    }
    void TearDown() override
    {
        controller.shutdown();
        // Clears the variable that the audio drop test sets, so it cannot reach the next test.
        qunsetenv("VX_USB_AUDIO_DROP_PPM");
    }

    void recordAnswers()
    {
        // Each entry starts with a fixed word ("finish", "time", "segment", "pushEvent", "failed",
        // "shot") followed by the values and the URL or path. For example, a recorder at 1500 ms
        // gives "time 1500 /path". Recording and pushing time reports share the "time" prefix and
        // are told apart by their URL.
        auto *c = &controller;
        auto add = [this](const QString &entry) { emitted.add(entry); };
        QObject::connect(
            c, &VXMediaController::sigRecordFinish, c, [add](const QString &path) { add("finish " + path); },
            Qt::DirectConnection);
        QObject::connect(
            c, &VXMediaController::sigRecordTimeRecv, c,
            [add](const QString &url, qulonglong ms) { add(QStringLiteral("time %1 ").arg(ms) + url); },
            Qt::DirectConnection);
        QObject::connect(
            c, &VXMediaController::sigRecordSegmentEvent, c,
            [add](const QString &url, int event, int code) {
                add(QStringLiteral("segment %1 %2 ").arg(event).arg(code) + url);
            },
            Qt::DirectConnection);
        QObject::connect(
            c, &VXMediaController::sigPusherEventRecv, c,
            [add](const QString &url, int event, int type, int code) {
                add(QStringLiteral("pushEvent %1 %2 %3 ").arg(event).arg(type).arg(code) + url);
            },
            Qt::DirectConnection);
        QObject::connect(
            c, &VXMediaController::sigPusherTimeRecv, c,
            [add](const QString &url, qulonglong ms) { add(QStringLiteral("time %1 ").arg(ms) + url); },
            Qt::DirectConnection);
        QObject::connect(
            c, &VXMediaController::pusherStartFailed, c, [add](const QString &url) { add("failed " + url); },
            Qt::DirectConnection);
        QObject::connect(
            c, &VXMediaController::sigCanvasScreenshotSaved, c,
            [add](bool ok, const QString &path) { add(QStringLiteral("shot %1 ").arg(ok) + path); },
            Qt::DirectConnection);
    }

    template <typename Call>
    void onControllerThread(Call &&call)
    {
        // Blocks the caller until `call` has run in the controller's thread, after any events
        // queued to it before. It must not be called from that same thread, or Qt's blocking
        // queued call would deadlock.
        QMetaObject::invokeMethod(&controller, std::forward<Call>(call), Qt::BlockingQueuedConnection);
    }

    // The set is read in the controller's thread, so the answer follows everything the controller
    // has already handled.
    bool canvasHolds(const vx::FrameSenderHandle &handle)
    {
        bool held = false;
        onControllerThread([&] { held = CanvasCaptureTestAccess::holds(canvas, handle); });
        return held;
    }

    // Whether `test` holds before the deadline, polled on the test thread.
    static bool eventually(const std::function<bool()> &test, std::chrono::milliseconds timeout = 30s)
    {
        // The test is checked first and the deadline only after a miss. So a test that passes at
        // once returns true even with a zero timeout, and checks are spaced 20 ms apart.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!test()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    int countOf(const QString &entry) const
    {
        // Counts whole entries that match exactly, in a copy of the log taken at the time of the
        // call.
        const std::vector<QString> entries = emitted.entries();
        return int(std::count(entries.begin(), entries.end(), entry));
    }

    void expectNoKeyLogged(const QStringList &keys) const { tavro::test::media::expectNoKeyLogged(log, keys); }

    // The fixture's members are destroyed in reverse order, so the controller goes first while
    // `log`, `dir` and `emitted` still exist.
    FrameworkLogToQt frameworkLog;
    LogCapture log;
    TempDir dir;
    SignalLog emitted;
    VXMediaController controller;
    CanvasCapture *canvas = nullptr;
    VXMediaRecorder *recorder = nullptr;
    VXStreamPusher *pusher = nullptr;
};

// ---- recording

TEST_F(MediaOutputs, RecordsIntoARecreatedFolderAndWiresTheRecorderOnlyWhileItRuns)
{
    // Before the start answer nothing is wired; the check runs on the
    // controller's thread, where the answer is handled.
    const vx::FrameSenderHandle before = recorder->getVideoReceiver();
    // The handle is empty before the recorder's start answer has been handled.
    EXPECT_FALSE(before.lock());

    controller.enableRecording(true, 0);
    ASSERT_TRUE(emitted.waitFor("recStart 1 0"));
    ASSERT_TRUE(log.waitFor("[REC_AUDIO_SRC] record start", 1, 10000));
    const QString folder = dir.filePath("missing/records");
    // Exactly one recreation is logged for the missing folder, and exactly one colour fallback is
    // logged, since there is no engine video.
    EXPECT_EQ(log.count(QtInfoMsg, "Record directory recreated: \"" + folder + "\""), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "getOutputColorInfo failed, fallback to default BT.709 + limited"), 1);
    const QStringList paths = log.matching(QtInfoMsg, "fullPath:");
    ASSERT_EQ(paths.size(), 1);
    // Accepts only a file named TAVRO-REC- followed by eight digits, a dash, six digits and .mp4,
    // directly inside the recreated folder.
    const QRegularExpression pattern("^fullPath: \"" + QRegularExpression::escape(folder)
                                     + "/TAVRO-REC-\\d{8}-\\d{6}\\.mp4\"$");
    EXPECT_TRUE(pattern.match(paths[0]).hasMatch()) << paths[0].toStdString();
    EXPECT_TRUE(canvasHolds(recorder->getVideoReceiver()));

    // A second start while recording changes nothing.
    controller.enableRecording(true, 0);
    // mid(11) and chopped(1) strip `fullPath: "` and the closing quote, leaving the bare path that
    // time reports carry.
    const QString recording = paths[0].mid(11).chopped(1);
    {
        // The feeder lives only inside this block, so frames stop before the recording is stopped.
        CanvasFeeder feeder(canvas, recorder->getAudioReceiver(), kOutWidth, kOutHeight);
        ASSERT_TRUE(emitted.waitForTime(recording, 1500));
    }
    // A single start answer shows that the second enable did not start the recorder again.
    EXPECT_EQ(emitted.startingWith("recStart").size(), 1u);

    // Handles out before the recorder stops.
    bool wiredAtStop = true;
    QObject::connect(
        recorder, &VXMediaRecorder::sigStopResp, recorder,
        [&](const QString &) { wiredAtStop = CanvasCaptureTestAccess::holds(canvas, recorder->getVideoReceiver()); },
        Qt::DirectConnection);
    controller.enableRecording(false, 0);
    ASSERT_TRUE(emitted.waitFor("finish "));
    EXPECT_FALSE(wiredAtStop);
    const QString file = emitted.startingWith("finish ")[0].mid(7);
    // The finished file is the same path that was announced at the start.
    EXPECT_EQ("fullPath: \"" + file + "\"", paths[0]);
    const QJsonObject probed = probe(file.toStdString());
    EXPECT_EQ(probeStream(probed, "video").value("width").toInt(), kOutWidth);
    EXPECT_FALSE(probeStream(probed, "audio").isEmpty());
}

TEST_F(MediaOutputs, OnlyTheWriteAndSegmentEventsOfTheRecorderAreForwarded)
{
    // Each event is sent with code equal to minus its number, so every forwarded entry shows which
    // event it came from. Of the twelve, only 3, 6, 10 and 11 pass through.
    for (int event = 1; event <= 12; ++event)
        emit recorder->sigEventRecv(QStringLiteral("/rec/a.mp4"), PusherEvent_E(event), PusherErrType_E(0), -event);
    // Waits until the controller's thread has handled every event queued before this call.
    onControllerThread([] {});
    EXPECT_EQ(emitted.startingWith("segment"),
              (std::vector<QString>{"segment 3 -3 /rec/a.mp4", "segment 6 -6 /rec/a.mp4",
                                    "segment 10 -10 /rec/a.mp4", "segment 11 -11 /rec/a.mp4"}));
}

TEST_F(MediaOutputs, AudioDropRateFollowsTheVariableWhileAUsbLineIsMixed)
{
    struct Case
    {
        const char *value; // null: unset
        double withUsbLine;
        bool warned;
    };
    // Unset, or a value that parses to a finite number of at least zero, is taken as is; "0" and
    // unset both give 0. Negative, non-numeric and infinite values, and NaN, are replaced by 0,
    // and each logs one warning when read.
    const Case cases[] = {
        {nullptr, 0.0, false}, {"250", 250.0, false}, {" 12.5 ", 12.5, false}, {"0", 0.0, false},
        {"-5", 0.0, true},     {"abc", 0.0, true},    {"inf", 0.0, true},      {"nan", 0.0, true},
    };
    VXAudioMixer *mixer = controller.audioMixer();
    ASSERT_NE(mixer, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            qputenv("VX_USB_AUDIO_DROP_PPM", c.value);
        else
            qunsetenv("VX_USB_AUDIO_DROP_PPM");
        // Without a USB line the rate is 0 whatever the variable holds.
        EXPECT_EQ(controller.usbAudioDropPpm(), 0.0) << "no USB line";
        onControllerThread([&] { mixer->createAudioReceiver(5, UsbAudioLine); });
        // The controller's own answer to the new line comes first.
        onControllerThread([] {});
        // Cleared after the line is set up, so the warning counted is the one logged by the read
        // below.
        log.clear();
        EXPECT_EQ(controller.usbAudioDropPpm(), c.withUsbLine);
        EXPECT_EQ(log.count(QtWarningMsg, "VX_USB_AUDIO_DROP_PPM ignored"), c.warned ? 1 : 0);
        // A network line alone is no USB line.
        onControllerThread([&] {
            mixer->deleteAudioReceiver(5);
            // The receiver is swapped in one call on the controller's thread, so the rate is never
            // read between the delete and the create.
            mixer->createAudioReceiver(7, NetworkAudioLine);
        });
        EXPECT_EQ(controller.usbAudioDropPpm(), 0.0);
        onControllerThread([&] { mixer->deleteAudioReceiver(7); });
    }

    // Handed to the recording at its start and again when the lines change.
    qputenv("VX_USB_AUDIO_DROP_PPM", "250");
    controller.enableRecording(true, 0);
    ASSERT_TRUE(emitted.waitFor("recStart 1 0"));
    // At the start no USB line is mixed, so the recording gets 0 even though the variable holds
    // 250.
    EXPECT_EQ(log.count(QtInfoMsg, "audio drop ppm: 0"), 1);
    onControllerThread([&] { mixer->createAudioReceiver(5, UsbAudioLine); });
    // Adding the USB line hands the new rate to the running recording, and removing it drops the
    // rate back to 0.
    ASSERT_TRUE(log.waitFor("[VX-ADROP] audio drop ppm 0.000000 -> 250.000000", 1, 10000));
    onControllerThread([&] { mixer->deleteAudioReceiver(5); });
    ASSERT_TRUE(log.waitFor("[VX-ADROP] audio drop ppm 250.000000 -> 0.000000", 1, 10000));
    controller.enableRecording(false, 0);
    ASSERT_TRUE(emitted.waitFor("finish "));
}

// ---- canvas capture

TEST_F(MediaOutputs, CanvasCaptureIsOnlyKeptForAWorkingOutputAndScreenshotsNeedIt)
{
    // Without the engine's video the capture cannot start.
    controller.startCanvasCaptureSlot(0, 0);
    // The start is handled on the controller's thread, so this empty call waits for it before the
    // state is read.
    onControllerThread([] {});
    EXPECT_FALSE(controller.isCanvasWork());
    controller.updateCanvasCaptureState();
    onControllerThread([] {});
    // Without engine video the update does not report a started capture.
    EXPECT_EQ(log.count(QtInfoMsg, "updateCanvasCaptureState: started canvas capture"), 0);

    // Deletes the capture on its own thread. The fixture's `canvas` pointer must not be used after
    // this line.
    onControllerThread([&] { delete canvas; });
    controller.startCanvasCaptureSlot(0, 0);
    // With no capture, the screenshot fails at once. For example, the answer "shot 0
    // /shots/canvas" is the folder joined with the name, with `ok` printed as 0.
    controller.requestScreenshot("/shots/", "canvas", "png");
    ASSERT_TRUE(emitted.waitFor("shot "));
    EXPECT_EQ(emitted.startingWith("shot "), std::vector<QString>{"shot 0 /shots/canvas"});
    // Each missing-capture message is logged exactly once, one from the start call and one from
    // the screenshot.
    EXPECT_EQ(log.count(QtCriticalMsg, "Canvas is nullptr"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "canvasCapture_ is null"), 1);
    EXPECT_FALSE(controller.isCanvasWork());
}

// ---- pushing

TEST_F(MediaOutputs, TwoUrlsPushTogetherAndOneGoingLeavesTheOtherFed)
{
    RtmpServer server;
    ASSERT_TRUE(server.running()) << server.error();
    const QString first = QString::fromStdString(server.url("FIRSTKEY123"));
    const QString second = QString::fromStdString(server.url("SECONDKEY456"));
    controller.enablePusher(first, true);
    controller.enablePusher(second, true);
    ASSERT_TRUE(emitted.waitFor("start 1 " + first));
    ASSERT_TRUE(emitted.waitFor("start 1 " + second));
    // The pusher's receivers are added to the capture a little after the start answers, so this
    // polls for them.
    ASSERT_TRUE(eventually([&] { return canvasHolds(pusher->getVideoReceiver()); }, 10s));

    // One feeder serves both URLs through the pusher's single pair of receivers.
    CanvasFeeder feeder(canvas, pusher->getAudioReceiver(), kOutWidth, kOutHeight);
    ASSERT_TRUE(emitted.waitForTime(first, 1000));
    ASSERT_TRUE(emitted.waitForTime(second, 1000));

    controller.enablePusher(first, false);
    ASSERT_TRUE(emitted.waitFor("stop " + first));
    // The other URL keeps its receivers and its progress.
    EXPECT_TRUE(canvasHolds(pusher->getVideoReceiver()));
    EXPECT_TRUE(emitted.waitForTime(second, 2500));
    // Only the remaining URL is still listed in the pusher.
    EXPECT_EQ(pusher->getPusherUrls(), QSet<QString>{second});

    controller.enablePusher(second, false);
    ASSERT_TRUE(emitted.waitFor("stop " + second));
    // Removing the last URL takes the pusher's receivers out of the capture.
    EXPECT_FALSE(canvasHolds(pusher->getVideoReceiver()));
    EXPECT_TRUE(emitted.startingWith("failed").empty());
    // Neither stream key may appear in any captured log line.
    expectNoKeyLogged({"FIRSTKEY123", "SECONDKEY456"});
}

TEST_F(MediaOutputs, AnOutputResolutionChangeRemovesAndAddsEveryUrlAgain)
{
    RtmpServer server;
    ASSERT_TRUE(server.running()) << server.error();
    const QStringList urls = {QString::fromStdString(server.url("RESKEYA")),
                              QString::fromStdString(server.url("RESKEYB"))};
    for (const QString &url : urls)
        controller.enablePusher(url, true);
    for (const QString &url : urls)
        ASSERT_TRUE(emitted.waitFor("start 1 " + url));

    // The live resolution is switched to 720P in the settings and in the converter. Every URL is
    // then removed and pushed again at the new size.
    GlobalSettingManage::getInstance()->updateLiveResolution(VideoResolution(3), false);
    UIToAVConverter::getInstance()->setOutputResolution("720P", 30);
    for (const QString &url : urls) {
        ASSERT_TRUE(emitted.waitFor("stop " + url));
        // Polls until the same start answer has appeared twice for this URL, which means it was
        // pushed again.
        ASSERT_TRUE(eventually([&] { return countOf("start 1 " + url) == 2; }));
    }
    // Both went before either came back.
    const std::vector<QString> answers = emitted.entries();
    std::vector<std::size_t> stops, restarts;
    // A restart is a "start 1" entry with an identical entry earlier in the log. Checking that the
    // last stop comes before the first restart shows both URLs were removed before either came
    // back.
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].startsWith("stop "))
            stops.push_back(i);
        else if (answers[i].startsWith("start 1 ") && std::count(answers.begin(), answers.begin() + long(i), answers[i]))
            restarts.push_back(i);
    }
    ASSERT_EQ(stops.size(), 2u);
    ASSERT_EQ(restarts.size(), 2u);
    EXPECT_LT(stops.back(), restarts.front());
    // The new frame size is logged twice, once for each URL.
    EXPECT_EQ(log.count(QtInfoMsg, "push frame res std::pair(1280,720)"), 2);
    EXPECT_EQ(pusher->getPusherUrls(), QSet<QString>(urls.begin(), urls.end()));
    expectNoKeyLogged({"RESKEYA", "RESKEYB"});
}

TEST_F(MediaOutputs, AKilledServerIsReconnectedAndAFailedStartIsGivenUp)
{
    RtmpServer server;
    ASSERT_TRUE(server.running()) << server.error();
    // Timings for this test only. They replace the ones set in SetUp.
    controller.setPushTimings({200, 1000, 5, 200});
    const QString url = QString::fromStdString(server.url("RECONNECTKEY1"));
    controller.enablePusher(url, true);
    ASSERT_TRUE(emitted.waitFor("start 1 " + url));
    CanvasFeeder feeder(canvas, pusher->getAudioReceiver(), kOutWidth, kOutHeight);
    ASSERT_TRUE(emitted.waitForTime(url, 1000));

    // Killing the server while frames flow should lead the pusher into its first reconnection
    // attempt.
    server.kill();
    ASSERT_TRUE(log.waitFor("pusher reconnection attempt 1", 1, 30000));
    // The first connection's recording, before the next one overwrites it.
    const std::string firstFlv = server.recordPath("RECONNECTKEY1") + ".first";
    ASSERT_TRUE(QFile::rename(QString::fromStdString(server.recordPath("RECONNECTKEY1")),
                              QString::fromStdString(firstFlv)));
    ASSERT_TRUE(server.restart()) << server.error();
    ASSERT_TRUE(log.waitFor("pusher reconnected:", 1, 30000));
    const std::vector<QString> events = emitted.startingWith("pushEvent ");
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const QString &e) {
        // The break must have been reported as a video write error or an audio write error, each
        // with its own type and a negative code.
        return e.startsWith(QStringLiteral("pushEvent %1 %2 -").arg(int(PUSHER_EVENT_VIDEO_WRITE_ERROR)).arg(2)) ||
               e.startsWith(QStringLiteral("pushEvent %1 %2 -").arg(int(PUSHER_EVENT_AUDIO_WRITE_ERROR)).arg(3));
    }));
    // Cleared so the next time report must come from after the reconnection.
    emitted.clear();
    ASSERT_TRUE(emitted.waitForTime(url, 1000));
    controller.enablePusher(url, false);
    ASSERT_TRUE(emitted.waitFor("stop " + url));
    // Waits for the server to log the disconnect before both recorded files are probed.
    ASSERT_TRUE(server.waitForLog("disconnect", 10s));
    // Both connections' recordings must contain video: the renamed first one and the one written
    // after the reconnection.
    for (const std::string &flv : {firstFlv, server.recordPath("RECONNECTKEY1")}) {
        const QJsonObject probed = probe(flv);
        EXPECT_FALSE(probeStream(probed, "video").isEmpty()) << flv;
    }
    EXPECT_TRUE(emitted.startingWith("failed").empty());

    // A URL nobody listens on: its failed start removes it at once.
    const QString refused = QStringLiteral("rtmp://127.0.0.1:%1/live/REFUSEDKEY2")
                                .arg(tavro::test::freeLoopbackPort(SOCK_STREAM));
    const int attempts = log.count(QtInfoMsg, "pusher reconnection attempt");
    controller.enablePusher(refused, true);
    ASSERT_TRUE(emitted.waitFor("failed " + refused));
    EXPECT_EQ(pusher->getPusherUrls(), QSet<QString>{});
    // The refused start adds no reconnection attempt: the URL is dropped as soon as its start
    // fails.
    EXPECT_EQ(log.count(QtInfoMsg, "pusher reconnection attempt"), attempts);
    expectNoKeyLogged({"RECONNECTKEY1", "REFUSEDKEY2"});
}

TEST_F(MediaOutputs, AServerThatNeverComesBackIsGivenUpOnceAndARemovalCancelsTheReconnection)
{
    // The same run happens twice: once the server never returns, and once the URL is removed while
    // its reconnection waits.
    for (const bool removeWhileWaiting : {false, true}) {
        SCOPED_TRACE(removeWhileWaiting ? "removed while waiting" : "never comes back");
        emitted.clear();
        log.clear();
        // Each round sets its own timings, and the removal round uses a much longer second value
        // than the other.
        controller.setPushTimings({200, removeWhileWaiting ? 60000 : 300, 5, 200});
        RtmpServer server;
        ASSERT_TRUE(server.running()) << server.error();
        const QString url = QString::fromStdString(server.url("GONEKEY77"));
        controller.enablePusher(url, true);
        ASSERT_TRUE(emitted.waitFor("start 1 " + url));
        {
            // The feeder ends with this block, so no frames are fed while the pusher reconnects.
            CanvasFeeder feeder(canvas, pusher->getAudioReceiver(), kOutWidth, kOutHeight);
            ASSERT_TRUE(emitted.waitForTime(url, 500));
            server.kill();
            ASSERT_TRUE(log.waitFor("pusher reconnection attempt 1", 1, 30000));
        }
        if (removeWhileWaiting) {
            // The waiting state is shown by a failed start answer for the URL. It comes before the
            // removal.
            ASSERT_TRUE(emitted.waitFor("start 0 " + url));
            controller.enablePusher(url, false);
            ASSERT_TRUE(log.waitFor("pusher reconnection cancelled:", 1, 10000));
            // Nothing of the reconnection comes after.
            EXPECT_FALSE(log.waitFor("pusher reconnection attempt 2", 1, 1000));
            EXPECT_TRUE(emitted.startingWith("failed").empty());
        } else {
            ASSERT_TRUE(emitted.waitFor("failed " + url));
            // The URL is given up after exactly five attempts, with one failure report and no
            // sixth attempt.
            EXPECT_EQ(log.count(QtInfoMsg, "pusher reconnection attempt"), 5);
            EXPECT_FALSE(log.waitFor("pusher reconnection attempt 6", 1, 1000));
            EXPECT_EQ(countOf("failed " + url), 1);
        }
        // Either way the URL is gone and the pusher has stopped working.
        EXPECT_TRUE(pusher->getPusherUrls().isEmpty());
        EXPECT_FALSE(pusher->isWorking());
        expectNoKeyLogged({"GONEKEY77"});
    }
}

} // namespace

// ---- stream keys

// Each of the nine platforms hands out a target on nginx here: the
// platforms that answer with a whole push URL in the forms a platform may
// use (the key in a query, a lone path segment, a path with a signature in
// the query), the others an ingest address and a key apart. The login keeps
// the address in the clear and the key protected, the target joined again is
// pushed. Then a target of the user's own, the whole push URL typed into the
// form's address, is saved and, after a restart on the same folders, pushed.
// No key reaches a log line or a file of the program's folders in the clear.
TEST_F(MediaOutputs, NoStreamKeyReachesTheLogOrAFileInTheClear)
{
    using namespace LivePlatform;
    using tavro::test::HttpResponse;
    // One RTMP server takes every push. The local HTTP server answers each platform's calls with
    // the replies registered below.
    RtmpServer rtmp;
    ASSERT_TRUE(rtmp.running()) << rtmp.error();
    tavro::test::LocalHttpServer api;
    tavro::test::FakeBrowser browser;
    tavro::test::usePlatformServer(api);
    // These poll timings and cloud values are reset at the end of the test.
    PollLoginBase::setPollTimingForTesting(10, 60000);
    CloudSettings::setValue(CloudSetting::KuaishouAppId, QStringLiteral("ks123456789012345678"));
    CloudSettings::setValue(CloudSetting::KuaishouAppSecret, QStringLiteral("ks-secret"));
    api.on("/authuser/api/instagram/authorize/poll/", HttpResponse::json(R"({"code":"code-1"})"));
    api.on("POST", "/authuser/api/instagram/token/",
           HttpResponse::json(R"({"message":"success","data":{"access_token":"user-tok","user_id":"u1"}})"));
    api.on("/v18.0/me", HttpResponse::json(R"({"id":"g1","name":"G"})"));
    api.on("/v18.0/me/accounts", HttpResponse::json(R"({"data":[{"id":"p1","access_token":"page-tok"}]})"));
    api.on("/v18.0/p1", HttpResponse::json(R"({"instagram_business_account":{"id":"ig1"}})"));
    api.on("POST", "/v18.0/ig1/live_videos", HttpResponse::json(R"({"id":"lv0"})"));
    api.on("POST", "/2/spaces", HttpResponse::json(R"({"data":{"id":"b-1"}})"));

    // A push URL in a reply.
    const auto wrapped = [&api](const QByteArray &method, const QString &route, const QByteArray &head,
                                const QByteArray &tail) {
        // The reply is the head, then the push URL, then the tail, so the URL appears inside the
        // JSON as a plain string value.
        return [&api, method, route, head, tail](const QString &push) {
            api.on(method, route, HttpResponse::json(head + push.toUtf8() + tail));
        };
    };
    // A push URL handed out as its ingest address and key.
    const auto apart = [](const QString &push) {
        // Splits at the last slash. For example, a push ending in ".../KEY?sig=S" gives an address
        // of everything before that slash and a key of "KEY?sig=S".
        const qsizetype slash = push.lastIndexOf(QLatin1Char('/'));
        return std::pair{push.left(slash).toUtf8(), push.mid(slash + 1).toUtf8()};
    };
    // Rows with `signIn` log in through the login flow; the others start from a stored token. Rows
    // with `wholeUrl` answer with the whole push URL, and the others with an address and a key
    // apart.
    const struct
    {
        QString platform;
        std::function<void(const QString &push)> answer;
        std::function<OAuthBase *()> make;
        bool signIn;
        bool wholeUrl;
    } rows[] = {
        {"douyin",
         wrapped("POST", "/livestream/pusher/", R"({"message":"success","data":{"rtmp_push_url":")", R"("}})"),
         [] { return new DouyinOAuth; }, false, true},
        {"tiktok",
         wrapped("GET", "/v2/live/info/", R"({"error":{"code":"ok","message":""},"data":{"rtmp_push_url":")",
                 R"("}})"),
         [] { return new TikTokOAuth; }, false, true},
        {"twitter",
         wrapped("POST", "/authuser/api/twitter/stream/", R"({"message":"success","data":{"rtmp_push_url":")",
                 R"("}})"),
         [] { return new TwitterOAuth; }, false, true},
        {"kuaishou", wrapped("GET", "/openapi/kwaiUser/live/pushUrls", R"({"push_url":")", R"("})"),
         [] { return new KuaishouOAuth; }, false, true},
        {"instagram",
         wrapped("GET", "/v18.0/ig1/live_videos", R"({"data":[{"id":"lv1","secure_stream_url":")", R"("}]})"),
         [] { return new InstagramOAuth; }, true, true},
        {"facebook", wrapped("POST", "/v18.0/p1/live_videos", R"({"id":"lv2","stream_url":")", R"("})"),
         [] {
             auto *login = new FacebookOAuth;
             login->selectTarget({FacebookTarget::Page, QStringLiteral("p1"), QStringLiteral("Shop (Page)"),
                                  QStringLiteral("page-tok")});
             return login;
         },
         false, true},
        {"youtube",
         [&](const QString &push) {
             const auto [address, key] = apart(push);
             api.on("GET", "/youtube/v3/liveStreams",
                    HttpResponse::json(R"({"items":[{"cdn":{"ingestionInfo":{"ingestionAddress":")" + address +
                                       R"(","streamName":")" + key + R"("}}}]})"));
         },
         [] { return new YouTubeOAuth; }, false, false},
        {"twitch",
         [&](const QString &push) {
             const auto [address, key] = apart(push);
             api.on("GET", "/helix/streams/key", HttpResponse::json(R"({"data":[{"stream_key":")" + key + R"("}]})"));
             api.on("GET", "/ingests",
                    HttpResponse::json(R"({"ingests":[{"url_template":")" + address + R"(/{stream_key}"}]})"));
         },
         [] { return new TwitchOAuth; }, false, false},
        {"trovo",
         [&](const QString &push) {
             const auto [address, key] = apart(push);
             api.on("GET", "/openplatform/getstreamkey",
                    HttpResponse::json(R"({"key":")" + key + R"(","url":")" + address + R"("})"));
         },
         [] { return new TrovoOAuth; }, false, false},
    };

    // Grows by four per platform and by two for the custom target. Every secret listed is checked
    // against the log and the program's files.
    QStringList secrets;
    // All together: one start and one half second of stream for the lot.
    const auto pushTogether = [&](const QStringList &urls) {
        for (const QString &url : urls)
            controller.enablePusher(url, true);
        for (const QString &url : urls)
            ASSERT_TRUE(emitted.waitFor("start 1 " + url));
        {
            CanvasFeeder feeder(canvas, pusher->getAudioReceiver(), kOutWidth, kOutHeight);
            for (const QString &url : urls)
                ASSERT_TRUE(emitted.waitForTime(url, 500));
        }
        for (const QString &url : urls)
            controller.enablePusher(url, false);
        for (const QString &url : urls)
            ASSERT_TRUE(emitted.waitFor("stop " + url));
    };
    // No file of the program's folders holds a secret in the clear.
    const auto expectNoSecretInFiles = [&] {
        // Walks each of the three folders recursively, including hidden files. Any file that
        // cannot be opened fails the test.
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            QDirIterator files(qEnvironmentVariable(variable), QDir::Files | QDir::Hidden,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
                const QByteArray content = file.readAll();
                for (const QString &secret : secrets)
                    EXPECT_FALSE(content.contains(secret.toUtf8())) << file.fileName().toStdString();
            }
        }
    };
    const QString server = QString::fromStdString(rtmp.url(""));
    // `server` is the RTMP URL for an empty key, and `serverOrigin` is the same URL without its
    // path. From these, pushes are built with the key in a query or as a lone path segment.
    const QString serverOrigin = QUrl(server).adjusted(QUrl::RemovePath).toString();
    QMap<QString, QString> pushed;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.platform.toStdString());
        // The names are numbered by the current count of secrets, so every row gets new ones. For
        // example, the first row gets PATHKEY0 and the second gets PATHKEY4.
        const QString n = QString::number(secrets.size());
        const QString key = "PATHKEY" + n;
        const QString signature = "QUERYKEY" + n;
        const QString queryOnly = "LONEQUERYKEY" + n;
        const QString segment = "LONESEGMENTKEY" + n;
        secrets << key << signature << queryOnly << segment;
        // Platforms that skip the login flow get a stored login whose token stays valid for an
        // hour.
        if (!row.signIn)
            tavro::test::storeLogin(row.platform, tavro::test::tokenOf("at-0", "rt-0", vx::wallclock::nowSecs() + 3600,
                                                                       "oid-0", "Old"));
        std::unique_ptr<OAuthBase> login(row.make());
        QSignalSpy ready(login.get(), &OAuthBase::streamInfoReady);
        // A whole push URL comes first in forms whose key is no path's last
        // segment behind an application; last comes the one that is pushed.
        QStringList pushes;
        // Whole-URL platforms also answer with the two forms whose key is not the last path
        // segment behind an application. Every platform answers last with the
        // path-key-plus-signature URL, which is the one pushed.
        if (row.wholeUrl)
            pushes << server + "?key=" + queryOnly << serverOrigin + "/" + segment;
        pushes << QString::fromStdString(rtmp.url(key.toStdString())) + "?sig=" + signature;
        for (const QString &push : pushes) {
            SCOPED_TRACE(push.toStdString());
            row.answer(push);
            // Each answer must raise the ready signal once more than before it. The login flow is
            // started only for the first push of a sign-in platform, and later pushes just ask for
            // the stream info again.
            const qsizetype before = ready.size();
            if (row.signIn && before == 0)
                login->startLogin();
            else
                login->requestStreamInfo();
            ASSERT_TRUE(tavro::test::waitForSignal(ready, int(before) + 1));
            const StreamInfo info = login->streamInfo();
            for (const QString &secret : secrets)
                EXPECT_FALSE(info.rtmpUrl.contains(secret)) << info.rtmpUrl.toStdString();
            // The address must hold no secret, and joining it back with its key must give exactly
            // the URL that was served.
            EXPECT_EQ(info.rtmpUrl + QLatin1Char('/') + info.streamKey, push);
            expectNoSecretInFiles();
        }
        // The last push of each platform is remembered for the restart check.
        pushed.insert(row.platform, pushes.last());
    }
    // One target for each of the nine rows.
    ASSERT_EQ(pushed.size(), 9);

    // The user's own target, through the live list as the form saves it.
    secrets << QStringLiteral("CUSTOMKEY") << QStringLiteral("CUSTOMSIG");
    const QString typed = QString::fromStdString(rtmp.url("CUSTOMKEY")) + "?sig=CUSTOMSIG";
    LiveVM::setTimingsForTesting({std::nullopt, 600000});
    {
        // The first live list saves the custom target and is destroyed, so the second one below
        // has to read everything back from the folders.
        LiveVM vm;
        vm.customeConfirm(-1, QStringLiteral("Mine"), typed, QString());
    }
    expectNoSecretInFiles();
    {
        LiveVM restarted;
        QStringList restored;
        const LiveItem *custom = nullptr;
        for (const LiveItem *item : restarted.liveList()) {
            if (item->platform() == QLatin1String("Customized")) {
                custom = item;
                continue;
            }
            restored << item->platform().toLower();
            // Each restored platform target must equal that platform's last pushed URL, matched by
            // the lower-case platform name.
            EXPECT_EQ(item->rtmpUrl(), pushed.value(item->platform().toLower())) << item->platform().toStdString();
        }
        restored.sort();
        // The restored platforms, sorted, must be exactly the nine that were pushed.
        EXPECT_EQ(restored, QStringList(pushed.keys()));
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(custom->rtmpUrl(), typed);
        // All nine platform targets and the custom one are pushed together through the same
        // server.
        pushTogether(QStringList(pushed.values()) << custom->rtmpUrl());
    }
    LiveVM::setTimingsForTesting({});
    EXPECT_TRUE(emitted.startingWith("failed").empty());

    // The secrets list now holds every platform's key forms and the custom target's key and
    // signature.
    expectNoKeyLogged(secrets);
    expectNoSecretInFiles();
    PollLoginBase::setPollTimingForTesting(std::nullopt, std::nullopt);
    CloudSettings::resetAll();
}
