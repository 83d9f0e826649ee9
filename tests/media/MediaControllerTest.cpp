/*
 * Exercises VXMediaController end to end: camera, microphone and network captures, screenshots,
 * levels, monitoring, raw preview, and the bounded stop of parts that hang. The fixture points the
 * controller's device lookups at FFmpeg lavfi test sources, and an Answers object records every
 * signal the controller emits, each on the thread that emitted it. Tests post lambdas to the
 * controller's thread with blocking queued invocations, either to wait until its queue has drained
 * or to read its objects there, and poll conditions on that thread until a deadline. The hang
 * tests hold fake devices and consumers behind ThreadGates, keep them in statics so they outlive
 * the threads left behind, and end the process with _Exit if a quit never returns.
 */
#include "CapturerTestSupport.h"
#include "FramePoolManager.h"
#include "MediaCaptureImpl.h"
#include "MonitorTestSupport.h"
#include "RistSender.h"
#include "VXFFmpegHelper.h"
#include "app/code/controller/media/AudioCapturer.h"
#include "app/code/controller/media/MediaCapturer.h"
#include "app/code/controller/media/VXAudioMixer.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/effect/VideoEffectManager.h"
#include "app/code/model/AvGlobalProperties.h"
#include "app/code/model/UIToAVConverter.h"
#include "frameworks/qt/device/usb_device/platform/V4l2Io.h"
#include "support/LogCapture.h"
#include "support/ThreadGate.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <set>
#include <string>

using namespace tavro::test::media;
using namespace tavro::test::audio;
using tavro::test::LogCapture;

