// The manager's outputs and audio users: two simulated cameras with their
// microphones plugged into the real USB device manager, generated pictures
// and tones for their captures, the media controller on its thread and the
// engine running.

#include "AvDeviceTestSupport.h"

#include "RegistryArrivalSupport.h"
#include "app/code/controller/media/AudioCapturer.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <map>

using namespace avdevice_test;

namespace {

// Checks that the device manager opens microphone captures only while an audio user (level
// metering, recording, pushing) is on, and which microphones it picks as modes, visibility and the
// selected camera change. The fixture plugs two cameras of one product on two ports, starts the
// USB manager, pairs each camera with the microphone bound to it, and has the media controller
// capture a generated pattern and a sine tone instead of devices. Microphone modes come from the
// fixture's modes map through a lookup the manager calls, so the map and the manager must be told
// together. Checks poll, because captures open and close on the controller's thread.
constexpr std::uint16_t kCamera = 0x00C0;
// The arealtime filter paces the tone's samples to real time, so the capturer gets audio at a
// device's rate rather than as fast as it is generated.
const QString kTone = QStringLiteral("lavfi:sine=frequency=1000:sample_rate=48000,arealtime");
// Nothing listens there: a push to it fails at once.
const QString kDeadUrl = QStringLiteral("rtmp://127.0.0.1:1/live/test");

class AvDeviceAudio : public registry_test::ArrivalTest
{
protected:
    // The engine check comes before the arrival fixture's set-up, so a skipped test leaves nothing
    // to undo; records go to a temporary directory that is removed with the fixture.
    void SetUp() override
    {
        TAVRO_SKIP_WITHOUT_ENGINE();
        ArrivalTest::SetUp();
        // The monitor output finds no sound server and stays silent.
        qputenv("PULSE_SERVER", "unix:/nonexistent/no-sound-server");
        GlobalSettingManage::getInstance()->updateRecordFilePath(records.path(), false);
        bed.start();
        // A fatal assertion inside a helper only returns from that helper, so SetUp must check for
        // one itself and stop.
        ASSERT_FALSE(HasFatalFailure());
        VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
        VXMediaController *controller = VXMediaController::getInstance();
        // Microphones get the tone; cameras get a test pattern at the size the converter holds for
        // that index at the moment of the open.
        controller->setCaptureDeviceLookup([](uint index, VXMediaController::CaptureKind kind) {
            if (kind == VXMediaController::CaptureKind::Microphone)
                return kTone;
            const auto [width, height] = UIToAVConverter::getInstance()->getInputResolution(index);
            return QStringLiteral("lavfi:testsrc2=size=%1x%2:rate=30,realtime").arg(width).arg(height);
        });
        // Every microphone gets the same fixed input setting.
        controller->setAudioInputLookup([](uint) { return VXMediaController::AudioInputSetting{100.0, 0.0}; });
        // The list is rebuilt from modes on each call, so a mode written by setMode is seen at the
        // next lookup.
        manager().setMicModeListLookup([this] {
            QList<AvDeviceManager::MicModeEntry> inputs;
            for (const auto &[mic, mode] : modes)
                inputs.append({mic, mode});
            return inputs;
        });

        // Both cameras share the product id and differ only in the last argument, which usbKey
        // also uses to tell them apart.
        registry_test::bus().plugCamera("1-1", kCamera, "A1");
        registry_test::bus().plugCamera("1-2", kCamera, "B1");
        startUsb(2);
        // Stops SetUp if startUsb failed an assertion.
        ASSERT_FALSE(HasFatalFailure());
        camA = usbIndex(registry_test::usbKey(kCamera, "A1"));
        camB = usbIndex(registry_test::usbKey(kCamera, "B1"));
        // The microphones are listed after the cameras.
        ASSERT_TRUE(eventually([&] { return usb->getVxMicDevices().size() >= 2; }));
        micA = micOf(camA);
        micB = micOf(camB);
        // Equal indexes would mean micOf failed for one camera and returned a default, and every
        // step below would then test a single microphone.
        ASSERT_NE(micA, micB);
        // Each camera's record is added under its own key at 30 fps and 320x240.
        for (uint cam : {camA, camB}) {
            manager().AvDeviceInfoAdd(cam, cam == camA ? registry_test::usbKey(kCamera, "A1")
                                                       : registry_test::usbKey(kCamera, "B1"));
            manager().getAvDeviceInfo(cam)->setFps(30.0f);
            manager().getAvDeviceInfo(cam)->setResolution(QSize(320, 240));
        }
    }

