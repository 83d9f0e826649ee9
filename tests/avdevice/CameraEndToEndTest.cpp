// A simulated camera plugged into the real USB device manager becomes the
// controlled camera and shows its picture on the engine's canvas; a second
// camera made controlled takes over.

#include "AvDeviceTestSupport.h"

#include "RegistryArrivalSupport.h"
#include "app/code/av_support/ControlledCameraSwitch.h"
#include "app/code/effect/VideoEffectManager.h"

#include <QSignalSpy>

#include <algorithm>

using namespace avdevice_test;
using tavro::test::ObsEngine;

namespace {

constexpr std::uint16_t kCamera = 0x00C0;

class CameraEndToEnd : public registry_test::ArrivalTest
{
protected:
    void SetUp() override
    {
        TAVRO_SKIP_WITHOUT_ENGINE();
        ArrivalTest::SetUp();
    }

    // Index of the first line containing `text` from `from` on; -1 for none.
    int lineOf(const QString &text, int from = 0) const
    {
        const QList<tavro::test::LogCapture::Entry> entries = log.entries();
        for (int i = from; i < entries.size(); ++i) {
            if (entries[i].text.contains(text))
                return i;
        }
        return -1;
    }

    EngineBed bed;
};

} // namespace

TEST_F(CameraEndToEnd, APluggedCameraShowsOnTheCanvasAndASecondOneTakesOver)
{
    bed.start();
    ASSERT_FALSE(HasFatalFailure());
    generatedCameras();
    ControlledCameraSwitch follower;
    // The camera offers a fast small format and a slow large one.
    follower.setFormatLookup([](uint) {
        return QList<ControlledCameraSwitch::CaptureFormat>{{QSize(640, 360), 30.0f}, {QSize(1920, 1080), 15.0f}};
    });
    QObject::connect(&registry(), &VideoDeviceManage::controlledDeviceChanged, &follower,
                     &ControlledCameraSwitch::onControlledDeviceChanged);
    QSignalSpy starts(&manager(), &AvDeviceManager::startVideoCapturerDone);

    registry_test::bus().plugCamera("1-1", kCamera, "A1");
    registry_test::bus().plugCamera("1-2", kCamera, "B1");
    startUsb(2);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(eventually([&] { return !starts.isEmpty(); }));
    ASSERT_TRUE(starts.at(0).at(0).toBool());
    const DeviceKeyIndexPair first = registry().getControlledDevice();
    ASSERT_EQ(starts.at(0).at(1).toUInt(), first.second);
    const QString secondKey =
        first.first == registry_test::usbKey(kCamera, "A1") ? registry_test::usbKey(kCamera, "B1")
                                                             : registry_test::usbKey(kCamera, "A1");

    // The record, the source and the capture of the controlled camera.
    const std::shared_ptr<AvDeviceInfo> record = manager().getAvDeviceInfoByDeviceKey(first.first);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->getCameraIndex(), first.second);
    EXPECT_EQ(record->getResolution(), QSize(640, 360));
    EXPECT_EQ(manager().controlledCamIndex(), first.second);
    EXPECT_EQ(manager().selectedCamIndex(), first.second);
    const VXOBSSource source = obs().findSource(manager().activeSceneHandle(), "vxcam-" + first.first);
    ASSERT_TRUE(source.isValid());
    const QString uuid = obs().sourceUuid(source.sourceHandle());
    EXPECT_EQ(manager().captureContexts().value(first.second).uuid, uuid);
    VideoEffectManager *effect = VXMediaController::getInstance()->videoEffectManager(first.second);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->obsSourceUuid(), uuid);

    // The loading animation showed until the capture had started.
    const int shown = lineOf("[VXOBSManager] showLoadingOverlay");
    EXPECT_GE(shown, 0);
    EXPECT_GT(lineOf("[VXOBSManager] hideLoadingOverlay", shown), shown);

    // The test pattern fills the canvas: 640 x 360 at half size.
    const auto bars = [](const ObsEngine::Picture &picture) { return showsColourBars(picture, 0, 0, 320, 180); };
    ASSERT_TRUE(bed.engine->waitForPicture(bars, std::chrono::seconds(20)).has_value());

    // The other camera becomes controlled: the first one closes and its
    // source's last frame goes, the second one opens.
    const uint secondIndex = usbIndex(secondKey);
    log.clear();
    registry().setControlledDevice({secondKey, secondIndex});
    ASSERT_TRUE(eventually([&] {
        return std::any_of(starts.begin(), starts.end(), [&](const QList<QVariant> &args) {
            return args.at(0).toBool() && args.at(1).toUInt() == secondIndex;
        });
    }));
    EXPECT_TRUE(eventually([&] { return !VXMediaController::getInstance()->hasVideoCapturer(first.second); }));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("onSelectedCameraChanged oldIndex=%1,newIndex=%2")
                                       .arg(first.second)
                                       .arg(secondIndex)),
              1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[VXOBSManager] clearSourceFrame: async texture deactivated, handle: %1")
                                       .arg(source.sourceHandle())),
              1);
    EXPECT_TRUE(manager().getAvDeviceInfoByDeviceKey(secondKey));
    EXPECT_TRUE(bed.engine->waitForPicture(bars, std::chrono::seconds(20)).has_value());
}