namespace {

// Device indices as the fixture's lookup maps them: kCamera and kBusyCamera to the paced test
// source, kMic to the tone, kHangingCamera to kHangingNode; any other index gets a null QString,
// which index 9 shows the controller treats as no capture device.
constexpr uint kCamera = 3;
// Given 640x480 in SetUp while its source delivers 320x240, so its start is refused.
constexpr uint kBusyCamera = 4;
constexpr uint kMic = 5;
// Its node's open is served by HangingNodes once that fake is installed through vx::v4l2::setIo.
constexpr uint kHangingCamera = 8;
const QString kHangingNode = "/dev/video-hanging";

// Paced as a camera delivers its frames, as the tone is.
const QString kCameraSource = "lavfi:testsrc2=size=320x240:rate=30,realtime";
const QString kSine = "lavfi:sine=frequency=1000:sample_rate=48000,arealtime";

// Every answer of the controller, in the order it is emitted (on its thread).
struct Answers
{
    // Every connection uses the controller as context and Qt::DirectConnection, so each lambda
    // runs on the emitting thread at emission time, and the order in events is the order of
    // emission; Qt drops the connections once the controller is destroyed.
    explicit Answers(VXMediaController &controller)
    {
        auto *c = &controller;
        // The response carries a uint64_t index; it is narrowed to uint so its entry formats like
        // the others, e.g. "resp:true 3".
        QObject::connect(c, &VXMediaController::startVideoCapturerResp, c,
                         [this](bool ok, uint64_t index) { add("resp", ok, uint(index)); }, Qt::DirectConnection);
        QObject::connect(c, &VXMediaController::startVideoCapturerDone, c,
                         [this](bool ok, uint index) { add("videoDone", ok, index); }, Qt::DirectConnection);
        QObject::connect(c, &VXMediaController::stopVideoCapturerDone, c,
                         [this](uint index, const QString &uuid) {
                             // Stops have no ok flag: the entry is the index and the uuid given at
                             // start, e.g. "videoStopped 3 cam-uuid".
                             events.add("videoStopped " + std::to_string(index) + " " + uuid.toStdString());
                         },
                         Qt::DirectConnection);
        QObject::connect(c, &VXMediaController::startAudioCapturerDone, c,
                         [this](bool ok, uint index) { add("audioDone", ok, index); }, Qt::DirectConnection);
        QObject::connect(c, &VXMediaController::stopAudioCapturerDone, c,
                         [this](uint index) { events.add("audioStopped " + std::to_string(index)); },
                         Qt::DirectConnection);
        QObject::connect(c, &VXMediaController::startMediaCapturerDone, c,
                         [this](bool ok, uint index) { add("mediaDone", ok, index); }, Qt::DirectConnection);
        QObject::connect(c, &VXMediaController::stopMediaCapturerDone, c,
                         [this](uint index, const QString &uuid) {
                             events.add("mediaStopped " + std::to_string(index) + " " + uuid.toStdString());
                         },
                         Qt::DirectConnection);
        QObject::connect(c, &VXMediaController::sigRawPreviewFrame, c,
                         [this](uint index, const AVFramePtr &) { previews.add(index); }, Qt::DirectConnection);
        QObject::connect(c, &VXMediaController::sigScreenshotSaved, c,
                         [this](uint, bool ok, const QString &path) { screenshots.add({ok, path}); },
                         Qt::DirectConnection);
    }
    // Builds the exact text has() compares against: add("videoDone", true, 3) records
    // "videoDone:true 3".
    void add(const std::string &what, bool ok, uint index)
    {
        events.add(what + (ok ? ":true " : ":false ") + std::to_string(index));
    }
    // Matches the whole string and returns whatever Arrivals::waitUntil returns, so a test asserts
    // on it to fail when the answer never comes.
    bool has(const std::string &event)
    {
        return events.waitUntil([&](const std::string &value) { return value == event; });
    }
    Arrivals<std::string> events;
    Arrivals<std::pair<bool, QString>> screenshots;
    Arrivals<uint> previews;
};

// SetUp gives this index no input parameters; each network test sets them itself before starting
// the capture.
constexpr uint kNetwork = 7;

// Every buffer of the pool can be lent at once: none is held elsewhere.
void expectWholePool(uint index)
{
    // All kCapacity frames are asked for before any is freed, so every buffer of the index's pool
    // must be free at the same moment.
    std::vector<AVFrame *> lent;
    for (int i = 0; i < FramePoolManager::kCapacity; ++i)
        lent.push_back(FramePoolManager::getInstance()->getFrame(index, 320, 240));
    for (AVFrame *&again : lent) {
        EXPECT_NE(again, nullptr);
        // av_frame_free accepts a pointer to a null frame, so a failed lend is only reported by
        // the EXPECT above.
        av_frame_free(&again);
    }
}

class MediaControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tavro::test::audio::withoutSoundServer();
        VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
        // The camera's asked size matches the 320x240 the test source delivers.
        UIToAVConverter::getInstance()->setInputParams(kCamera, {320, 240, 30, 4500, 1000, false});
        // The capture object refuses a camera that cannot deliver the asked size.
        UIToAVConverter::getInstance()->setInputParams(kBusyCamera, {640, 480, 30, 4500, 1000, false});
        // Replaces the controller's device discovery. The kind is checked before the index, so
        // kMic asked for as a camera, or a camera index asked for as audio, gets no device.
        controller.setCaptureDeviceLookup([](uint index, VXMediaController::CaptureKind kind) {
            if (kind == VXMediaController::CaptureKind::Camera && index == kHangingCamera)
                return kHangingNode;
            if (kind == VXMediaController::CaptureKind::Camera)
                return index == kCamera || index == kBusyCamera ? kCameraSource : QString();
            return index == kMic ? kSine : QString();
        });
        // Every mic index gets the same AudioInputSetting, whatever index is asked.
        controller.setAudioInputLookup([](uint) { return VXMediaController::AudioInputSetting{100.0, 0.0}; });
    }
    // Stops whatever a test left running; tests that already called shutdown reach it a second
    // time here.
    void TearDown() override { controller.shutdown(); }

    // Runs on the controller's thread and waits for it.
    template <typename Call>
    void onControllerThread(Call &&call)
    {
        // The test thread blocks until the call has run in the controller's event loop, so an
        // empty lambda works as a barrier: everything posted there before it has run. It must not
        // be called from the controller's own thread, where a blocking queued call waits on
        // itself.
        QMetaObject::invokeMethod(&controller, std::forward<Call>(call), Qt::BlockingQueuedConnection);
    }

    // Whether the test holds on the controller's thread before the deadline.
    bool eventually(const std::function<bool()> &test, int deadlineMs = int(std::chrono::milliseconds(kDeadline).count()))
    {
        QDeadlineTimer deadline(deadlineMs);
        do {
            bool held = false;
            onControllerThread([&] { held = test(); });
            if (held)
                return true;
            // Sleeps 10 ms between tries, so a 200 ms deadline gives about twenty evaluations.
            QThread::msleep(10);
        } while (!deadline.hasExpired());
        return false;
    }

    // Declared before answers, whose constructor connects to it, so it is built first.
    VXMediaController controller;
    Answers answers{controller};
};

// Nothing else in the program sets FFmpeg up: the controller registers the
// capture devices (V4L2, ALSA, filter graphs) on its own thread, before any
// capture can ask for them.
TEST(MediaControllerStart, RegistersFFmpegsCaptureDevicesOnItsThread)
{
    // A controller of its own, so no fixture lookup and no initEnvironment call has run before the
    // check.
    VXMediaController controller;
    bool registered = false;
    QMetaObject::invokeMethod(
        &controller,
        [&] {
            // av_find_input_format returns nullptr for a format not registered, and && gives false
            // at the first one missing.
            registered = av_find_input_format("video4linux2") && av_find_input_format("alsa")
                         && av_find_input_format("lavfi");
        },
        Qt::BlockingQueuedConnection);
    EXPECT_TRUE(registered);
    controller.shutdown();
}

