// The media engine's second start-up stage as the program runs it, its
// video reset held at a gate while the window that has just shown already
// takes the user's changes: a canvas setting changed and a recording started
// meanwhile take effect once the engine is ready.

#include "MediaOutputTestSupport.h"
#include "MonitorTestSupport.h"

#include "AvProbe.h"
#include "app/code/LifecycleSteps.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/controller/media/VXMediaRecorder.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/obs_frontend/EngineLog.h"
#include "app/code/obs_frontend/VXOBSApp.h"
#include "support/LogCapture.h"
#include "support/ObsEngine.h"
#include "support/TempDir.h"
#include "support/ThreadGate.h"

#include <obs.h>

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSize>
#include <QTest>

#include <gtest/gtest.h>

#include <util/base.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using namespace tavro::test::media;
using tavro::test::LogCapture;
using tavro::test::TempDir;
using tavro::test::ThreadGate;

TEST(EngineFirstReset, ChangesAndOutputsMadeWhileItRunsTakeEffectOnceTheEngineIsReady)
{
    // The lambda passed here replaces the screen query with a fixed 1280 x 720 for this run; the
    // guard below passes an empty one to undo it.
    TAVRO_SKIP_WITHOUT_ENGINE();
    tavro::test::audio::withoutSoundServer();
    VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
    resetEngineLogStateForTests();
    VXOBSApp::setPrimaryScreenSize([] { return QSize(1280, 720); });
    VXOBSApp app;
    // The property points at the stack app; the guard clears it, and since the guard is declared
    // after the app it runs before the app is destroyed.
    QCoreApplication::instance()->setProperty("VXOBSAppPtr", QVariant::fromValue(static_cast<void *>(&app)));
    TempDir dir;
    GlobalSettingManage *settings = GlobalSettingManage::getInstance();
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    // The frame rate and aspect ratio live in process-wide singletons, so their values are kept
    // here for the guard to put back for later tests.
    const int fpsBefore = bus->OBSCanvasFPS();
    const AspectRatioType aspectBefore = settings->getGlobalSettingInfo().aspectRatio();
    settings->updateRecordResolution(VideoResolution(5), false);
    settings->updateRecordFilePath(dir.path(), false);
    LogCapture log;
    ThreadGate gate;
    std::unique_ptr<VXMediaController> controller;
    // The guard runs before the gate, log, folder and app are destroyed, and in this order: gate,
    // controller, reset step, then the shared settings and hooks.
    const auto restore = qScopeGuard([&] {
        // Opening the gate first lets a reset still held there run on before the controller is
        // shut down.
        gate.open();
        if (controller)
            controller->shutdown();
        controller.reset();
        lifecycle::setVideoResetStepForTests({});
        bus->setOBSCanvasFPS(fpsBefore);
        settings->updateAspectRatio(aspectBefore, false);
        base_set_log_handler(nullptr, nullptr);
        QCoreApplication::instance()->setProperty("VXOBSAppPtr", QVariant());
        VXOBSApp::setPrimaryScreenSize({});
    });
    ASSERT_TRUE(app.initBeforeUI());
    controller = std::make_unique<VXMediaController>();
    SignalLog emitted;
    // A direct connection runs the slot on whichever thread emits, so signals from the engine's
    // threads are recorded without this thread's event loop having to run.
    QObject::connect(
        controller.get(), &VXMediaController::sigRecordFinish, controller.get(),
        [&emitted](const QString &path) { emitted.add("finish " + path); }, Qt::DirectConnection);
    QObject::connect(
        controller.get(), &VXMediaController::sigRecordTimeRecv, controller.get(),
        [&emitted](const QString &url, qulonglong ms) { emitted.add(QStringLiteral("time %1 ").arg(ms) + url); },
        Qt::DirectConnection);

    // The gate is shut before the step is installed and the stage started, so the very first video
    // reset stops at arrive() and only then calls obs_reset_video.
    gate.shut();
    lifecycle::setVideoResetStepForTests([&gate](obs_video_info *video) {
        gate.arrive();
        return obs_reset_video(video);
    });
    lifecycle::startMediaEngineAfterUi();
    // One arrival within 60 s means the second stage is now held inside its reset, which is when
    // the changes below must be made.
    ASSERT_TRUE(gate.waitForArrivals(1, 60s));

    // While the reset runs: a recording starts, the frame rate and the
    // aspect ratio change.
    controller->enableRecording(true, 0);
    ASSERT_TRUE(log.waitFor("fullPath:", 1, 10000));
    // mid(11) drops the message's first eleven characters and chopped(1) its last one, leaving the
    // recording's path that the finish and time signals are matched against.
    const QString recording = log.matching(QtInfoMsg, "fullPath:").last().mid(11).chopped(1);
    // Audio goes into the recorder's receiver while the canvas is still held, so the recording has
    // input before video arrives.
    OutputFeeder audio({}, controller->mediaRecorder()->getAudioReceiver());
    bus->setOBSCanvasFPS(25);
    settings->updateAspectRatio(AspectRatioType::Portrait, false);
    // Only now does the held reset go on; the frame rate and portrait ratio set above have to be
    // applied by the stage after it.
    gate.open();
    // Exactly one success line: the stage must finish once, not fail or run twice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(QtInfoMsg, "initAfterUI succeeded") == 1; }, 60000));

    obs_video_info video{};
    ASSERT_TRUE(obs_get_video_info(&video));
    // Both changes show in the engine: 25 fps from the bus and a portrait 1080 x 1920 canvas, the
    // same for base and output size, so no scaling happens.
    EXPECT_EQ(QStringLiteral("%1 fps, %2x%3 to %4x%5")
                  .arg(video.fps_num)
                  .arg(video.base_width)
                  .arg(video.base_height)
                  .arg(video.output_width)
                  .arg(video.output_height),
              "25 fps, 1080x1920 to 1080x1920");

    // The recording has the canvas from then on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isCanvasWork(); }, 10000));
    // A time signal for the very path started during the reset shows that the recording is the one
    // now fed by the canvas.
    ASSERT_TRUE(emitted.waitForTime(recording, 1000));
    controller->enableRecording(false, 0);
    ASSERT_TRUE(emitted.waitFor("finish "));
    audio.stop();
    // mid(7) drops the seven characters of "finish " to leave the file's path.
    const QString file = emitted.startingWith("finish ")[0].mid(7);
    // At least ten video packets in the file show frames reached the recording once the engine was
    // ready.
    EXPECT_GE(tavro::test::av::probePackets(file.toStdString(), "video").size(), 10u) << file.toStdString();
}

} // namespace
