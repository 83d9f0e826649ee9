// Capture through the manager: reopening, changed input parameters, the
// direction gate, firmware upgrades, screenshots and the raw preview, with
// generated cameras on the running engine.

#include "AvDeviceTestSupport.h"

#include "app/code/LifecycleSteps.h"
#include "app/code/obs_core/CanvasCapture.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"
#include "support/ThreadGate.h"

#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace avdevice_test;

namespace {

constexpr uint kCaptureCam = 3;
constexpr uint kOther = 4;
const QString kCaptureKey = QStringLiteral("198_328F_A1");
const QString kOtherKey = QStringLiteral("198_328F_B1");

class AvDeviceCapture : public AvDeviceEngineTest
{
protected:
    void SetUp() override
    {
        AvDeviceEngineTest::SetUp();
        if (IsSkipped())
            return;
        startEngine();
        generatedCameras({kCaptureCam, kOther});
        QObject::connect(&manager(), &AvDeviceManager::startVideoCapturerDone, &relays,
                         [this](bool success, uint index) { starts.append({success, index}); });
        QObject::connect(&manager(), &AvDeviceManager::stopVideoCapturerDone, &relays,
                         [this](bool success, uint index) { stops.append({success, index}); });
    }

    // The camera's record at that size; nothing opens yet.
    std::shared_ptr<AvDeviceInfo> addCamera(uint index, const QString &key, QSize size = QSize(320, 240))
    {
        manager().AvDeviceInfoAdd(index, key);
        const std::shared_ptr<AvDeviceInfo> record = manager().getAvDeviceInfo(index);
        record->setFps(30.0f);
        record->setResolution(size);
        return record;
    }

    bool started(uint index, int times = 1)
    {
        return eventually([&] {
            int count = 0;
            for (const QList<QVariant> &args : std::as_const(starts))
                count += args.at(0).toBool() && args.at(1).toUInt() == index;
            return count >= times;
        });
    }

    bool stopped(uint index)
    {
        return eventually([&] {
            for (const QList<QVariant> &args : std::as_const(stops)) {
                if (args.at(1).toUInt() == index)
                    return true;
            }
            return false;
        });
    }

    // What the manager relayed, in order.
    QList<QList<QVariant>> starts;
    QList<QList<QVariant>> stops;
    QObject relays;
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
};

} // namespace

TEST_F(AvDeviceCapture, ReopenAndChangedParameters)
{
    addCamera(kCaptureCam, kCaptureKey);
    emit bus->selectedCameraChanged(kCaptureCam, 0);
    ASSERT_TRUE(started(kCaptureCam));
    EXPECT_EQ(log.count(QtInfoMsg, "onSelectedCameraChanged oldIndex=0,newIndex=3"), 1);

    // Unknown index: nothing.
    log.clear();
    manager().forceReopenVideoCapturer(42);
    EXPECT_TRUE(log.matching(QtInfoMsg, "forceReopenVideoCapturer").isEmpty());

    // Known index: closed and opened again without a comparison.
    manager().forceReopenVideoCapturer(kCaptureCam);
    EXPECT_EQ(log.count(QtInfoMsg, "forceReopenVideoCapturer: force reopen without res/fps check, camIndex: 3"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] showLoadingOverlay"), 1);
    ASSERT_TRUE(stopped(kCaptureCam));
    ASSERT_TRUE(started(kCaptureCam, 2));

    // The same parameters again: nothing happens.
    log.clear();
    emit bus->avInputParamsChanged(kCaptureCam);
    settle();
    EXPECT_TRUE(log.matching(QtInfoMsg, "onAvInputParamsChanged: reopen").isEmpty());
    EXPECT_EQ(starts.size(), 2);

    // A new resolution reopens the camera at that size, under the overlay.
    stops.clear();
    manager().getAvDeviceInfo(kCaptureCam)->setResolution(QSize(640, 360));
    emit bus->avInputParamsChanged(kCaptureCam);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] showLoadingOverlay"), 1);
    ASSERT_TRUE(stopped(kCaptureCam));
    ASSERT_TRUE(started(kCaptureCam, 3));
    EXPECT_EQ(VXMediaController::getInstance()->getInputResolution(kCaptureCam), std::make_pair(640, 360));
    EXPECT_EQ(manager().captureContexts().value(kCaptureCam).width, 640);
}