TEST_F(MediaControllerTest, CameraFramesPassTheEffectManagerAndStopReportsTheUuid)
{
    controller.startVideoCapturer(kCamera, "cam-uuid");
    // The response and the later done signal are separate answers; both must report success for
    // index 3.
    ASSERT_TRUE(answers.has("resp:true 3"));
    ASSERT_TRUE(answers.has("videoDone:true 3"));
    EXPECT_EQ(controller.getInputResolution(kCamera), std::make_pair(320, 240));

    VideoEffectManager *manager = controller.videoEffectManager(kCamera);
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->isWorking());
    Receiver receiver;
    // The receiver is inserted as a sender of the manager, so frames leaving the effect manager
    // land in receiver.frames.
    manager->insertVideoSender(receiver.stream);
    ASSERT_TRUE(receiver.frames.waitFor(3));
    const vx::FramePtr frame = receiver.frames.values().front();
    EXPECT_EQ(frame->index, kCamera);
    EXPECT_EQ(frame->frame->width, 320);
    receiver.frames.clear();

    controller.stopVideoCapturer(kCamera);
    ASSERT_TRUE(answers.has("videoStopped 3 cam-uuid"));
    EXPECT_FALSE(controller.hasVideoCapturer(kCamera));
    // An index without a capturer reads as (0, 0).
    EXPECT_EQ(controller.getInputResolution(kCamera), std::make_pair(0, 0));
    // The pool is whole again: every buffer can be lent at once.
    expectWholePool(kCamera);
}

TEST_F(MediaControllerTest, FailedOrImpossibleCameraStartsLeaveNoCapturer)
{
    LogCapture log;
    controller.startVideoCapturer(kBusyCamera, "busy");
    ASSERT_TRUE(answers.has("resp:false 4"));
    ASSERT_TRUE(answers.has("videoDone:false 4"));
    // Empty barrier: the failed start's work on the controller's thread has ended before the
    // capturer is looked up.
    onControllerThread([] {});
    EXPECT_FALSE(controller.hasVideoCapturer(kBusyCamera));

    // A camera without a capture device creates nothing at all.
    controller.startVideoCapturer(9, "none");
    onControllerThread([] {});
    EXPECT_FALSE(controller.hasVideoCapturer(9));
    EXPECT_EQ(controller.videoEffectManager(9), nullptr);
    // Exactly one warning, naming index 9.
    EXPECT_EQ(log.count(QtWarningMsg, "startVideoCapturer: no capture device, camIndex: 9"), 1);
}

TEST_F(MediaControllerTest, ScreenshotTakesTheNextFrameOfTheEffectManager)
{
    QTemporaryDir dir;
    LogCapture log;
    // Asked before any capturer exists, so there is no effect manager to take a frame from.
    controller.captureScreenshotSlot(kCamera, dir.path(), "none", "");
    ASSERT_TRUE(answers.screenshots.waitFor(1));
    // The failure answer carries false and a null QString path.
    EXPECT_EQ(answers.screenshots.values()[0], std::make_pair(false, QString()));
    EXPECT_EQ(log.count(QtCriticalMsg, "VideoEffectManager not found for screenshot: 3"), 1);

    controller.startVideoCapturer(kCamera, "cam-uuid");
    ASSERT_TRUE(answers.has("videoDone:true 3"));
    controller.captureScreenshotSlot(kCamera, dir.path(), "shot", "");
    ASSERT_TRUE(answers.screenshots.waitFor(2));
    // The file is named from the third argument plus ".jpeg": "shot" in dir gives dir/shot.jpeg.
    EXPECT_EQ(answers.screenshots.values()[1], std::make_pair(true, dir.filePath("shot.jpeg")));
    EXPECT_GT(QFileInfo(dir.filePath("shot.jpeg")).size(), 0);
}

TEST_F(MediaControllerTest, MicrophoneJoinsTheMixerAndLeavesItOnStop)
{
    controller.startAudioCapturer(kMic);
    ASSERT_TRUE(answers.has("audioDone:true 5"));
    VXAudioMixer *mixer = controller.audioMixer();
    ASSERT_NE(mixer, nullptr);
    // getAudioReceiver yields a weak reference; lock() gives a non-null owner only while the mixer
    // still holds the mic's receiver, and it is read on the controller's thread where the mixer
    // works.
    onControllerThread([&] { EXPECT_TRUE(mixer->getAudioReceiver(kMic).lock()); });

    controller.stopAudioCapturer(kMic);
    ASSERT_TRUE(answers.has("audioStopped 5"));
    EXPECT_FALSE(controller.hasAudioCapturer(kMic));
    onControllerThread([&] { EXPECT_FALSE(mixer->getAudioReceiver(kMic).lock()); });
}