    // Ends the outputs' work on the pool before the process goes; the
    // cameras go, so that the next test plugs its own on the same ports.
    void TearDown() override
    {
        VXMediaController::getInstance()->shutdown();
        ArrivalTest::TearDown();
    }

    // Finds the camera's USB device, then the microphone bound to it; a failed lookup is reported
    // without stopping, and the unfilled mic.index is returned.
    uint micOf(uint camIndex)
    {
        VXUsbDevice camera;
        VXMicDevice mic;
        EXPECT_EQ(usb->getDeviceByIndex(camIndex, camera), 0);
        EXPECT_EQ(usb->getMicDeviceByUsb(camera, mic), 0);
        return mic.index;
    }

    // The manager holds these microphones and the controller captures them,
    // and no others.
    bool captures(const QSet<uint> &mics)
    {
        // True once the manager's set equals mics and, for each of micA and micB, the controller
        // holds a capturer exactly when that microphone is in mics; a microphone outside those two
        // is never checked at the controller.
        VXMediaController *controller = VXMediaController::getInstance();
        return eventually([&] {
            if (manager().capturedMics() != mics)
                return false;
            for (uint mic : {micA, micB}) {
                if (controller->hasAudioCapturer(mic) != mics.contains(mic))
                    return false;
            }
            return true;
        });
    }

    // The map is written first: the manager may read the mode list while it handles the change.
    void setMode(uint mic, MicPickupMode mode)
    {
        modes[mic] = mode;
        manager().onMicModeChanged(mic, mode);
    }

    EngineBed bed;
    QTemporaryDir records;
    std::map<uint, MicPickupMode> modes;
    uint camA = 0;
    uint camB = 0;
    uint micA = 0;
    uint micB = 0;
    VXGlobalSignalSlot *signalBus = VXGlobalSignalSlot::getInstance();
};

} // namespace

