// The USB-audio microphone control on cameras of the device-control test
// bed: their microphones are sound cards of the fake mixer, found through
// the real USB device manager.

#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/model/device/UacManage.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/DeviceControlBed.h"
#include "support/LogCapture.h"

#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tavro::test::DeviceControlBed;
using tavro::test::FakeAlsaMixer;
using Camera = DeviceControlBed::Camera;

constexpr int kWaitMs = 10000;
constexpr std::uint16_t kCameraType = 0xFC;

QString num(float value)
{
    return QString::number(value);
}

// A microphone record as "<key> mute <m> gain <dB> vol <v> range <min>..<max>".
QString micText(const QString &key, const DeviceMicInfo &mic)
{
    return QStringLiteral("%1 mute %2 gain %3 vol %4 range %5..%6")
        .arg(key)
        .arg(mic.getIsMute())
        .arg(num(mic.getDeviceMicGain()), num(mic.getDeviceVolume()), num(mic.getDeviceMicGainMin()),
             num(mic.getDeviceMicGainMax()));
}

class UacManageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bed first, so that its fake mixer outlives the USB device
        // manager and the microphone controls it keeps.
        bed();
        // Every store into a microphone record, as the record then stands.
        connection = QObject::connect(VideoDeviceManage::getInstance(), &VideoDeviceManage::sigDeviceMicInfoChanged,
                                      [this](const QString &key, const std::optional<DeviceMicInfo> &mic) {
                                          stored.append(micText(key, mic.value_or(DeviceMicInfo())));
                                      });
    }
    void TearDown() override
    {
        QObject::disconnect(connection);
        // The cameras go, so that their microphones report nothing into the
        // next test.
        bed().unplugAll();
        uac().resetForTests();
        deviceControlHooks() = {};
    }

    static DeviceControlBed &bed() { return DeviceControlBed::instance(); }
    static UacManage &uac() { return *UacManage::getInstance(); }
    static FakeAlsaMixer &mixer() { return bed().mixer(); }

    // Runs the event loop until `count` entries were stored.
    bool waitStored(qsizetype count) { return QTest::qWaitFor([&] { return stored.size() >= count; }, kWaitMs); }

    // The record after a store; a fresh record has the range -3 to 3 dB.
    static QString mic(const Camera &camera, bool isMute, float gain, float volume, float min = -3, float max = 3)
    {
        DeviceMicInfo info;
        info.setIsMute(isMute);
        info.setDeviceMicGain(gain);
        info.setDeviceVolume(volume);
        info.setDeviceMicGainMin(min);
        info.setDeviceMicGainMax(max);
        return micText(camera.key, info);
    }

    QMetaObject::Connection connection;
    QStringList stored;
    tavro::test::LogCapture log;
};

// A raw range of 0 to 1000 over -10 to 0 dB: one raw step is 0.01 dB.
FakeAlsaMixer::Element fineElement(long raw, int switchOn = 1)
{
    FakeAlsaMixer::Element element;
    element.rawMax = 1000;
    element.raw = raw;
    element.dbMin = -1000;
    element.dbMax = 0;
    element.switchOn = switchOn;
    return element;
}

TEST_F(UacManageTest, MicIndexHookDefaultsToTheCamerasOwnMicrophone)
{
    const auto cameras = bed().add({{kCameraType, "WITH"}, {kCameraType, "WITHOUT", true, false}});
    const auto &micIndexOf = deviceControlHooks().micIndexByDeviceIndex;
    ASSERT_TRUE(micIndexOf);

    VXMicDevice mic;
    ASSERT_EQ(UsbDeviceManager::getInstance()->getMicDeviceByIndex(micIndexOf(cameras[0].index), mic), 0);
    EXPECT_EQ(mic.serialNumber, "WITH");
    EXPECT_EQ(micIndexOf(cameras[1].index), 0u);
    EXPECT_EQ(micIndexOf(9999), 0u);

    // The control follows the hook: one that finds no microphone leaves
    // the camera pending.
    deviceControlHooks().micIndexByDeviceIndex = [](quint32) { return 0u; };
    uac().initUac(cameras[0].key, cameras[0].index);
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_EQ(uac().pendingDevices().size(), 1);
}