TEST_F(AvDeviceCapture, SelectingTheCapturingCameraAgainKeepsItsCaptureOrReopensItOnce)
{
    addCamera(kCaptureCam, kCaptureKey);
    emit bus->selectedCameraChanged(kCaptureCam, 0);
    ASSERT_TRUE(started(kCaptureCam));
    settle();

    // At the same settings: nothing closes or opens, the overlay goes.
    log.clear();
    emit bus->selectedCameraChanged(kCaptureCam, kCaptureCam);
    settle();
    EXPECT_EQ(log.count(QtInfoMsg, "camera already open at these settings, camIndex: 3"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] showLoadingOverlay"), 0);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] hideLoadingOverlay"), 1);
    EXPECT_TRUE(log.matching(QtInfoMsg, "AvDeviceManager: open capture").isEmpty());
    EXPECT_TRUE(stops.isEmpty());
    EXPECT_EQ(starts.size(), 1);
    EXPECT_TRUE(VXMediaController::getInstance()->hasVideoCapturer(kCaptureCam));

    // At other settings: one reopen at them, under the overlay its answer ends.
    log.clear();
    manager().getAvDeviceInfo(kCaptureCam)->setResolution(QSize(640, 360));
    emit bus->selectedCameraChanged(kCaptureCam, kCaptureCam);
    ASSERT_TRUE(stopped(kCaptureCam));
    ASSERT_TRUE(started(kCaptureCam, 2));
    settle();
    EXPECT_EQ(log.count(QtInfoMsg, "camera open at other settings, reopening, camIndex: 3"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] showLoadingOverlay"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] hideLoadingOverlay"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "capturer still open after its close"), 0);
    EXPECT_EQ(starts.size(), 2);
    EXPECT_EQ(VXMediaController::getInstance()->getInputResolution(kCaptureCam), std::make_pair(640, 360));
}

TEST_F(AvDeviceCapture, DirectionGateTurnsOnlyCamerasThatCanTurn)
{
    struct Case
    {
        QString key;
        bool turns;
    };
    // Type 252 has the camera-direction setting, type 198 has not.
    const Case cases[] = {{QStringLiteral("252_328F_P1"), true}, {QStringLiteral("198_328F_P2"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        log.clear();
        const std::shared_ptr<AvDeviceInfo> record = addCamera(kCaptureCam, c.key);
        // Registered as landscape, as a preview item may register it.
        UIToAVConverter::getInstance()->setInputParams(kCaptureCam, {320, 240, 30, 800, 1000, false});
        record->setCameraDirection(1);
        UIToAVConverter::getInstance()->setInputParams(kCaptureCam, {320, 240, 30, 800, 1000, false});
        emit bus->selectedCameraChanged(kCaptureCam, 0);
        const auto expected = c.turns ? std::make_pair(240, 320) : std::make_pair(320, 240);
        EXPECT_EQ(UIToAVConverter::getInstance()->getInputResolution(kCaptureCam), expected);
        EXPECT_EQ(log.count(QtInfoMsg, "[UvcDirGate] apply device dir to input params before open: 3"), c.turns ? 1 : 0);
        if (c.turns) {
            EXPECT_EQ(UIToAVConverter::getInstance()->getInputBitrate(kCaptureCam), 800);
        }
        ASSERT_TRUE(started(kCaptureCam));
        emit bus->selectedCameraChanged(0, kCaptureCam);
        ASSERT_TRUE(stopped(kCaptureCam));
        starts.clear();
        stops.clear();
    }
}

TEST_F(AvDeviceCapture, AnUpgradeClosesTheCamerasAndHoldsTheSelection)
{
    addCamera(kCaptureCam, kCaptureKey);
    addCamera(kOther, kOtherKey);
    emit bus->selectedCameraChanged(kCaptureCam, 0);
    ASSERT_TRUE(started(kCaptureCam));

    VXDeviceUpgradeManager *upgrade = VXDeviceUpgradeManager::getInstance();
    emit upgrade->sigStartOrDone(true);
    ASSERT_TRUE(stopped(kCaptureCam));
    EXPECT_TRUE(manager().captureContexts().isEmpty());
    EXPECT_TRUE(eventually([] { return !VXMediaController::getInstance()->hasVideoCapturer(kCaptureCam); }));

    log.clear();
    emit bus->selectedCameraChanged(kOther, kCaptureCam);
    settle();
    EXPECT_TRUE(log.matching(QtInfoMsg, "onSelectedCameraChanged").isEmpty());
    EXPECT_FALSE(VXMediaController::getInstance()->hasVideoCapturer(kOther));

    // Nothing reopens by itself; the next selection does.
    emit upgrade->sigStartOrDone(false);
    settle();
    EXPECT_FALSE(VXMediaController::getInstance()->hasVideoCapturer(kCaptureCam));
    emit bus->selectedCameraChanged(kOther, 0);
    ASSERT_TRUE(started(kOther));
}

TEST_F(AvDeviceCapture, AnUnpluggedCameraClosesAndDrawsNoMore)
{
    addCamera(kCaptureCam, kCaptureKey);
    emit bus->selectedCameraChanged(kCaptureCam, 0);
    ASSERT_TRUE(started(kCaptureCam));
    const int handle = obs().getSourceByCamIndex(0, kCaptureCam).sourceHandle();
    emit UsbDeviceManager::getInstance()->deviceRemovedSig(0x328F, 0xC6, QStringLiteral("A1"), kCaptureCam, 0);
    EXPECT_EQ(log.count(QtInfoMsg,
                        QStringLiteral("[VXOBSManager] clearSourceFrame: async texture deactivated, handle: %1").arg(handle)),
              1);
    ASSERT_TRUE(stopped(kCaptureCam));
    EXPECT_TRUE(manager().captureContexts().isEmpty());
}

TEST_F(AvDeviceCapture, ScreenshotsOfTheNextFrame)
{
    QTemporaryDir dir;
    QSignalSpy saved(&manager(), &AvDeviceManager::sigScreenshotSaved);
    manager().captureScreenshot(kCaptureCam, dir.path(), QStringLiteral("none"), QString());
    ASSERT_TRUE(eventually([&] { return saved.size() == 1; }));
    EXPECT_EQ(saved.at(0), (QList<QVariant>{kCaptureCam, false, QString()}));
    EXPECT_EQ(log.count(QtCriticalMsg, "VideoEffectManager not found for screenshot: 3"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("AvDeviceManager::captureScreenshot, cameraIndex:3, saveDir:%1, "
                                                  "fileName:none, format:")
                                       .arg(dir.path())),
              1);

    addCamera(kCaptureCam, kCaptureKey);
    emit bus->selectedCameraChanged(kCaptureCam, 0);
    ASSERT_TRUE(started(kCaptureCam));
    manager().captureScreenshot(kCaptureCam, dir.path(), QStringLiteral("shot"), QString());
    ASSERT_TRUE(eventually([&] { return saved.size() == 2; }));
    EXPECT_EQ(saved.at(1), (QList<QVariant>{kCaptureCam, true, dir.filePath(QStringLiteral("shot.jpeg"))}));
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("shot.jpeg"))).size(), 0);
}