TEST_F(MediaControllerTest, LevelsReachTheCapturerAndOutOfRangeValuesAreRefused)
{
    controller.startAudioCapturer(kMic);
    ASSERT_TRUE(answers.has("audioDone:true 5"));
    AudioCapturer *capturer = controller.audioCapturer(kMic);
    ASSERT_NE(capturer, nullptr);

    controller.setInputVolumePercent(kMic, 50);
    controller.setAudioDelay(kMic, 0.25);
    // The delay is given in seconds and stored in milliseconds: 0.25 becomes delayMs 250. The
    // barrier runs after anything the setters posted to the controller's thread.
    onControllerThread([&] { EXPECT_EQ(capturer->getContext()->delayMs, 250); });
    // The gain stage takes a new volume with the next captured frame.
    EXPECT_TRUE(eventually([&] { return capturer->getVolume() == 0.5; }));

    // Each refused call paired with the critical line it must log exactly once.
    struct Refused
    {
        std::function<void()> call;
        QString line;
    };
    const std::vector<Refused> refused = {
        {[&] { controller.setInputVolumePercent(kMic, 101); }, "Input volume percent out of range: 101 for mic: 5"},
        {[&] { controller.setInputVolumePercent(kMic, -1); }, "Input volume percent out of range: -1 for mic: 5"},
        {[&] { controller.setOutputVolumePercent(101); }, "percent out of range: 101"},
        {[&] { controller.setOutputVolumePercent(-1); }, "percent out of range: -1"},
    };
    for (const Refused &c : refused) {
        // A fresh capture per case, so counts do not carry over from the previous call.
        LogCapture log;
        c.call();
        onControllerThread([] {});
        EXPECT_EQ(log.count(QtCriticalMsg, c.line), 1) << c.line.toStdString();
    }
    // For 200 ms the volume must stay at the 0.5 set by 50 percent: none of the refused calls
    // changed it.
    EXPECT_FALSE(eventually([&] { return capturer->getVolume() != 0.5; }, 200));
}

TEST_F(MediaControllerTest, TheMixerPutsOutAtFullLevelUntilAnOutputVolumeIsSet)
{
    // The mixer may not exist yet when the test starts, so its creation is awaited on the
    // controller's thread.
    ASSERT_TRUE(eventually([&] { return controller.audioMixer() != nullptr; }));
    VXAudioMixer *mixer = controller.audioMixer();
    Receiver receiver;
    // The receiver is inserted on the controller's thread, where the mixer runs.
    onControllerThread([&] { mixer->insertAudioSender(receiver.stream); });
    // The peak of a half-scale tone after the mixer's output stage.
    const auto level = [&](std::int64_t pts) {
        onControllerThread([&] {
            // The tone is mixed on the controller's thread, as the mixer's own frames are.
            const vx::FramePtr tone = mixFrame(pts, sine(450, 48000, 0.5));
            mixer->mixOutput(tone->frame);
        });
        double found = -1.0;
        // Other frames from the mixer may arrive too; only the one carrying this call's pts is
        // measured.
        EXPECT_TRUE(receiver.frames.waitUntil([&](const vx::FramePtr &frame) {
            if (frame->pts != pts)
                return false;
            found = peak(frame->frame);
            return true;
        }));
        return found;
    };
    // With no output volume set the half-scale tone comes out at 0.5.
    EXPECT_NEAR(level(1000), 0.5, 1e-3);
    controller.setOutputVolumePercent(40);
    // At 40 percent the same tone peaks at 0.5 × 0.4 = 0.2. The new pts keeps the wait from
    // matching the first frame.
    EXPECT_NEAR(level(1020), 0.2, 1e-3);
}

// What the stored monitoring flag held each time the mixer was (un)muted.
Arrivals<QVariant> flagAtMute;
// A plain function pointer for a Qt message handler cannot capture, so the recorded values and the
// handler it replaces live at namespace scope.
QtMessageHandler previousHandler = nullptr;

// Runs for every Qt message while installed. Reading property 0 from inside the mixer's own log
// call captures the stored flag at the moment of the mute, which shows which of the two steps came
// first.
void recordFlagAtMute(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith("VXAudioMixer::setMute"))
        flagAtMute.add(AvGlobalProperties::getInstance()->getProperty(0));
    // Forwarded so the previous handler, and any log capture behind it, still sees every message.
    previousHandler(type, context, message);
}