TEST_F(UacManageTest, InitReadsMuteLevelAndRange)
{
    const Camera camera = bed().add(kCameraType, "INIT");
    mixer().setElement(camera.micCard, fineElement(274, 0));

    uac().initUac(camera.key, camera.index);
    // The level is stored before the device's range, so its volume comes
    // from the range the record had.
    EXPECT_EQ(stored, QStringList({mic(camera, true, 0, 0), mic(camera, true, -7.3f, 0),
                                   mic(camera, true, -7.3f, 0, -10, 0)}));
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::initUac, gainRange: minDb: -10 | maxDb: 0 | stepDb: 0.01"), 1);
    EXPECT_TRUE(uac().pendingDevices().isEmpty());

    // From then on the volume is derived from the device's range.
    stored.clear();
    uac().sendGetMicDecibelsLevel(camera.key, camera.index);
    EXPECT_EQ(stored, QStringList{mic(camera, true, -7.3f, 0.27f, -10, 0)});
}

TEST_F(UacManageTest, PendingCamerasStartWhenTheirMicrophonesArrive)
{
    const auto cameras = bed().add({{kCameraType, "EARLY", true, false}, {kCameraType, "LATE", true, false}});
    const Camera &early = cameras[0];
    const Camera &late = cameras[1];

    uac().initUac(early.key, early.index);
    uac().initUac(early.key, early.index);
    uac().initUac(late.key, late.index);
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::initUac - micCtrl not ready, add to pending list: " + early.key), 2);
    EXPECT_TRUE(stored.isEmpty());
    ASSERT_EQ(uac().pendingDevices().size(), 3);

    // Both early entries are read; the late camera waits on. The default
    // element: -15 dB within -40 to 10 dB.
    const auto firstRead = [](const Camera &camera) {
        return QStringList({mic(camera, false, 0, 0), mic(camera, false, -15, 0), mic(camera, false, -15, 0, -40, 10)});
    };
    bed().addMicrophone(early);
    ASSERT_TRUE(waitStored(6));
    EXPECT_EQ(stored, firstRead(early) + QStringList({mic(early, false, -15, 0, -40, 10),
                                                      mic(early, false, -15, 0.5f, -40, 10),
                                                      mic(early, false, -15, 0.5f, -40, 10)}));
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::onMicAdded - mic device ready, try init pending devices"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::tryInitPendingDevices - init device: " + early.key), 2);
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::tryInitPendingDevices, gainRange: minDb: -40"), 2);
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::tryInitPendingDevices - still pending: 1 devices"), 1);
    ASSERT_EQ(uac().pendingDevices().size(), 1);
    EXPECT_EQ(uac().pendingDevices().front().deviceKey, late.key);

    stored.clear();
    bed().addMicrophone(late);
    ASSERT_TRUE(waitStored(3));
    EXPECT_EQ(stored, firstRead(late));
    EXPECT_TRUE(uac().pendingDevices().isEmpty());

    // With nothing pending a new microphone changes nothing.
    log.clear();
    stored.clear();
    uac().onMicAdded(DeviceControlBed::kVendor, kCameraType, "OTHER", 77, 0);
    EXPECT_TRUE(log.entries().isEmpty());
    EXPECT_TRUE(stored.isEmpty());
}

TEST_F(UacManageTest, WritesReachTheMixerAndReadTheLevelBack)
{
    const Camera camera = bed().add(kCameraType, "WRITE");
    uac().initUac(camera.key, camera.index);

    // The default element: raw 0 to 100 over -40 to 10 dB.
    struct Case
    {
        float volume;
        long raw;
        const char *logged;
        float readBackDb;
        float derivedVolume;
    };
    const Case cases[] = {
        {80, 80, "0.8", 0, 0.8f},
        {1, 100, "1", 10, 1},
        {0.5f, 50, "0.5", -15, 0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.volume);
        stored.clear();
        uac().sendSetMicVolume(camera.key, camera.index, c.volume);
        EXPECT_EQ(mixer().element(camera.micCard).raw, c.raw);
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("to UacManage::sendSetMicVolume,volumeLevel: %1").arg(c.logged)),
                  1);
        EXPECT_EQ(stored, QStringList{mic(camera, false, c.readBackDb, c.derivedVolume, -40, 10)});
    }

    stored.clear();
    uac().sendSetMicDecibelsLevel(camera.key, camera.index, -10);
    EXPECT_EQ(mixer().element(camera.micCard).raw, 60);
    EXPECT_EQ(stored, QStringList{mic(camera, false, -10, 0.6f, -40, 10)});

    stored.clear();
    uac().sendSetMicIsMute(camera.key, camera.index, true);
    EXPECT_EQ(mixer().element(camera.micCard).switchOn, 0);
    EXPECT_EQ(stored, QStringList{mic(camera, true, -10, 0.6f, -40, 10)});
}

