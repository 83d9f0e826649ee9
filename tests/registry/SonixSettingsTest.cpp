// The Sonix chip's settings of a plugged camera through the simulated chip,
// and the reopen of a Sonix camera's capture after its parameters changed.

#include "RegistryTestSupport.h"
#include "RegistryUsbBus.h"

#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/UvcExtConfigManage.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "standins/sonix/SonixCameraSim.h"
#include "support/fake_hidapi/FakeHid.h"

using namespace registry_test;

namespace {

constexpr std::uint16_t kSonixCamera = 0x0105;
constexpr std::uint16_t kHidCamera = 0x00C0;
constexpr int kWaitMs = 20000;

class SonixChipTest : public RegistryTest
{
protected:
    void SetUp() override
    {
        // Made before the USB device manager, so that it outlives it.
        bus();
        RegistryTest::SetUp();
        tavro::test::FakeHidBus::instance().reset();
        sonix_sim::reset();
    }

    void TearDown() override
    {
        RegistryTest::TearDown();
        bus().unplugAll();
        sonix_sim::reset();
    }

    // A Sonix camera with its chip, and a camera of another kind; returns
    // their indexes once the USB device manager lists both.
    std::pair<uint, uint> plugCameras()
    {
        const int node = bus().plugCamera("1-1", kSonixCamera, "SNX");
        chip->devicePath = sonix_sim::devicePathFor(Bus::videoNode(node), kVendor, kSonixCamera);
        sonix_sim::attach(chip);
        bus().plugCamera("1-2", kHidCamera, "HID");
        UsbDeviceManager *usb = UsbDeviceManager::getInstance();
        EXPECT_TRUE(usb->initialize(SupportDeviceConfig::getSupportDeviceList()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return usb->getVxUsbDevices().size() == 2; }, kWaitMs));
        // The pass that listed the cameras lists the chips after them, and an
        // earlier test's lookup may have just listed them, which holds off
        // another listing for a while: the first lookup lists them itself.
        usb->resetSonixListingForTests();
        std::pair<uint, uint> indexes{0, 0};
        for (const VXUsbDevice &device : usb->getVxUsbDevices())
            (device.productId == kSonixCamera ? indexes.first : indexes.second) = device.index;
        return indexes;
    }

    std::shared_ptr<sonix_sim::Chip> chip = std::make_shared<sonix_sim::Chip>();
    UvcExtConfigManage *ext = UvcExtConfigManage::getInstance();
};

// Every change signal of the chip settings, in order.
QStringList *recordChanges(UvcExtConfigManage *ext, QObject *context)
{
    auto *changes = new QStringList;
    QObject::connect(context, &QObject::destroyed, [changes] { delete changes; });
    const auto add = [changes](const char *what) {
        return [changes, what](unsigned int index, bool value) {
            changes->append(QStringLiteral("%1 %2 %3").arg(what).arg(index).arg(value ? "true" : "false"));
        };
    };
    QObject::connect(ext, &UvcExtConfigManage::exposureLockChanged, context, add("exposure"));
    QObject::connect(ext, &UvcExtConfigManage::whiteBalanceLockChanged, context, add("whiteBalance"));
    QObject::connect(ext, &UvcExtConfigManage::focusLockChanged, context, add("focus"));
    QObject::connect(ext, &UvcExtConfigManage::powerLineFrequencyChanged, context, add("powerLine"));
    return changes;
}