TEST_F(MediaControllerTest, MonitoringIsStoredBeforeTheMixerIsMuted)
{
    previousHandler = qInstallMessageHandler(recordFlagAtMute);
    for (bool enabled : {true, false}) {
        controller.enableMonitoring(enabled);
        // Barrier: the controller's work for this call has run before the stored property is read.
        onControllerThread([] {});
        EXPECT_EQ(AvGlobalProperties::getInstance()->getProperty(0), QVariant(enabled));
    }
    qInstallMessageHandler(previousHandler);
    // One mute per call, in the order of the calls, each seeing the value just stored: true then
    // false.
    EXPECT_EQ(flagAtMute.values(), (std::vector<QVariant>{QVariant(true), QVariant(false)}));
}

TEST_F(MediaControllerTest, RawPreviewFollowsRegistrationAndEffectManagersStopTogether)
{
    controller.startVideoCapturer(kCamera, "cam-uuid");
    ASSERT_TRUE(answers.has("videoDone:true 3"));
    controller.enableRawPreview(kCamera);
    // Enabled twice on purpose: after one disable below no preview may arrive at all, so a
    // repeated enable does not stack.
    controller.enableRawPreview(kCamera);
    ASSERT_TRUE(answers.previews.waitFor(3));
    controller.disableRawPreview(kCamera);
    // Barrier before clearing, so previews emitted before the disable took effect are dropped and
    // only later ones count.
    onControllerThread([] {});
    answers.previews.clear();
    // For 300 ms no raw preview may be emitted.
    EXPECT_FALSE(eventually([&] { return !answers.previews.values().empty(); }, 300));

    VideoEffectManager *manager = controller.videoEffectManager(kCamera);
    Receiver receiver;
    manager->insertVideoSender(receiver.stream);
    ASSERT_TRUE(receiver.frames.waitFor(1));
    // Run on the controller's thread; afterwards the manager lookup gives nullptr while the
    // capturer stays.
    onControllerThread([&] { controller.stopAllVideoEffectManagers(); });
    EXPECT_EQ(controller.videoEffectManager(kCamera), nullptr);
    // The capturer itself goes on.
    EXPECT_TRUE(controller.hasVideoCapturer(kCamera));
}

TEST_F(MediaControllerTest, NetworkStreamJoinsTheMixerSurvivesItsWatchdogAndStops)
{
    for (const bool withAudio : {false, true}) {
        SCOPED_TRACE(withAudio ? "with audio" : "video only");
        // Cleared each round so answers of the previous round neither satisfy the waits nor appear
        // in the equality below.
        answers.events.clear();
        // A fresh free UDP port per round, so the second sender does not meet the first round's
        // socket.
        const int port = tavro::test::RistSender::freeUdpPort();
        tavro::test::RistSender::Options options;
        options.audio = withAudio;
        tavro::test::RistSender sender(port, options);
        UIToAVConverter::getInstance()->setInputParams(kNetwork, {320, 240, 30, 4500, 1000, false});
        controller.startMediaCapturer(kNetwork, QString::fromStdString(tavro::test::RistSender::listenUrl(port)),
                                      "net-uuid");
        ASSERT_TRUE(answers.has("mediaDone:true 7")) << sender.log();
        VXAudioMixer *mixer = controller.audioMixer();
        // The mixer holds a receiver for the network index only when the stream carries audio.
        onControllerThread([&] { EXPECT_EQ(bool(mixer->getAudioReceiver(kNetwork).lock()), withAudio); });

        VideoEffectManager *manager = controller.videoEffectManager(kNetwork);
        ASSERT_NE(manager, nullptr);
        Receiver receiver;
        manager->insertVideoSender(receiver.stream);
        ASSERT_TRUE(receiver.frames.waitFor(3));

        // The capturer's own watchdog closes and reopens it: the controller
        // keeps it and reports nothing.
        MediaCapturer *capturer = controller.mediaCapturer(kNetwork);
        ASSERT_NE(capturer, nullptr);
        LogCapture log;
        // The slot is invoked by name and queued, so it runs on the capturer's own thread as its
        // watchdog would.
        QMetaObject::invokeMethod(capturer, "onRistTimeoutRestart", Qt::QueuedConnection);
        // Up to 20 s for the capturer to log that it closed on its own.
        ASSERT_TRUE(log.waitFor("media capturer closed without a stop request", 1, 20000));
        receiver.frames.clear();
        ASSERT_TRUE(eventually([&] { return receiver.frames.values().size() >= 3; }));
        EXPECT_EQ(controller.mediaCapturer(kNetwork), capturer);
        // The capturer pointer is unchanged and no answer beyond the first start was emitted: the
        // controller neither replaced it nor reported a stop or a failed start.
        EXPECT_EQ(answers.events.values(), std::vector<std::string>{"mediaDone:true 7"});

        controller.stopMediaCapturer(kNetwork);
        ASSERT_TRUE(answers.has("mediaStopped 7 net-uuid"));
        EXPECT_FALSE(controller.hasMediaCapturer(kNetwork));
        onControllerThread([&] { EXPECT_FALSE(mixer->getAudioReceiver(kNetwork).lock()); });
        // Ends the round with no effect manager for the index.
        onControllerThread([&] { controller.stopAllVideoEffectManagers(); });
    }
}