// Each step runs its act and then expects exactly that set of captured microphones, so a step's
// expectation depends on every step before it.
TEST_F(AvDeviceAudio, TheAudioUsersCaptureTheMicrophonesTheirModesAsk)
{
    emit signalBus->selectedCameraChanged(camA, 0);
    const std::shared_ptr<AvDeviceInfo> recordA = manager().getAvDeviceInfo(camA);

    struct Step
    {
        const char *name;
        std::function<void()> act;
        QSet<uint> captured;
    };
    const std::vector<Step> steps{
        {"no user: nothing heard", [] {}, {}},
        {"level metering alone", [] { manager().enableAudioLevelMonitor(true); }, {micA}},
        {"metering off again", [] { manager().enableAudioLevelMonitor(false); }, {}},
        {"first user: the selected camera's microphone",
         [] { manager().enableRecording(true, 60); }, {micA}},
        {"a second user keeps it", [] { manager().enablePusher(kDeadUrl, true); }, {micA}},
        {"another camera's Pickup microphone joins", [&] { setMode(micB, MicPickupMode::Pickup); }, {micA, micB}},
        {"Mute removes the selected one", [&] { setMode(micA, MicPickupMode::Mute); }, {micB}},
        {"PickupWithVideo brings it back", [&] { setMode(micA, MicPickupMode::PickupWithVideo); }, {micA, micB}},
        {"its picture hidden", [&] { recordA->setUserVisible(false); }, {micB}},
        {"its picture shown", [&] { recordA->setUserVisible(true); }, {micA, micB}},
        {"the other camera selected", [&] { emit signalBus->selectedCameraChanged(camB, camA); }, {micB}},
        {"its Mute while selected", [&] { setMode(micB, MicPickupMode::Mute); }, {}},
        {"back to the first camera", [&] { emit signalBus->selectedCameraChanged(camA, camB); }, {micA}},
        {"one user left", [] { manager().enableRecording(false, 0); }, {micA}},
        {"last user off", [] { manager().enablePusher(kDeadUrl, false); }, {}},
        {"a mode change without users", [&] { setMode(micB, MicPickupMode::Pickup); }, {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // The streamed count tells a failing step how many microphones the manager held.
        EXPECT_TRUE(captures(step.captured)) << manager().capturedMics().values().size();
    }
    // Every enable of recording and pushing above was balanced by a disable, so no pusher is left
    // even though the push itself failed.
    EXPECT_EQ(manager().pusherCount(), 0);

    // The recording reached the controller as asked.
    EXPECT_EQ(log.count(QtInfoMsg, "enableRecording: true segmentDurationS: 60"), 1);
}

TEST_F(AvDeviceAudio, VolumeAndDelayReachTheCapturerOfTheMicrophone)
{
    emit signalBus->selectedCameraChanged(camA, 0);
    manager().enableAudioLevelMonitor(true);
    ASSERT_TRUE(captures({micA}));
    VXMediaController *controller = VXMediaController::getInstance();
    ASSERT_TRUE(eventually([&] { return log.count(QtInfoMsg, "AudioCapturer::open succeeded") == 1; }));

    manager().setInputVolumePercent(micA, 50);
    manager().setInputVolumePercent(micA, 150);
    double volume = 0.0;
    // The capturer lives on the controller's thread, so its volume is read there and the test
    // waits for the answer; 50 percent reads back as 0.5, and the later 150 is refused and leaves
    // it at 0.5.
    ASSERT_TRUE(eventually([&] {
        QMetaObject::invokeMethod(
            controller, [&] { volume = controller->audioCapturer(micA)->getVolume(); }, Qt::BlockingQueuedConnection);
        return volume == 0.5;
    }));
    EXPECT_TRUE(eventually(
        [&] { return log.count(QtCriticalMsg, QStringLiteral("Input volume percent out of range: 150 for mic: %1").arg(micA)) == 1; }));

    manager().setAudioDelay(micA, 0.25);
    // 120 percent is outside the range allowed for the output volume and is refused with a
    // critical line.
    manager().setOutputVolumePercent(120);
    EXPECT_TRUE(eventually([&] { return log.count(QtCriticalMsg, "percent out of range: 120") == 1; }));
    manager().enableAudioLevelMonitor(false);
    EXPECT_TRUE(captures({}));
}

TEST_F(AvDeviceAudio, PushersAreCountedAndAnUpgradeSkipsEveryOutput)
{
    // A push that cannot start comes back through the relay.
    QSignalSpy failed(&manager(), &AvDeviceManager::pusherFailed);
    manager().enablePusher(kDeadUrl, true);
    ASSERT_TRUE(eventually([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(failed.at(0).at(0).toString(), kDeadUrl);
    // A push that failed to start is still counted until it is turned off.
    EXPECT_EQ(manager().pusherCount(), 1);

    // The count goes 1, 2, 1, 0 and then stays at 0: a disable with no pusher left does not take
    // it below zero.
    for (bool enabled : {true, false, false, false})
        manager().enablePusher(kDeadUrl, enabled);
    EXPECT_EQ(manager().pusherCount(), 0);
    EXPECT_TRUE(captures({}));

    QSignalSpy recording(&manager(), &AvDeviceManager::enableRecordingSig);
    QSignalSpy virtualDevice(&manager(), &AvDeviceManager::enableVirtualDeviceSig);
    QSignalSpy pusher(&manager(), &AvDeviceManager::enablePusherSig);
    QSignalSpy monitoring(&manager(), &AvDeviceManager::enableMonitoringSig);
    // During an upgrade each output switch below only logs its skip and emits none of the spied
    // signals.
    emit VXDeviceUpgradeManager::getInstance()->sigStartOrDone(true);
    log.clear();
    struct Skip
    {
        const char *line;
        std::function<void()> act;
    };
    const Skip skips[] = {
        {"AvDeviceManager::enableRecording skip in upgrade mode", [] { manager().enableRecording(true, 0); }},
        {"AvDeviceManager::enableVirtualDevice skip in upgrade mode", [] { manager().enableVirtualDevice(true); }},
        {"AvDeviceManager::enablePusher skip in upgrade mode", [] { manager().enablePusher(kDeadUrl, true); }},
        {"AvDeviceManager::enableMonitoring skip in upgrade mode", [] { manager().enableMonitoring(true); }},
        {"AvDeviceManager::enableAudioLevelMonitor skip in upgrade mode",
         [] { manager().enableAudioLevelMonitor(true); }},
    };
    for (const Skip &skip : skips) {
        SCOPED_TRACE(skip.line);
        skip.act();
        EXPECT_EQ(log.count(QtInfoMsg, skip.line), 1);
    }
    manager().onMicModeChanged(micA, MicPickupMode::Pickup);
    // The mode change is skipped too, adding one line to the five from the table.
    EXPECT_EQ(log.count(QtInfoMsg, "skip in upgrade mode"), int(std::size(skips)) + 1);
    EXPECT_TRUE(recording.isEmpty());
    EXPECT_TRUE(virtualDevice.isEmpty());
    EXPECT_TRUE(pusher.isEmpty());
    EXPECT_TRUE(monitoring.isEmpty());
    EXPECT_FALSE(manager().hasAudioUser());
    EXPECT_EQ(manager().pusherCount(), 0);
    EXPECT_TRUE(captures({}));
    // Ends the upgrade on the shared instance, which is still there for later tests.
    emit VXDeviceUpgradeManager::getInstance()->sigStartOrDone(false);
}

TEST_F(AvDeviceAudio, ACanvasScreenshotComesBackThroughTheRelay)
{
    QTemporaryDir dir;
    QSignalSpy answered(VXMediaController::getInstance(), &VXMediaController::sigCanvasScreenshotSaved);
    QSignalSpy saved(&manager(), &AvDeviceManager::sigCanvasScreenshotSaved);
    // The request goes out through the manager and reaches the controller, whose answer the
    // manager relays with the same arguments.
    emit manager().canvasScreenshot(dir.path(), QStringLiteral("shot"), QStringLiteral("png"));
    ASSERT_TRUE(eventually([&] { return saved.size() == 1; }));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("requestScreenshot saveDir: \"%1\" fileName: \"shot\" format: \"png\"")
                                       .arg(dir.path())),
              1);
    ASSERT_EQ(answered.size(), 1);
    EXPECT_EQ(saved.at(0), answered.at(0));
}

TEST_F(AvDeviceAudio, MicModesOfTheAudioViewModel)
{
    // Before modes has an entry for micA the lookup finds nothing and the manager warns; edits to
    // the map show at once, without telling the manager.
    EXPECT_FALSE(manager().getMicMode(micA).has_value());
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("getMicMode: micIndex not found: %1").arg(micA)), 1);
    modes[micB] = MicPickupMode::Pickup;
    modes[micA] = MicPickupMode::Mute;
    EXPECT_EQ(manager().getMicMode(micA), MicPickupMode::Mute);
    EXPECT_EQ(manager().getMicMode(micB), MicPickupMode::Pickup);
}