TEST_F(SonixChipTest, LocksAndPowerLineFrequencyAreReadAndWrittenInTheChip)
{
    std::uint8_t &locks = chip->registers[vx::sonix::kLockCtrlRegister];
    std::uint8_t &powerLine = chip->registers[vx::sonix::kPowerLineReadRegister];
    locks = 0x05;
    const uint index = plugCameras().first;
    QObject context;
    const QStringList *changes = recordChanges(ext, &context);

    bool exposure = false;
    bool whiteBalance = false;
    bool focus = true;
    ASSERT_TRUE(ext->getAllLockStatus(index, exposure, whiteBalance, focus));
    EXPECT_TRUE(exposure);
    EXPECT_TRUE(whiteBalance);
    EXPECT_FALSE(focus);
    EXPECT_EQ(log.count(QtInfoMsg, "wholeLockVal=0x5, exposureLock:true"), 1);

    // A lock changes its own bit only.
    EXPECT_TRUE(ext->setFocusLock(index, true));
    EXPECT_EQ(locks, 0x07);
    EXPECT_TRUE(ext->setExposureLock(index, false));
    EXPECT_EQ(locks, 0x06);
    EXPECT_EQ(*changes, (QStringList{QStringLiteral("focus %1 true").arg(index),
                                     QStringLiteral("exposure %1 false").arg(index)}));

    // A bit that does not take fails the check; a failing transfer is a
    // write error. Neither is signalled or changes the register.
    chip->readOnlyBits[vx::sonix::kLockCtrlRegister] = vx::sonix::kWhiteBalanceLockBit;
    EXPECT_FALSE(ext->setWhiteBalanceLock(index, false));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("UvcExtConfigManage::setWhiteBalanceLock failed for device:%1, "
                                                     "lock:false, ret:-2 (verification failed)")
                                          .arg(index)),
              1);
    chip->failing.insert(sonix_sim::Op::AsicRegisterWrite);
    EXPECT_FALSE(ext->setFocusLock(index, false));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("UvcExtConfigManage::setFocusLock failed for device:%1, "
                                                     "lock:false, ret:-1 (write error)")
                                          .arg(index)),
              1);
    EXPECT_EQ(locks, 0x06);
    chip->failing.clear();

    // Only 2 means 60 Hz.
    for (const auto &[value, is60Hz] : {std::pair{0, false}, {1, false}, {2, true}}) {
        SCOPED_TRACE(value);
        powerLine = std::uint8_t(value);
        bool read = !is60Hz;
        ASSERT_TRUE(ext->getPowerLineFrequency(index, read));
        EXPECT_EQ(read, is60Hz);
    }
    // A write succeeds only when the chip then runs at the frequency asked.
    EXPECT_TRUE(ext->setPowerLineFrequency(index, true));
    EXPECT_FALSE(ext->setPowerLineFrequency(index, false));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("UvcExtConfigManage::setPowerLineFrequency failed for device:%1")
                                          .arg(index)),
              1);
    EXPECT_EQ(changes->size(), 3);
    EXPECT_EQ(changes->last(), QStringLiteral("powerLine %1 true").arg(index));

    chip->descriptors[vx::sonix::kPcbaSerialDescriptor] = "PCBA-0042";
    QString pcba;
    ASSERT_TRUE(ext->getPcbaCode(index, pcba));
    EXPECT_EQ(pcba, QStringLiteral("PCBA-0042"));
    chip->failing.insert(sonix_sim::Op::ReadFromSF);
    QString sn = QStringLiteral("kept");
    EXPECT_FALSE(ext->getDeviceSn(index, sn));
    EXPECT_EQ(sn, QStringLiteral("kept"));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("UvcExtConfigManage::getDeviceSn failed for device:%1").arg(index)),
              1);
}