// A network camera deselected before its stream arrives: the stop cuts the
// open short, so the capturer is closed and deleted, and the controller's
// thread free again, long before the open would have given up. Nothing
// sends to the port: the open would wait its whole deadline.
TEST_F(MediaControllerTest, AStopBeforeTheStreamArrivesCutsTheOpenShort)
{
    // Half the open deadline: generous for a loaded machine, and well short
    // of the open's own end.
    const auto cutShort = std::chrono::microseconds(MediaCaptureImpl::kOpenTimeoutUs) / 2;
    // Set once for all rounds; the rounds differ only in when the stop is sent.
    UIToAVConverter::getInstance()->setInputParams(kNetwork, {320, 240, 30, 4500, 1000, false});
    for (const bool whileOpening : {false, true}) {
        SCOPED_TRACE(whileOpening ? "stopped while the open runs" : "stopped at once");
        answers.events.clear();
        LogCapture log;
        const QString url =
            QString::fromStdString(tavro::test::RistSender::listenUrl(tavro::test::RistSender::freeUdpPort()));
        controller.startMediaCapturer(kNetwork, url, "net-uuid");
        // Held by shared_ptr because the destroyed handler keeps a copy, and the capturer may be
        // destroyed after this iteration's locals are gone.
        auto destroyed = std::make_shared<std::promise<void>>();
        onControllerThread([&] {
            MediaCapturer *capturer = controller.mediaCapturer(kNetwork);
            ASSERT_NE(capturer, nullptr);
            // No context object: the lambda runs on whichever thread destroys the capturer.
            QObject::connect(capturer, &QObject::destroyed, [destroyed] { destroyed->set_value(); });
        });
        if (whileOpening) {
            // In the second round the stop is sent only once the open has logged that it began.
            ASSERT_TRUE(log.waitFor("Opening input: ", 1, int(std::chrono::milliseconds(kDeadline).count())));
        }

        controller.stopMediaCapturer(kNetwork);
        // The capturer must be destroyed within half the open deadline, so the stop did not wait
        // for the open to give up.
        ASSERT_TRUE(destroyed->get_future().wait_for(cutShort) == std::future_status::ready)
            << "the capturer still waited for its open";
        ASSERT_TRUE(answers.has("mediaStopped 7 net-uuid"));
        // The stop is answered as a stop, not as a failed start.
        EXPECT_EQ(answers.events.values(), std::vector<std::string>{"mediaStopped 7 net-uuid"});
        EXPECT_FALSE(controller.hasMediaCapturer(kNetwork));
        onControllerThread([&] { controller.stopAllVideoEffectManagers(); });
    }
}

TEST_F(MediaControllerTest, ShutdownWithEverythingRunningJoinsTheThread)
{
    controller.startVideoCapturer(kCamera, "cam-uuid");
    controller.startAudioCapturer(kMic);
    ASSERT_TRUE(answers.has("videoDone:true 3"));
    ASSERT_TRUE(answers.has("audioDone:true 5"));
    // Called with a camera and a mic running; TearDown calls it again afterwards.
    controller.shutdown();
    EXPECT_FALSE(controller.hasVideoCapturer(kCamera));
    EXPECT_FALSE(controller.hasAudioCapturer(kMic));
    EXPECT_EQ(controller.videoEffectManager(kCamera), nullptr);
    EXPECT_EQ(controller.audioMixer(), nullptr);
    // No pooled frame of the camera is still lent out.
    expectWholePool(kCamera);
    // Nothing starts after shutdown.
    controller.startVideoCapturer(kCamera, "again");
    // A start after shutdown creates no capturer.
    EXPECT_FALSE(controller.hasVideoCapturer(kCamera));
}

// Video nodes whose open does not return until the test lets it.
class HangingNodes : public vx::v4l2::Io
{
public:
    // Blocks in the gate until the test opens it, then fails with ENOENT, so the capture open
    // reports a failure only after the test lets it go.
    int open(const char *, int) override
    {
        gate.arrive();
        errno = ENOENT;
        return -1;
    }
    int close(int) override { return 0; }
    int ioctl(int, unsigned long, void *) override
    {
        // Every ioctl fails with ENOTTY; the node is never opened, so no request can succeed.
        errno = ENOTTY;
        return -1;
    }
    tavro::test::ThreadGate gate;
};

