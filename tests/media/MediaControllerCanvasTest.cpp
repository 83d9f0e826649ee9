// The media controller's canvas capture on the real engine, started by the
// program's front end: a recording of the composed canvas, the capture kept
// only while an output needs it, and paused around a video reset through the
// control the controller installs for the front end.
#include "AvProbe.h"
#include "support/LogCapture.h"
#include "MediaOutputTestSupport.h"
#include "MonitorTestSupport.h"
#include "support/TempDir.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/controller/media/VXMediaRecorder.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/obs_frontend/EngineLog.h"
#include "app/code/obs_frontend/VXOBSApp.h"
#include "support/ObsEngine.h"

#include <QCoreApplication>
#include <QSize>

#include <gtest/gtest.h>

#include <util/base.h>

namespace {

using namespace std::chrono_literals;
using namespace tavro::test::media;
using tavro::test::LogCapture;
using tavro::test::TempDir;

// Fixture that runs the real engine with the front end's app object. Each test gets a fresh
// controller, and the controller's record-finish and time signals are written into `emitted`.
class MediaControllerCanvas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT ends SetUp early and can leave `controller` null, which is why
        // TearDown checks it.
        TAVRO_SKIP_WITHOUT_ENGINE();
        tavro::test::audio::withoutSoundServer();
        VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
        resetEngineLogStateForTests();
        VXOBSApp::setPrimaryScreenSize([] { return QSize(1280, 720); });
        // Publishes `app` under the property the front end reads, so any lookup of the app finds
        // this instance. TearDown clears the property again.
        QCoreApplication::instance()->setProperty("VXOBSAppPtr", QVariant::fromValue(static_cast<void *>(&app)));
        GlobalSettingManage *settings = GlobalSettingManage::getInstance();
        // The probe at the end of the test expects 640 by 360, which comes from the record
        // resolution set here.
        settings->updateRecordResolution(VideoResolution(5), false);
        settings->updateRecordFilePath(dir.path(), false);
        // The app's setup and a successful video reset must come before the controller exists, so
        // that the capture has engine video to start on.
        ASSERT_TRUE(app.initBeforeUI());
        ASSERT_TRUE(app.InitBasicConfig());
        ASSERT_EQ(app.ResetVideo(), OBS_VIDEO_SUCCESS);
        controller = std::make_unique<VXMediaController>();
        // Direct connections record each signal on the thread that emits it, without needing an
        // event loop on the test thread.
        QObject::connect(
            controller.get(), &VXMediaController::sigRecordFinish, controller.get(),
            [this](const QString &path) { emitted.add("finish " + path); }, Qt::DirectConnection);
        QObject::connect(
            controller.get(), &VXMediaController::sigRecordTimeRecv, controller.get(),
            [this](const QString &url, qulonglong ms) { emitted.add(QStringLiteral("time %1 ").arg(ms) + url); },
            Qt::DirectConnection);
    }

    void TearDown() override
    {
        // The controller is shut down before it is destroyed. Passing null to base_set_log_handler
        // then removes the engine's log handler.
        if (controller)
            controller->shutdown();
        controller.reset();
        base_set_log_handler(nullptr, nullptr);
        QCoreApplication::instance()->setProperty("VXOBSAppPtr", QVariant());
        VXOBSApp::setPrimaryScreenSize({});
    }

    // The time reports of the recording reach `ms`.
    bool recordedPast(qulonglong ms)
    {
        // The path is taken once from the recorder's `fullPath: "..."` line and cached, so a later
        // log.clear() cannot lose it. Until that line appears the answer is false. For example,
        // mid(11) drops the 11 characters of `fullPath: "` and chopped(1) drops the closing quote.
        if (recording.isEmpty()) {
            const QStringList paths = log.matching(QtInfoMsg, "fullPath:");
            if (paths.isEmpty())
                return false;
            recording = paths.last().mid(11).chopped(1);
        }
        return emitted.waitForTime(recording, ms);
    }

    // Declared first, so it is destroyed last, after the controller and everything else in the
    // fixture.
    VXOBSApp app;
    LogCapture log;
    TempDir dir;
    SignalLog emitted;
    // Declared after `emitted` and `log`, so the controller goes before the objects its signal
    // lambdas write to.
    std::unique_ptr<VXMediaController> controller;
    QString recording;
};

TEST_F(MediaControllerCanvas, RecordingKeepsTheCaptureThroughAVideoResetAndReleasesItAtTheEnd)
{
    // Nothing needs the capture yet.
    controller->updateCanvasCaptureState();
    // The first start logs that the capture started and the second finds it already running. The
    // update that follows stops it, because no output is working.
    controller->startCanvasCaptureSlot(0, 0);
    ASSERT_TRUE(log.waitFor("CanvasCapture started: ", 1, 10000));
    controller->startCanvasCaptureSlot(0, 0);
    ASSERT_TRUE(log.waitFor("Canvas capture already running", 1, 10000));
    controller->updateCanvasCaptureState();
    ASSERT_TRUE(log.waitFor("updateCanvasCaptureState: stopped canvas capture", 1, 10000));
    EXPECT_FALSE(controller->isCanvasWork());

    // Starting the recording makes the capture needed again. The audio source line shows the
    // recorder has started.
    controller->enableRecording(true, 0);
    ASSERT_TRUE(log.waitFor("[REC_AUDIO_SRC]", 1, 10000));
    EXPECT_TRUE(controller->isCanvasWork());
    EXPECT_EQ(log.count(QtWarningMsg, "getOutputColorInfo failed"), 0);
    // Feeds the recorder's audio receiver. The video comes from the engine's composed canvas.
    OutputFeeder audio({}, controller->mediaRecorder()->getAudioReceiver());
    ASSERT_TRUE(recordedPast(1000));

    // The front end pauses the capture around its reset; the recording goes on.
    log.clear();
    app.onFpsChanged(25);
    EXPECT_TRUE(controller->isCanvasWork());
    const QStringList capture = log.matching(QtInfoMsg, "[CanvasCapture] \"CanvasCapture");
    ASSERT_EQ(capture.size(), 2);
    EXPECT_TRUE(capture[0].contains("CanvasCapture stopped"));
    EXPECT_TRUE(capture[1].contains("CanvasCapture started: "));
    // Progress past 2500 ms shows the same recording went on through the reset.
    EXPECT_TRUE(recordedPast(2500));

    // Still needed by the recorder.
    controller->updateCanvasCaptureState();
    // The capture is released only after the recording has finished and its path has been
    // reported.
    controller->enableRecording(false, 0);
    ASSERT_TRUE(emitted.waitFor("finish "));
    audio.stop();
    EXPECT_TRUE(log.waitFor("updateCanvasCaptureState: stopped canvas capture", 1, 10000));
    EXPECT_FALSE(controller->isCanvasWork());

    // mid(7) drops the 7 characters of "finish ", which leaves the file path.
    const QString file = emitted.startingWith("finish ")[0].mid(7);
    const QJsonObject probed = tavro::test::av::probe(file.toStdString());
    const QJsonObject video = tavro::test::av::probeStream(probed, "video");
    EXPECT_EQ(video.value("width").toInt(), 640);
    EXPECT_EQ(video.value("height").toInt(), 360);
    EXPECT_FALSE(tavro::test::av::probeStream(probed, "audio").isEmpty());
}

} // namespace