TEST_F(SonixChipTest, ACameraWithoutAChipGivesFalseEverywhere)
{
    const uint other = plugCameras().second;
    QObject context;
    const QStringList *changes = recordChanges(ext, &context);
    struct Case
    {
        uint index;
        QString warning;
    };
    const Case cases[] = {
        {kUnlistedIndex,
         QStringLiteral("UvcExtConfigManage::getSonixCtrl failed to get device by index:%1").arg(kUnlistedIndex)},
        {other, "UvcExtConfigManage::getSonixCtrl failed to get SonixCameraCtrl for device:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        log.clear();
        bool a = false;
        bool b = false;
        bool d = false;
        QString text;
        EXPECT_FALSE(ext->hasSonixCtrl(c.index));
        EXPECT_FALSE(ext->getAllLockStatus(c.index, a, b, d));
        EXPECT_FALSE(ext->setExposureLock(c.index, true));
        EXPECT_FALSE(ext->setWhiteBalanceLock(c.index, true));
        EXPECT_FALSE(ext->setFocusLock(c.index, true));
        EXPECT_FALSE(ext->getPowerLineFrequency(c.index, a));
        EXPECT_FALSE(ext->setPowerLineFrequency(c.index, true));
        EXPECT_FALSE(ext->getDeviceSn(c.index, text));
        EXPECT_FALSE(ext->getPcbaCode(c.index, text));
        EXPECT_FALSE(ext->getDeviceVersion(c.index, text));
        EXPECT_EQ(log.count(QtWarningMsg, c.warning), 10);
        EXPECT_EQ(log.count(QtWarningMsg, "getSonixCtrl failed for device:"), 4);
    }
    EXPECT_TRUE(changes->isEmpty());
}

// The device-control facade's signals about the chip settings, in order.
QStringList *recordFacade(DeviceControlManage *facade, QObject *context)
{
    auto *seen = new QStringList;
    QObject::connect(context, &QObject::destroyed, [seen] { delete seen; });
    const auto add = [seen](const char *what) {
        return [seen, what](const QString &key, bool value) {
            seen->append(QStringLiteral("%1 %2 %3").arg(what, key, value ? "true" : "false"));
        };
    };
    QObject::connect(facade, &DeviceControlManage::sigUvcExtLockStatusLoaded, context,
                     [seen](const QString &key, bool exposure, bool whiteBalance, bool focus) {
                         seen->append(QStringLiteral("locksLoaded %1 %2 %3 %4")
                                          .arg(key)
                                          .arg(exposure)
                                          .arg(whiteBalance)
                                          .arg(focus));
                     });
    QObject::connect(facade, &DeviceControlManage::sigUvcExtPowerLineFreqLoaded, context, add("powerLineLoaded"));
    QObject::connect(facade, &DeviceControlManage::sigUvcExtExposureLockChanged, context, add("exposure"));
    QObject::connect(facade, &DeviceControlManage::sigUvcExtWhiteBalanceLockChanged, context, add("whiteBalance"));
    QObject::connect(facade, &DeviceControlManage::sigUvcExtFocusLockChanged, context, add("focus"));
    QObject::connect(facade, &DeviceControlManage::sigUvcExtPowerLineFreqChanged, context, add("powerLine"));
    return seen;
}

class SonixFacadeTest : public SonixChipTest
{
protected:
    // Plugs both cameras and registers them: the chip's camera under "SNX",
    // the other one, whose type has no extension locks, under "HID".
    void registerCameras()
    {
        const auto [sonix, other] = plugCameras();
        sonixIndex = sonix;
        otherIndex = other;
        VideoDeviceInfo chipCamera = record("SNX", DeviceType(kSonixCamera));
        chipCamera.setDeviceIndex(int(sonix));
        registry().addVideoDevice(chipCamera);
        VideoDeviceInfo hidCamera = record("HID", DeviceType(kHidCamera));
        hidCamera.setDeviceIndex(int(other));
        registry().addVideoDevice(hidCamera);
        // Only now: the bus has to outlive whatever the facade brings up.
        facade = DeviceControlManage::getInstance();
        log.clear();
    }

    DeviceControlManage *facade = nullptr;
    uint sonixIndex = 0;
    uint otherIndex = 0;
};

TEST_F(SonixFacadeTest, ConnectionReadsTheChipSettingsAndIdentity)
{
    chip->registers[vx::sonix::kLockCtrlRegister] = 0x05;
    chip->registers[vx::sonix::kPowerLineReadRegister] = 2;
    const std::string serial = "PKG000000042";
    chip->descriptors[vx::sonix::kPcbaSerialDescriptor] = "PCBA-0042";
    registerCameras();
    std::copy(serial.begin(), serial.end(), chip->flash.begin() + vx::sonix::kFlashSerialAddress);
    QString version;
    ASSERT_TRUE(ext->getDeviceVersion(sonixIndex, version));
    QObject context;
    const QStringList *seen = recordFacade(facade, &context);
    const QString deviceSerial = registry().getVideoDeviceByKey("SNX")->getDeviceSn();

    facade->initUvcExtLockConfig("SNX", sonixIndex);
    EXPECT_EQ(*seen, (QStringList{"locksLoaded SNX 1 1 0", "powerLineLoaded SNX true"}));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("DeviceControlManage::initUvcExtLockConfig for device: SNX , index: %1")
                                       .arg(sonixIndex)),
              1);
    const VideoDeviceInfo stored = *registry().getVideoDeviceByKey("SNX");
    EXPECT_EQ(stored.getPackageSn(), QString::fromStdString(serial));
    EXPECT_EQ(stored.getFirmwareConfig().value_or(FirmwareConfig()).getMajorVer(), version);
    // The board code is only logged: the device serial stays.
    EXPECT_EQ(log.count(QtInfoMsg, "DeviceControlManage::initUvcExtLockConfig got pcba: PCBA-0042"), 1);
    EXPECT_EQ(stored.getDeviceSn(), deviceSerial);

    // A failing serial read skips that step only.
    std::fill_n(chip->flash.begin() + vx::sonix::kFlashSerialAddress, serial.size(), 'X');
    chip->failing.insert(sonix_sim::Op::ReadFromSF);
    facade->initUvcExtLockConfig("SNX", sonixIndex);
    EXPECT_EQ(seen->size(), 4);
    EXPECT_EQ(registry().getVideoDeviceByKey("SNX")->getPackageSn(), QString::fromStdString(serial));
    EXPECT_EQ(log.count(QtInfoMsg, "DeviceControlManage::initUvcExtLockConfig got packageSn:"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "DeviceControlManage::initUvcExtLockConfig got pcba:"), 2);
    EXPECT_EQ(log.count(QtInfoMsg, "DeviceControlManage::initUvcExtLockConfig got version:"), 2);

    // No chip at the index: the warning and nothing else; a type without
    // the locks: not a word.
    log.clear();
    facade->initUvcExtLockConfig("SNX", kUnlistedIndex);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("DeviceControlManage::initUvcExtLockConfig SonixCameraCtrl 不可用，"
                                                     "跳过 UVC 扩展配置读取, device: SNX , index: %1")
                                          .arg(kUnlistedIndex)),
              1);
    EXPECT_EQ(log.count(QtInfoMsg, "DeviceControlManage::initUvcExtLockConfig got"), 0);
    facade->initUvcExtLockConfig("HID", otherIndex);
    EXPECT_EQ(log.count(QtInfoMsg, "DeviceControlManage::"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "DeviceControlManage::"), 1);
    EXPECT_EQ(seen->size(), 4);
}