TEST_F(MediaControllerTest, AQuitWhileACameraOpenHangsEndsWithinItsBound)
{
    // Outlives the capturer that the quit leaves behind.
    static HangingNodes nodes;
    nodes.gate.shut();
    vx::v4l2::setIo(&nodes);
    controller.startVideoCapturer(kHangingCamera, "hanging");
    // Up to 20 s until the camera's open sits in the gate.
    ASSERT_TRUE(nodes.gate.waitForArrivals(1, std::chrono::seconds(20)));

    // The quit waits at most 300 ms for a capturer's open or close before leaving it behind.
    controller.setCapturerTeardownDeadline(std::chrono::milliseconds(300));
    LogCapture log;
    std::promise<void> quit;
    const auto started = std::chrono::steady_clock::now();
    // The quit runs on its own thread so the test can bound it with a timeout.
    std::thread quitting([&] {
        controller.shutdown();
        quit.set_value();
    });
    if (quit.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // The quit hangs: the process cannot end its threads.
        std::fprintf(stderr, "the quit did not end while a camera open hung\n");
        // A thread stuck in shutdown cannot be joined, so the process is ended at once instead of
        // hanging.
        std::_Exit(1);
    }
    quitting.join();
    // Well under 5 s: the 300 ms deadline, not the hanging open, bounds the quit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(log.count(QtCriticalMsg, "a capturer's open or close did not end in time, left behind; index: 8"), 1);
    EXPECT_FALSE(controller.hasVideoCapturer(kHangingCamera));
    EXPECT_EQ(controller.audioMixer(), nullptr);
    // The application object waits for Qt's global pool when it goes: the
    // hanging open is not there.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(100));

    // Let go, the open fails with ENOENT and the left-behind capturer logs its failure.
    nodes.gate.open();
    EXPECT_TRUE(log.waitFor("VideoCaptureImpl::open failed", 1, 20000));
    // Clears the fake before the next test.
    vx::v4l2::setIo(nullptr);
}

// A consumer that holds the frame thread sending to it until the gate opens.
class HeldConsumer : public vx::FrameSender
{
public:
    explicit HeldConsumer(tavro::test::ThreadGate &gate) : gate_(gate) {}
    // Each frame the manager sends blocks its frame thread in the gate; the other members report
    // an empty, untagged consumer.
    void send(const vx::FramePtr &) override { gate_.arrive(); }
    vx::FramePtr front() const override { return {}; }
    vx::FramePtr back() const override { return {}; }
    bool empty() const override { return true; }
    std::size_t size() const override { return 0; }
    std::int64_t tag() const override { return 0; }

private:
    tavro::test::ThreadGate &gate_;
};

// The effect managers' stop while a manager's frame thread is held in a
// frame: it ends within its deadline and leaves that manager behind, not
// deleted under its thread; the controller answers meanwhile, its lock not
// held across the stop; let go, the frame thread ends on its own.
TEST_F(MediaControllerTest, AnEffectManagerHeldInAFrameIsLeftBehindWithinTheDeadline)
{
    using namespace std::chrono_literals;
    controller.startVideoCapturer(kCamera, "cam-uuid");
    ASSERT_TRUE(answers.has("videoDone:true 3"));
    VideoEffectManager *manager = controller.videoEffectManager(kCamera);
    ASSERT_NE(manager, nullptr);
    // All outlive the frame thread and the stop thread left behind.
    static tavro::test::ThreadGate held;
    static tavro::test::ThreadGate stopBegun;
    // Static: the manager's frame thread still sends to it after the test body ends.
    static const auto consumer = std::make_shared<HeldConsumer>(held);
    held.shut();
    manager->insertVideoSender(consumer);
    // Up to 20 s until the frame thread sits in send.
    ASSERT_TRUE(held.waitForArrivals(1, 20s));

    // Each output part's stop is waited for at most 300 ms before it is left behind.
    controller.setOutputStopDeadline(300ms);
    // The hook is called with each part's name as the stop reaches it; the manager's name carries
    // its index.
    controller.setStopStepHookForTests([](const char *part) {
        if (std::strcmp(part, "video effect manager 3") == 0)
            stopBegun.arrive();
    });
    LogCapture log;
    std::promise<void> stop;
    std::future<void> stopped = stop.get_future();
    const auto started = std::chrono::steady_clock::now();
    // The stop runs on its own thread so the test can query the controller while it runs and bound
    // it with a timeout.
    std::thread stopping([&] {
        controller.stopAllVideoEffectManagers();
        stop.set_value();
    });
    ASSERT_TRUE(stopBegun.waitForArrivals(1, 20s));
    EXPECT_TRUE(controller.hasVideoCapturer(kCamera));
    // The capturer lookup answered while the stop was still running, so the controller's lock is
    // not held across the stop.
    EXPECT_NE(stopped.wait_for(0s), std::future_status::ready) << "the controller answered only after the stop";
    if (stopped.wait_for(20s) != std::future_status::ready) {
        std::fprintf(stderr, "the effect managers' stop did not end while a frame thread was held\n");
        std::_Exit(1);
    }
    stopping.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // The held manager was left behind, not deleted while its frame thread is still inside send.
    EXPECT_TRUE(controller.leftSomethingBehind());
    EXPECT_EQ(log.count(QtCriticalMsg, "VXMediaController: video effect manager 3 did not stop in 300 ms, left behind"),
              1);
    EXPECT_EQ(controller.videoEffectManager(kCamera), nullptr);

    held.open();
    // Once let go, the frame thread ends on its own and the controller logs the late stop.
    EXPECT_TRUE(log.waitFor("VXMediaController: video effect manager 3 stopped after", 1, 20000));
    controller.setStopStepHookForTests({});
}