TEST_F(UacManageTest, TheFacadeRoutesAUsbCamerasMicrophoneHere)
{
    const Camera camera = bed().add(kCameraType, "FACADE");
    uac().initUac(camera.key, camera.index);
    DeviceControlManage *facade = DeviceControlManage::getInstance();

    stored.clear();
    facade->sendSetMicIsMute(camera.key, true);
    EXPECT_EQ(mixer().element(camera.micCard).switchOn, 0);
    facade->sendSetMicVolume(camera.key, 80);
    EXPECT_EQ(mixer().element(camera.micCard).raw, 80);
    facade->sendSetMicDecibelsLevel(camera.key, -10);
    EXPECT_EQ(mixer().element(camera.micCard).raw, 60);
    EXPECT_EQ(stored, QStringList({mic(camera, true, -15, 0, -40, 10), mic(camera, true, 0, 0.8f, -40, 10),
                                   mic(camera, true, -10, 0.6f, -40, 10)}));
}

TEST_F(UacManageTest, FailedReadsStoreNothing)
{
    const Camera camera = bed().add(kCameraType, "FAIL");
    mixer().setElement(camera.micCard, fineElement(500, 0));
    uac().initUac(camera.key, camera.index);
    ASSERT_FALSE(stored.isEmpty());
    const QString settled = stored.last();

    struct Case
    {
        const char *name;
        bool readsFail;
        bool writesFail;
        std::function<void()> call;
        QStringList expected;
    };
    const Case cases[] = {
        {"mute read", true, false, [&] { uac().sendGetMicIsMute(camera.key, camera.index); }, {}},
        {"level read", true, false, [&] { uac().sendGetMicDecibelsLevel(camera.key, camera.index); }, {}},
        {"level read-back", true, false, [&] { uac().sendSetMicDecibelsLevel(camera.key, camera.index, -3); }, {}},
        // The write did not take: the microphone is still muted.
        {"mute write", false, true, [&] { uac().sendSetMicIsMute(camera.key, camera.index, false); }, {settled}},
        {"mute write and read", true, true, [&] { uac().sendSetMicIsMute(camera.key, camera.index, false); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stored.clear();
        mixer().setReadsFail(camera.micCard, c.readsFail);
        mixer().setWritesFail(camera.micCard, c.writesFail);
        c.call();
        EXPECT_EQ(stored, c.expected);
        mixer().setReadsFail(camera.micCard, false);
        mixer().setWritesFail(camera.micCard, false);
    }
    EXPECT_EQ(mixer().element(camera.micCard).switchOn, 0);
}

TEST_F(UacManageTest, OutsideChangesReachTheStore)
{
    const Camera camera = bed().add(kCameraType, "OUTSIDE");
    mixer().setElement(camera.micCard, fineElement(500));
    uac().initUac(camera.key, camera.index); // the control exists from here on
    stored.clear();

    // Mute, then level: the level rounded to a tenth, the volume as the
    // endpoint gives it.
    mixer().externalSetVolume(camera.micCard, 274);
    ASSERT_TRUE(waitStored(2));
    EXPECT_EQ(stored.last(), mic(camera, false, -7.3f, 0.274f, -10, 0));
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::micStaChanged - deviceKey: " + camera.key
                                       + " | muted: false | vol: 0.274 | db: -7.26 | roundedDb: -7.3"),
              1);

    stored.clear();
    mixer().externalSetSwitch(camera.micCard, 0);
    ASSERT_TRUE(waitStored(2));
    EXPECT_EQ(stored, QStringList({mic(camera, true, -7.3f, 0.274f, -10, 0), mic(camera, true, -7.3f, 0.274f, -10, 0)}));

    // A volume of exactly 0 is derived from the level and the range.
    stored.clear();
    const quint32 micIndex = deviceControlHooks().micIndexByDeviceIndex(camera.index);
    emit UsbDeviceManager::getInstance()->micStaChanged(micIndex, true, 0.0f, -5.0f);
    EXPECT_EQ(stored.last(), mic(camera, true, -5, 0.5f, -10, 0));
}

TEST_F(UacManageTest, StateReportsWithoutACameraAreIgnored)
{
    const Camera unlisted = bed().add(kCameraType, "UNLISTED", false);
    uac().initUac(unlisted.key, unlisted.index); // makes the control, which reports
    stored.clear();

    mixer().externalSetVolume(unlisted.micCard, 20);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.count(QtWarningMsg, "UacManage::initialize - Device not found for key: " + unlisted.key) == 1; },
        kWaitMs));

    emit UsbDeviceManager::getInstance()->micStaChanged(9999, true, 0.5f, -3.0f);
    EXPECT_EQ(log.count(QtWarningMsg, "UacManage::initialize - Failed to get mic device by index: 9999"), 1);
    EXPECT_TRUE(stored.isEmpty());
}

} // namespace