TEST_F(SonixFacadeTest, WritesAndOutsideChangesAreSignalledByKey)
{
    std::uint8_t &locks = chip->registers[vx::sonix::kLockCtrlRegister];
    locks = 0x01;
    // The frequency a write checks against.
    chip->registers[vx::sonix::kPowerLineReadRegister] = 2;
    registerCameras();
    QObject context;
    const QStringList *seen = recordFacade(facade, &context);

    // Through the relay with the key registered for the index (the
    // camera's arrival record), then with the caller's.
    const QString registered = registry().getVideoDeviceByIndex(int(sonixIndex))->getDeviceKey();
    ASSERT_NE(registered, "SNX");
    facade->sendSetFocusLock("SNX", true);
    facade->sendSetPowerLineFrequency("SNX", true);
    EXPECT_EQ(*seen, (QStringList{"focus " + registered + " true", "focus SNX true", "powerLine " + registered + " true",
                                  "powerLine SNX true"}));
    EXPECT_EQ(locks, 0x03);

    // A write error and a bit that does not take are not signalled.
    chip->readOnlyBits[vx::sonix::kLockCtrlRegister] = vx::sonix::kWhiteBalanceLockBit;
    facade->sendSetWhiteBalanceLock("SNX", true);
    chip->failing.insert(sonix_sim::Op::AsicRegisterWrite);
    facade->sendSetExposureLock("SNX", false);
    chip->failing.clear();
    EXPECT_EQ(seen->size(), 4);

    // A type without the locks: each write names itself.
    const std::pair<std::function<void()>, const char *> refused[] = {
        {[&] { facade->sendSetExposureLock("HID", true); }, "sendSetExposureLock"},
        {[&] { facade->sendSetWhiteBalanceLock("HID", true); }, "sendSetWhiteBalanceLock"},
        {[&] { facade->sendSetFocusLock("HID", true); }, "sendSetFocusLock"},
        {[&] { facade->sendSetPowerLineFrequency("HID", true); }, "sendSetPowerLineFrequency"},
    };
    for (const auto &[call, name] : refused) {
        SCOPED_TRACE(name);
        call();
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("DeviceControlManage::%1 device does not support "
                                                         "UVC_EXT_LOCK: HID")
                                              .arg(QLatin1String(name))),
                  1);
    }
    facade->sendSetFocusLock("GONE", true);
    EXPECT_EQ(seen->size(), 4);

    // A lock written by someone else reaches the listeners once; an index
    // no record has, not at all.
    ASSERT_TRUE(ext->setExposureLock(sonixIndex, false));
    emit ext->focusLockChanged(kUnlistedIndex, true);
    EXPECT_EQ(seen->mid(4), QStringList{"exposure " + registered + " false"});

    // Reads: the chip's values, or false with the outputs left alone.
    bool exposure = true;
    bool whiteBalance = true;
    bool focus = false;
    ASSERT_TRUE(facade->sendGetUvcExtLockStatus("SNX", exposure, whiteBalance, focus));
    EXPECT_FALSE(exposure);
    EXPECT_FALSE(whiteBalance);
    EXPECT_TRUE(focus);
    bool is60Hz = false;
    EXPECT_TRUE(facade->sendGetPowerLineFrequency("SNX", is60Hz));
    EXPECT_TRUE(is60Hz);
    for (const char *key : {"GONE", "HID"}) {
        SCOPED_TRACE(key);
        bool untouched = true;
        EXPECT_FALSE(facade->sendGetPowerLineFrequency(key, untouched));
        EXPECT_FALSE(facade->sendGetUvcExtLockStatus(key, untouched, untouched, untouched));
        EXPECT_TRUE(untouched);
    }
}