// An output part's stop that does not return in time: the quit goes on to
// the other parts and ends within its bound; the part is left behind, not
// deleted under its own stop, which ends later on its own.
TEST(MediaControllerQuit, AHeldOutputStopIsLeftBehindAndTheOtherPartsStop)
{
    using namespace std::chrono_literals;
    tavro::test::audio::withoutSoundServer();
    // Outlives the stops left behind.
    static tavro::test::ThreadGate gate;
    // Atomic: the hook reads it on the stop threads while the test writes it for each round.
    static std::atomic<const char *> heldPart{nullptr};
    // Every part the quit stops; all but the held one must log a timely stop.
    const char *const parts[] = {"recorder", "pusher", "virtual microphone", "mixer", "canvas capture"};
    for (const char *held : {"recorder", "pusher"}) {
        SCOPED_TRACE(held);
        // Owned by unique_ptr so it can be destroyed below before the gate opens.
        auto controller = std::make_unique<VXMediaController>();
        controller->setOutputStopDeadline(300ms);
        gate.shut();
        heldPart = held;
        controller->setStopStepHookForTests([](const char *part) {
            if (std::strcmp(part, heldPart.load()) == 0)
                gate.arrive();
        });
        LogCapture log;
        std::promise<void> quit;
        const auto started = std::chrono::steady_clock::now();
        // Run on its own thread so the test can bound the quit with a timeout.
        std::thread quitting([&] {
            controller->shutdown();
            quit.set_value();
        });
        if (quit.get_future().wait_for(20s) != std::future_status::ready) {
            // A quit that never returns cannot be joined, so the process ends at once.
            std::fprintf(stderr, "the quit did not end while the %s's stop was held\n", held);
            std::_Exit(1);
        }
        quitting.join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        EXPECT_TRUE(controller->leftSomethingBehind());
        for (const char *part : parts) {
            if (std::strcmp(part, held) == 0) {
                // The held part logs once at critical level, with the 300 ms deadline in the text.
                EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("VXMediaController: %1 did not stop in 300 ms, left behind")
                                                       .arg(QLatin1String(part))),
                          1);
            } else {
                // Every other part logs once at info level that it stopped in time.
                EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("VXMediaController: %1 stopped in ").arg(QLatin1String(part))),
                          1)
                    << part;
            }
        }

        // Let go, the part's stop ends after the controller has gone.
        controller.reset();
        gate.open();
        // The late stop's log comes after the controller is gone, so the left-behind part outlived
        // it.
        EXPECT_TRUE(log.waitFor(QStringLiteral("VXMediaController: %1 stopped after").arg(QLatin1String(held)), 1, 20000));
    }
}

// The controller left to the process's statics is stopped after the
// application object has gone, when its thread no longer runs what is posted
// to it: the process still ends without a wait.
TEST(MediaControllerExit, StoppedByTheStaticsAfterTheApplicationEndsWithoutAWait)
{
    QProcess probe;
    // TAVRO_MEDIA_EXIT_PROBE names a separate executable; the scenario runs there because it
    // depends on the order in which the process's statics are torn down.
    probe.start(QStringLiteral(TAVRO_MEDIA_EXIT_PROBE), {});
    // Up to 60 s for the probe to end; a wait at exit would run past it.
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    // The controller's left-behind messages contain "did not", so none may appear on the probe's
    // stderr.
    EXPECT_FALSE(errors.contains(QStringLiteral("did not"))) << errors.toStdString();
}

} // namespace
