// The Sonix chip's settings of a plugged camera through the simulated chip,
// and the reopen of a Sonix camera's capture after its parameters changed.

#include "RegistryTestSupport.h"
#include "RegistryUsbBus.h"

#include "app/code/model/device/AvDeviceInfo.h"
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

    void TearDown() override { sonix_sim::reset(); }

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
        const char *warning;
    };
    const Case cases[] = {
        {99, "UvcExtConfigManage::getSonixCtrl failed to get device by index:99"},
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
