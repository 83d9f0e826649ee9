// Keys and types of devices plugged into the real USB device manager,
// through the fake sysfs tree, video nodes and HID interfaces.

#include "RegistryTestSupport.h"

#include "app/code/model/device/usbDevice/UsbHelperManage.h"
#include "frameworks/qt/device/usb_device/Fic760xUpgDeviceEnum.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/FakeAlsaMixer.h"
#include "support/FakeV4l2Device.h"
#include "support/PluggedUsbDevices.h"
#include "support/SysfsTree.h"
#include "support/fake_hidapi/FakeHid.h"

using namespace registry_test;
using tavro::test::FakeAlsaMixer;
using tavro::test::FakeHidBus;
using tavro::test::FakeHidInterface;
using tavro::test::FakeV4l2Device;
using tavro::test::SysfsTree;

namespace {

// The maker's vendor id; the two product ids below are also the device types the helper is
// expected to report.
constexpr std::uint16_t kVendor = 0x328F;
constexpr std::uint16_t kHidCamera = 0x00C0;   // with a HID interface
constexpr std::uint16_t kPlainCamera = 0x0105; // without
// The upgrade-mode chip enumerates under this vendor and product id.
constexpr std::uint16_t kFicVendor = 0x1D6B;
constexpr std::uint16_t kFicUpgrade = 0x7609;

// The fakes outlive the USB device manager, which goes at exit.
struct Bus
{
    SysfsTree tree;
    FakeV4l2Device v4l2;
    FakeAlsaMixer mixer;
    // Gives each plugged camera its own index for its video node, microphone id and mixer card.
    int next = 0;

    void plugCamera(const std::string &port, std::uint16_t pid, const std::string &serial)
    {
        const int n = next++;
        const std::string id = "Cam" + std::to_string(n);
        tavro::test::plugMakerCamera(tree, v4l2, port, n, pid, serial);
        tree.addCameraMicrophone(port, n, id);
        mixer.addCard(n, id, "Cam " + serial + " Mic");
    }
};

Bus &bus()
{
    // Built on first use and destroyed only at exit, after the tests have finished.
    static Bus instance;
    return instance;
}

TEST_F(RegistryTest, PluggedDevicesAreTypedByTheirHidControlOrRealProductId)
{
    // The fake HID bus is shared across the process, so interfaces left by earlier tests are
    // cleared first.
    FakeHidBus::instance().reset();
    bus().plugCamera("1-1", kHidCamera, "AAA");
    bus().plugCamera("1-2", kPlainCamera, "BBB");
    // A camera chip in upgrade mode that reports 0x1760 as its real product
    // id and has no serial number.
    bus().tree.addCamera("1-6", kFicVendor, kFicUpgrade, "", "Upgrade", {"video9"});
    // The first service lists one capture device at an interface path naming vendor 1D6B and
    // product 7609; the second reports 0x1760 for any device, which is how the real product id
    // reaches the manager.
    setFic760xUpgradeServices(
        [] {
            QMap<QString, Fic760xCaptureDevice> devices;
            devices.insert(QStringLiteral("\\\\?\\USB#VID_1D6B&PID_7609&MI_00#6&1&0&0000"),
                           {nullptr, nullptr, 1, adoptFic760xHandles(nullptr, nullptr)});
            return devices;
        },
        [](const Fic760xCaptureDevice &) { return 0x1760; });

    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    ASSERT_TRUE(usb->initialize(SupportDeviceConfig::getSupportDeviceList()));
    // Enumeration runs asynchronously; wait up to 20 s for all three devices.
    ASSERT_TRUE(QTest::qWaitFor([&] { return usb->getVxUsbDevices().size() == 3; }, 20000))
        << usb->getVxUsbDevices().size();

    const QString hidKey = VideoDeviceManage::generateDeviceKey(kVendor, kHidCamera, "AAA", 0);
    const QString plainKey = VideoDeviceManage::generateDeviceKey(kVendor, kPlainCamera, "BBB", 0);
    const QString ficKey = VideoDeviceManage::generateDeviceKey(kFicVendor, kFicUpgrade, "", 0x1760);
    // The expected key gives the product id 0x7609, the vendor id 0x1D6B and the real product id
    // 0x1760 in decimal, joined by underscores.
    EXPECT_EQ(ficKey, "30217_7531_5984");

    struct Case
    {
        QString key;
        int type;
    };
    // Both cameras keep their product ids as types, the upgrade device is typed 0xEF through its
    // real product id, and a key with the HID camera's ids in decimal but not plugged in gives
    // 0xFFFF and logs each failed lookup once.
    const Case cases[] = {
        {hidKey, kHidCamera},
        {plainKey, kPlainCamera},
        {ficKey, 0xEF},
        {"192_12943_gone", 0xFFFF},
    };
    UsbHelperManage *helper = UsbHelperManage::getInstance();
    for (const Case &c : cases)
        EXPECT_EQ(int(helper->generateDeviceType(c.key)), c.type) << c.key.toStdString();
    EXPECT_EQ(log.count(QtInfoMsg, "not getUsbDeviceByDeviceKey"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "not find device:192_12943_gone"), 1);

    // Only 0x1760 folds to 0xEF; every other id here, including 0xEF and 0xFFFF, passes through
    // unchanged.
    const std::pair<int, int> folds[] = {{0x1760, 0xEF}, {0xEF, 0xEF}, {0x1234, 0x1234}, {0xFFFF, 0xFFFF}};
    for (const auto &[pid, type] : folds)
        EXPECT_EQ(int(helper->generateDeviceTypeByPid(pid)), type) << pid;

    // A plugged-in device's record takes its type, names and picture; a
    // record of a key not plugged in stays as it was.
    VideoDeviceInfo hid = record(hidKey, DeviceType(0xFFFF));
    VideoDeviceManage::setProductInfoFromUsbDevice(hid);
    EXPECT_EQ(int(hid.getDeviceType()), kHidCamera);
    EXPECT_EQ(hid.getProductId(), kHidCamera);
    EXPECT_EQ(hid.getProductName(), "Cam AAA");
    EXPECT_EQ(hid.getDeviceName(), "ORBI");
    EXPECT_EQ(hid.getDeviceImgUrl(), "qrc:res2/data/image/picture/device/Orbi.png");
    // A key not plugged in keeps the type and product name that record gave it.
    VideoDeviceInfo gone = record("192_12943_gone", DeviceType(0x00E6));
    VideoDeviceManage::setProductInfoFromUsbDevice(gone);
    EXPECT_EQ(int(gone.getDeviceType()), 0x00E6);
    EXPECT_EQ(gone.getProductName(), "product of 192_12943_gone");

    // Clears the injected services so later tests see none.
    setFic760xUpgradeServices({}, {});
}

} // namespace