TEST_F(RegistryTest, SonixCommitsReopenTheCaptureOncePerBurst)
{
    // The AV side: its records by device key, and the reopens it was asked for.
    QMap<QString, std::shared_ptr<AvDeviceInfo>> avRecords;
    QList<uint> reopened;
    deviceRegistryHooks().getAvDeviceInfoByDeviceKey = [&](const QString &key) { return avRecords.value(key); };
    deviceRegistryHooks().forceReopenVideoCapturer = [&](unsigned index) { reopened.append(index); };
    const auto camera = [&](const QString &name, int type, uint cameraIndex) {
        const QString key = QStringLiteral("%1_12943_%2").arg(type).arg(name);
        registry().addVideoDevice(record(key, DeviceType(type)));
        if (cameraIndex != 0) {
            auto av = std::make_shared<AvDeviceInfo>();
            av->setCameraIndex(cameraIndex);
            avRecords.insert(key, av);
        }
        return key;
    };
    const QString a = camera("A", kSonixCamera, 1);
    const QString b = camera("B", kSonixCamera, 2);
    const QString c = camera("C", kSonixCamera, 3);
    const QString other = camera("E", kHidCamera, 5);
    const QString noAv = camera("F", kSonixCamera, 0);
    UvcFilterManage *filters = UvcFilterManage::getInstance();

    // Issued within one turn of the event loop, so no timer runs out between
    // them: a burst on A, a reset then a change on B, one change on C.
    filters->commitSonixParam(a, FilterParamKey::Brightness);
    filters->commitSonixParam(a, FilterParamKey::Contrast);
    filters->commitSonixParam(a, FilterParamKey::EV);
    filters->commitSonixReset(b);
    filters->commitSonixParam(b, FilterParamKey::Focus);
    filters->commitSonixParam(c, FilterParamKey::Hue);
    filters->commitSonixParam(other, FilterParamKey::Hue);
    filters->commitSonixParam(QStringLiteral("261_12943_UNKNOWN"), FilterParamKey::Hue);
    filters->commitSonixParam(noAv, FilterParamKey::Hue);
    EXPECT_EQ(log.count(QtInfoMsg, "commitSonixParam: (re)start reopen debounce for Sonix device"), 6);
    EXPECT_EQ(log.count(QtInfoMsg, "commitSonixReset: start reopen debounce after factory reset, deviceKey:" + b), 1);

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reopened.size() >= 3 && log.count(QtWarningMsg, "scheduleSonixReopen: getAvDeviceInfo") >= 1; },
        kWaitMs));
    // Longer than both delays: nothing else runs out.
    QTest::qWait(1500);
    std::sort(reopened.begin(), reopened.end());
    EXPECT_EQ(reopened, (QList<uint>{1, 2, 3}));
    EXPECT_EQ(log.count(QtWarningMsg, "scheduleSonixReopen: getAvDeviceInfo failed, deviceKey:" + noAv), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "force reopen for Sonix device persistence, deviceKey:" + a + " camIndex:1"), 1);

    // The camera without an AV record keeps its timer for the next commit.
    auto av = std::make_shared<AvDeviceInfo>();
    av->setCameraIndex(6);
    avRecords.insert(noAv, av);
    filters->commitSonixParam(noAv, FilterParamKey::Hue);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reopened.size() == 4; }, kWaitMs));
    EXPECT_EQ(reopened.last(), 6u);
}

} // namespace