TEST_F(AvDeviceCapture, RawPreviewFollowsTheControlledCamera)
{
    addCamera(kCaptureCam, kCaptureKey);
    addCamera(kOther, kOtherKey, QSize(640, 360));
    QVideoSink sink;
    QSignalSpy changed(&manager(), &AvDeviceManager::rawPreviewVideoSinkChanged);
    QList<QSize> sizes;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink,
                     [&](const QVideoFrame &frame) { sizes.append(frame.size()); });

    manager().setControlledCamIndex(kCaptureCam);
    manager().setRawPreviewVideoSink(&sink);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(manager().rawPreviewVideoSink(), &sink);
    emit bus->selectedCameraChanged(kCaptureCam, 0);
    ASSERT_TRUE(started(kCaptureCam));
    ASSERT_TRUE(eventually([&] { return sizes.size() >= 3; }));
    EXPECT_EQ(sizes.last(), QSize(320, 240));

    // The other camera becomes controlled and shown: the feed moves with it.
    manager().setControlledCamIndex(kOther);
    emit bus->selectedCameraChanged(kOther, kCaptureCam);
    ASSERT_TRUE(started(kOther));
    sizes.clear();
    ASSERT_TRUE(eventually([&] { return sizes.size() >= 3; }));
    EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](const QSize &size) { return size == QSize(640, 360); }));

    // No sink: no more frames.
    manager().setRawPreviewVideoSink(nullptr);
    EXPECT_EQ(changed.size(), 2);
    settle();
    sizes.clear();
    settle();
    EXPECT_TRUE(sizes.isEmpty());

    // A sink that goes away is never written to.
    auto *transient = new QVideoSink;
    manager().setRawPreviewVideoSink(transient);
    int transientFrames = 0;
    QObject::connect(transient, &QVideoSink::videoFrameChanged, transient, [&] { ++transientFrames; });
    ASSERT_TRUE(eventually([&] { return transientFrames >= 1; }));
    delete transient;
    EXPECT_EQ(manager().rawPreviewVideoSink(), nullptr);
    settle();
}

