// The USB-audio microphone control on cameras of the device-control test
// bed: their microphones are sound cards of the fake mixer, found through
// the real USB device manager.

#include "app/code/model/device/DeviceControlHooks.h"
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

class UacManageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bed first, so that its fake mixer outlives the USB device
        // manager and the microphone controls it keeps.
        bed();
        // What reaches the store, as "<what> <key> <values>".
        UacMicStore store;
        store.setDeviceMicIsMuteConfig = [this](const QString &key, bool isMute) {
            stored.append(QStringLiteral("mute %1 %2").arg(key).arg(isMute));
        };
        store.setDeviceMicGainConfig = [this](const QString &key, float gain, float volume) {
            stored.append(QStringLiteral("gain %1 %2 %3").arg(key, num(gain), num(volume)));
        };
        store.setDeviceMicGainRangeConfig = [this](const QString &key, float min, float max) {
            stored.append(QStringLiteral("range %1 %2 %3").arg(key, num(min), num(max)));
        };
        uac().setMicStore(store);
    }
    void TearDown() override
    {
        uac().setMicStore({});
        deviceControlHooks() = {};
    }

    static DeviceControlBed &bed() { return DeviceControlBed::instance(); }
    static UacManage &uac() { return *UacManage::getInstance(); }
    static FakeAlsaMixer &mixer() { return bed().mixer(); }

    // Runs the event loop until `count` entries were stored.
    bool waitStored(qsizetype count) { return QTest::qWaitFor([&] { return stored.size() >= count; }, kWaitMs); }

    static QString mute(const Camera &camera, bool isMute)
    {
        return QStringLiteral("mute %1 %2").arg(camera.key).arg(isMute);
    }
    static QString gain(const Camera &camera, float gain, float volume)
    {
        return QStringLiteral("gain %1 %2 %3").arg(camera.key, num(gain), num(volume));
    }
    static QString range(const Camera &camera, float min, float max)
    {
        return QStringLiteral("range %1 %2 %3").arg(camera.key, num(min), num(max));
    }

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
    const Camera camera = bed().add(kCameraType, "CAM");
    mixer().setElement(camera.micCard, fineElement(274, 0));

    uac().initUac(camera.key, camera.index);
    EXPECT_EQ(stored, QStringList({mute(camera, true), gain(camera, -7.26f, 0), range(camera, -10, 0)}));
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::initUac, gainRange: minDb: -10 | maxDb: 0 | stepDb: 0.01"), 1);
    EXPECT_TRUE(uac().pendingDevices().isEmpty());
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

    // Both early entries are read; the late camera waits on.
    bed().addMicrophone(early);
    ASSERT_TRUE(waitStored(6));
    const QStringList once{mute(early, false), gain(early, -15, 0), range(early, -40, 10)};
    EXPECT_EQ(stored, once + once);
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::onMicAdded - mic device ready, try init pending devices"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::tryInitPendingDevices - init device: " + early.key), 2);
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::tryInitPendingDevices, gainRange: minDb: -40"), 2);
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::tryInitPendingDevices - still pending: 1 devices"), 1);
    ASSERT_EQ(uac().pendingDevices().size(), 1);
    EXPECT_EQ(uac().pendingDevices().front().deviceKey, late.key);

    stored.clear();
    bed().addMicrophone(late);
    ASSERT_TRUE(waitStored(3));
    EXPECT_EQ(stored, QStringList({mute(late, false), gain(late, -15, 0), range(late, -40, 10)}));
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
    const Camera camera = bed().add(kCameraType, "CAM");
    uac().initUac(camera.key, camera.index);

    // The default element: raw 0 to 100 over -40 to 10 dB.
    struct Case
    {
        float volume;
        long raw;
        const char *logged;
        float readBackDb;
    };
    const Case cases[] = {
        {80, 80, "0.8", 0},
        {1, 100, "1", 10},
        {0.5f, 50, "0.5", -15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.volume);
        stored.clear();
        uac().sendSetMicVolume(camera.key, camera.index, c.volume);
        EXPECT_EQ(mixer().element(camera.micCard).raw, c.raw);
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("to UacManage::sendSetMicVolume,volumeLevel: %1").arg(c.logged)),
                  1);
        EXPECT_EQ(stored, QStringList{gain(camera, c.readBackDb, 0)});
    }

    stored.clear();
    uac().sendSetMicDecibelsLevel(camera.key, camera.index, -10);
    EXPECT_EQ(mixer().element(camera.micCard).raw, 60);
    EXPECT_EQ(stored, QStringList{gain(camera, -10, 0)});

    stored.clear();
    uac().sendSetMicIsMute(camera.key, camera.index, true);
    EXPECT_EQ(mixer().element(camera.micCard).switchOn, 0);
    EXPECT_EQ(stored, QStringList{mute(camera, true)});
}

TEST_F(UacManageTest, FailedReadsStoreNothing)
{
    const Camera camera = bed().add(kCameraType, "CAM");
    mixer().setElement(camera.micCard, fineElement(500, 0));
    uac().initUac(camera.key, camera.index);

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
        {"mute write", false, true, [&] { uac().sendSetMicIsMute(camera.key, camera.index, false); },
         {mute(camera, true)}},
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
    const Camera camera = bed().add(kCameraType, "CAM");
    mixer().setElement(camera.micCard, fineElement(500));
    uac().initUac(camera.key, camera.index); // the control exists from here on
    stored.clear();

    mixer().externalSetVolume(camera.micCard, 274);
    ASSERT_TRUE(waitStored(2));
    // The level rounded to a tenth, the volume as the endpoint gives it.
    EXPECT_EQ(stored, QStringList({mute(camera, false), gain(camera, -7.3f, 0.274f)}));
    EXPECT_EQ(log.count(QtInfoMsg, "UacManage::micStaChanged - deviceKey: " + camera.key
                                       + " | muted: false | vol: 0.274 | db: -7.26 | roundedDb: -7.3"),
              1);

    stored.clear();
    mixer().externalSetSwitch(camera.micCard, 0);
    ASSERT_TRUE(waitStored(2));
    EXPECT_EQ(stored, QStringList({mute(camera, true), gain(camera, -7.3f, 0.274f)}));

    // A volume of 0 goes to the store as it is: the store derives it.
    stored.clear();
    mixer().externalSetVolume(camera.micCard, 0);
    ASSERT_TRUE(waitStored(2));
    EXPECT_EQ(stored, QStringList({mute(camera, true), gain(camera, -10, 0)}));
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