// Two reopens of a capturing camera while its capture cannot go: the first
// gives up waiting for the close, then the capture goes and the second
// opens. The first's late failure leaves the second's context: the camera
// stays tracked, and closing it closes its capture.
TEST_F(AvDeviceCapture, ALateFailureOfAnEarlierOpenLeavesTheNewerOpenTracked)
{
    using namespace std::chrono_literals;
    addCamera(kCaptureCam, kCaptureKey);
    emit bus->selectedCameraChanged(kCaptureCam, 0);
    ASSERT_TRUE(started(kCaptureCam));
    // The first reopen's wait runs out against the held controller. The
    // second's is held before it begins until the capture has gone: a
    // deadline of its own would race the test's release of the controller.
    manager().setCapturerGoneDeadline(300ms);
    std::atomic<int> waits{0};
    tavro::test::ThreadGate secondWait;
    secondWait.shut();
    manager().setCapturerWaitHookForTests([&](uint) {
        if (++waits == 2)
            secondWait.arrive();
    });
    VXMediaController *controller = VXMediaController::getInstance();
    tavro::test::ThreadGate gate;
    gate.shut();
    QMetaObject::invokeMethod(controller, [&gate] { gate.arrive(); }, Qt::QueuedConnection);
    ASSERT_TRUE(gate.waitForArrivals(1, 20s));

    manager().forceReopenVideoCapturer(kCaptureCam);
    manager().forceReopenVideoCapturer(kCaptureCam);
    const auto failed = [&] {
        return std::any_of(starts.cbegin(), starts.cend(), [](const QList<QVariant> &args) {
            return !args.at(0).toBool() && args.at(1).toUInt() == kCaptureCam;
        });
    };
    ASSERT_TRUE(eventually(failed));
    ASSERT_TRUE(secondWait.waitForArrivals(1, 20s));
    gate.open();
    ASSERT_TRUE(eventually([&] { return !controller->hasVideoCapturer(kCaptureCam); }));
    secondWait.open();
    ASSERT_TRUE(started(kCaptureCam, 2));
    EXPECT_TRUE(manager().captureContexts().contains(kCaptureCam));
    manager().setCapturerWaitHookForTests({});

    emit bus->selectedCameraChanged(0, kCaptureCam);
    EXPECT_TRUE(eventually([&] { return !controller->hasVideoCapturer(kCaptureCam); }));
}

// The quit: one output part of the media controller's stop does not return
// in time. The engine is not shut down under it: the part may still use the
// engine (canvas capture takes its callback out of it) when it goes on.
TEST_F(AvDeviceCapture, AQuitThatLeavesAStopBehindLeavesTheEngineRunning)
{
    using namespace std::chrono_literals;
    VXMediaController *controller = VXMediaController::getInstance();
    for (const char *held : {"recorder", "canvas capture"}) {
        SCOPED_TRACE(held);
        if (!controller->isCanvasWork())
            controller->startCanvasCaptureSlot(0, 0);
        ASSERT_TRUE(eventually([&] { return controller->isCanvasWork(); }));
        // The controller lets go of a canvas capture left behind: the
        // capture itself says whether its stop took it out of the engine.
        const QPointer<CanvasCapture> canvas = controller->canvasCapture();
        controller->setOutputStopDeadline(300ms);
        tavro::test::ThreadGate gate;
        gate.shut();
        controller->setStopStepHookForTests([&gate, held](const char *part) {
            if (std::strcmp(part, held) == 0)
                gate.arrive();
        });
        controller->shutdown();
        EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("VXMediaController: %1 did not stop in 300 ms, left behind")
                                               .arg(QLatin1String(held))),
                  1);

        EXPECT_FALSE(lifecycle::shutdownMediaEngine());
        EXPECT_TRUE(obs_initialized());
        gate.open();
        ASSERT_TRUE(log.waitFor(QStringLiteral("VXMediaController: %1 stopped after").arg(QLatin1String(held)), 1,
                                20000));
        // Stopped in time it may have gone since; left behind, it is not
        // deleted under its own stop.
        if (std::strcmp(held, "canvas capture") == 0) {
            ASSERT_TRUE(canvas);
        }
        EXPECT_TRUE(!canvas || !canvas->isWorking());
        // The engine still draws: its canvas reaches a raw callback.
        ASSERT_TRUE(engine->waitForPicture({}, 10s).has_value());
        VXMediaController::recreateForTests();
        log.clear();
    }
}
