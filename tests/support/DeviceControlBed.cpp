/*
 * Builds a shared test bed in which simulated cameras are plugged into the program's real USB
 * device manager and device registry. add creates each camera's sysfs entry, V4L2 node, optional
 * microphone card and HID device from a shared node number, starts the USB manager on the first
 * call (or asks it to refresh later), waits until it lists them, then writes registry records and
 * picks the controlled device once. flush writes a marker report and waits until it reaches the
 * fake device, and commands, clear and takeCommands all go through it so they see every queued
 * write. nextNode_, started_, controlledSet_, unlisted_ and plugged_ carry state across tests in
 * one process.
 */
#include "DeviceControlBed.h"

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"
#include "support/FakeAlsaMixer.h"
#include "support/FakeV4l2Device.h"
#include "support/NetDeviceFixture.h"
#include "support/PluggedUsbDevices.h"
#include "support/SysfsTree.h"
#include "support/UsbUnplugWait.h"

#include <QTest>

#include <gtest/gtest.h>

#include <linux/usb/video.h>

#include <algorithm>
#include <optional>

namespace tavro::test {

namespace {

// Generous wait for each condition; a condition that comes true ends the wait at once.
constexpr int kWaitMs = 20000;
constexpr std::uint8_t kCameraTerminal = 1;
// A report no protocol takes apart: its arrival shows that everything queued
// before it was written.
constexpr std::uint8_t kMarkerId = 0x5A;

// Lowercase two-digit hex joined by spaces, e.g. {0x09, 0x0A} gives "09 0a".
QString hexBytes(const HidBytes &bytes)
{
    QStringList parts;
    for (std::uint8_t byte : bytes)
        parts.append(QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')));
    return parts.join(QLatin1Char(' '));
}

std::string videoNode(int n)
{
    return "/dev/video" + std::to_string(n);
}

std::string usbPort(int n)
{
    // Camera 0 sits on port "1-1", camera 1 on "1-2".
    return "1-" + std::to_string(n + 1);
}

std::string micCardId(int n)
{
    return "Cam" + std::to_string(n);
}

} // namespace

// The program's device singletons keep the nodes and mixers they open
// through these seams until their own destructors run at exit. A singleton
// made before the bed is destroyed after it, so the devices behind the seams
// live to the end of the process, whichever a test touches first.
template<typename Device>
Device &lastingDevice()
{
    // Allocated once and never deleted, so no exit-time destructor ever tears it down.
    static Device *const device = new Device;
    return *device;
}

struct DeviceControlBed::Fakes
{
    // The sysfs tree belongs to the bed; the V4L2 device and mixer are the process-wide ones.
    SysfsTree tree;
    FakeV4l2Device &v4l2 = lastingDevice<FakeV4l2Device>();
    FakeAlsaMixer &mixer = lastingDevice<FakeAlsaMixer>();
};

DeviceControlBed &DeviceControlBed::instance()
{
    static DeviceControlBed bed;
    return bed;
}

DeviceControlBed::DeviceControlBed()
    : fakes_(std::make_unique<Fakes>())
{
    // Starts from an empty HID bus and loads the supported-device table before any camera is
    // plugged.
    FakeHidBus::instance().reset();
    SupportDeviceConfig::initSupportDeviceConfig();
}

QString DeviceControlBed::text(const FakeHidCommand &command)
{
    return hexBytes(command.head) + QStringLiteral(" | ") + hexBytes(command.payload);
}

DeviceControlBed::Camera DeviceControlBed::add(std::uint16_t productId, const std::string &serial, bool registered)
{
    // One plug with the defaults of Plug: microphone in, roll unreachable.
    return add({{productId, serial, registered}}).front();
}

std::vector<DeviceControlBed::Camera> DeviceControlBed::add(const std::vector<Plug> &plugs)
{
    std::vector<Camera> cameras;
    for (const Plug &plug : plugs) {
        // One number per camera names its video node, hidraw path, USB port and sound card;
        // receivers draw from the same counter.
        const int n = nextNode_++;
        const std::string port = usbPort(n);
        fakes_->tree.addCamera(port, kVendor, plug.productId, plug.serial, "Cam " + plug.serial,
                               {"video" + std::to_string(n)}, kCameraTerminal);
        fakes_->v4l2.addTypicalCamera(videoNode(n));
        if (plug.roll)
            reachRoll(videoNode(n), 0);
        if (plug.microphone)
            plugMicrophone(n, plug.serial);

        const UsbSupportDevice *row = SupportDeviceConfig::findSupportDevice(DeviceType(plug.productId));
        FakeHidInterface hid;
        hid.path = "/dev/hidraw" + std::to_string(n);
        hid.vendorId = kVendor;
        hid.productId = plug.productId;
        hid.serialNumber = std::wstring(plug.serial.begin(), plug.serial.end());
        // Products missing from the supported-device table get usage page 0x83.
        hid.usagePage = row ? row->usagePage : 0x83;
        if (!plug.registered)
            unlisted_.insert(VideoDeviceManage::generateDeviceKey(kVendor, plug.productId,
                                                                  QString::fromStdString(plug.serial), 0));
        Camera camera;
        camera.productId = plug.productId;
        camera.serial = plug.serial;
        camera.videoNode = videoNode(n);
        camera.number = n;
        camera.micCard = micCardId(n);
        camera.hid = FakeHidBus::instance().addDevice(hid);
        // Protocol 1 only when the table says so; every other product, known or not, speaks
        // protocol 2.
        camera.hid->setProtocol(row && row->hidProtocolVersion == 1 ? 1 : 2);
        cameras.push_back(camera);
    }

    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    if (!started_) {
        started_ = true;
        // The registry's start asks for a scan: keep it on loopback.
        NetDeviceManager::getInstance()->setDiscoveryConfig(loopbackDiscovery(freeUdpPort()));
        HidConfigManage::installRegistryHooks();
        // Unlisted keys get no USB device from the hook, so the registry cannot register them on
        // arrival.
        deviceRegistryHooks().usbDeviceByDeviceKey = [this](const QString &key) -> std::shared_ptr<VXUsbDevice> {
            if (unlisted_.contains(key))
                return nullptr;
            return HidConfigManage::getInstance()->getUsbDeviceByDeviceKey(key);
        };
        // Creates the HID configuration manager before the USB manager starts.
        HidConfigManage::getInstance();
        EXPECT_TRUE(usb->initialize(SupportDeviceConfig::getSupportDeviceList()));
    } else {
        EXPECT_TRUE(usb->reqRefreshDevices());
    }

    // Looks the camera up by product id and serial in a fresh copy of the USB manager's list on
    // every call.
    auto listed = [&](const Camera &camera) -> std::optional<VXUsbDevice> {
        for (const VXUsbDevice &device : usb->getVxUsbDevices()) {
            if (device.productId == camera.productId && device.serialNumber == camera.serial)
                return device;
        }
        return std::nullopt;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(cameras.begin(), cameras.end(), [&](const Camera &c) { return listed(c); }); },
        kWaitMs))
        << "cameras not listed";

    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    QString firstRegistered;
    std::uint32_t firstIndex = 0;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        Camera &camera = cameras[i];
        // A camera the wait did not see keeps index 0 and an empty key.
        const std::optional<VXUsbDevice> device = listed(camera);
        if (!device)
            continue;
        camera.index = device->index;
        camera.key = VideoDeviceManage::generateDeviceKey(device->vendorId, device->productId,
                                                          QString::fromStdString(device->serialNumber),
                                                          device->realProductId);
        // Unregistered cameras still get their index and key, but no registry record.
        if (!plugs[i].registered)
            continue;
        VideoDeviceInfo record;
        record.setDeviceKey(camera.key);
        record.setDeviceType(DeviceType(camera.productId));
        record.setProductId(camera.productId);
        record.setProductName("Cam " + QString::fromStdString(camera.serial));
        record.setConnectedType(ConnectedType::USB_CONNECTED);
        record.setConnectedSta(ConnectedSta::Connected);
        record.setDeviceIndex(int(camera.index));
        registry->addVideoDevice(record);
        // The first registered camera in this call's plug order becomes the candidate for control.
        if (firstRegistered.isEmpty()) {
            firstRegistered = camera.key;
            firstIndex = camera.index;
        }
    }
    // The registry has listed the plugged cameras on their arrival, in its
    // own order: the bed chooses the controlled one.
    if (!controlledSet_ && !firstRegistered.isEmpty()) {
        controlledSet_ = true;
        // Arrivals still queued would choose again after this choice.
        drainEvents();
        registry->setControlledDevice({firstRegistered, firstIndex});
        EXPECT_TRUE(QTest::qWaitFor([&] { return registry->getControlledDeviceKey() == firstRegistered; }, kWaitMs))
            << "no controlled device";
    }
    // Arrival traffic is flushed and cleared, so a test's records start empty.
    for (const Camera &camera : cameras)
        clear(camera);
    plugged_.insert(plugged_.end(), cameras.begin(), cameras.end());
    return cameras;
}

void DeviceControlBed::unplugAll()
{
    if (plugged_.empty())
        return;
    for (const Camera &camera : plugged_) {
        // Only the USB entry and HID interface go; video nodes and sound cards stay in the fakes.
        fakes_->tree.removeUsbDevice(usbPort(camera.number));
        FakeHidBus::instance().removeDevice(camera.hid->info().path);
    }
    std::vector<std::uint32_t> indexes;
    for (const Camera &camera : plugged_)
        indexes.push_back(camera.index);
    // Waits by the USB manager's index, the one value the listing reports for each camera.
    waitUntilUnlisted(indexes, kWaitMs);
    // Their removal's announcements reach the registry before the next plug.
    drainEvents();
    plugged_.clear();
    unlisted_.clear();
    // The next registered camera added becomes the controlled one again.
    controlledSet_ = false;
}

void DeviceControlBed::plugMicrophone(int n, const std::string &serial)
{
    // The card first: a microphone listed before its mixer exists gets no
    // control.
    fakes_->mixer.addCard(n, micCardId(n), "Cam " + serial + " Mic");
    // Registers the mixer card before the sysfs entry, as the comment above requires.
    fakes_->tree.addCameraMicrophone(usbPort(n), n, micCardId(n));
}

void DeviceControlBed::addMicrophone(const Camera &camera)
{
    plugMicrophone(camera.number, camera.serial);
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    // A later plug needs an explicit refresh, because the manager was started by add.
    EXPECT_TRUE(usb->reqRefreshDevices());
    auto listed = [&] {
        const QList<VXMicDevice> mics = usb->getVxMicDevices();
        return std::any_of(mics.begin(), mics.end(), [&](const VXMicDevice &mic) {
            return mic.productId == camera.productId && mic.serialNumber == camera.serial;
        });
    };
    EXPECT_TRUE(QTest::qWaitFor(listed, kWaitMs)) << "microphone not listed";
}

DeviceControlBed::Receiver DeviceControlBed::addReceiver()
{
    // Uses EXPECT rather than ASSERT, so a receiver plugged before any camera only marks the test
    // failed and goes on.
    EXPECT_TRUE(started_) << "a receiver is plugged in after the cameras";
    const int n = nextNode_++;
    Receiver receiver;
    // The returned key is the receiver's HID path, which the listing check below compares with
    // each remote's hidPath.
    receiver.key = QString::fromStdString(plugMakerReceiver(fakes_->tree, usbPort(n), n));
    // Fetches the HID device at the hidraw path that carries the receiver's number.
    receiver.hid = FakeHidBus::instance().device("/dev/hidraw" + std::to_string(n));
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    EXPECT_TRUE(usb->reqRefreshDevices());
    auto listed = [&] {
        const QList<VXRemoteDevice> remotes = usb->getVxRemoteDevices();
        return std::any_of(remotes.begin(), remotes.end(), [&](const VXRemoteDevice &remote) {
            return QString::fromStdString(remote.hidPath) == receiver.key;
        });
    };
    EXPECT_TRUE(QTest::qWaitFor(listed, kWaitMs)) << "receiver not listed";
    return receiver;
}

FakeAlsaMixer &DeviceControlBed::mixer()
{
    return fakes_->mixer;
}

FakeV4l2Device &DeviceControlBed::v4l2()
{
    return fakes_->v4l2;
}

void DeviceControlBed::flush(const Camera &camera)
{
    const auto ctrl = HidConfigManage::getInstance()->getUsbHidCtrlByDeviceKey(camera.key);
    ASSERT_TRUE(ctrl) << "no HID control for " << camera.key.toStdString();
    // The counter is shared by all cameras and wraps after 255, so back-to-back flushes use
    // different markers.
    static std::uint8_t sequence = 0;
    const std::uint8_t marker[] = {kMarkerId, 0xA5, ++sequence};
    // The marker is queued behind every report already written through the same control, so its
    // arrival shows they were written before it.
    ASSERT_EQ(ctrl->writeAsync(marker, sizeof marker), 0);
    auto arrived = [&] {
        for (const HidBytes &report : camera.hid->writtenReports()) {
            // Matches the marker's three bytes at the start of any written report.
            if (report.size() >= 3 && std::equal(marker, marker + 3, report.begin()))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(arrived, kWaitMs)) << "queued reports not written";
}

QStringList DeviceControlBed::commands(const Camera &camera)
{
    flush(camera);
    QStringList list;
    for (const FakeHidCommand &command : camera.hid->commands())
        list.append(text(command));
    return list;
}

void DeviceControlBed::clear(const Camera &camera)
{
    flush(camera);
    camera.hid->clearRecords();
}

QStringList DeviceControlBed::takeCommands(const Camera &camera)
{
    QStringList list;
    for (QString command : commands(camera)) {
        // Characters 3 and 4 of the text are the head's second byte: "09 24 00 07" gives 0x24 &
        // 0x1F = 0x04 and becomes "09 04 00 07".
        const int module = command.mid(3, 2).toInt(nullptr, 16) & 0x1F;
        command.replace(3, 2, QStringLiteral("%1").arg(module, 2, 16, QLatin1Char('0')));
        list.append(command);
    }
    // clear flushes again, so commands written while this list was being built are dropped as
    // well.
    clear(camera);
    return list;
}

void DeviceControlBed::setRoll(const Camera &camera, int current)
{
    reachRoll(camera.videoNode, current);
}

void DeviceControlBed::reachRoll(const std::string &videoNode, int current)
{
    // Sets the camera terminal's roll control of the node, with current as its value.
    fakes_->v4l2.setUnitControl(videoNode, kCameraTerminal, UVC_CT_ROLL_ABSOLUTE_CONTROL,
                                {0, 3, 1, 0, std::int16_t(current), 0});
    // A driver that reaches the camera terminal's controls.
    fakes_->v4l2.addExtensionUnit(videoNode, kCameraTerminal);
}

std::vector<int> DeviceControlBed::rollWrites(const Camera &camera) const
{
    std::vector<int> values;
    // Keeps only the roll writes to this camera's node, in the order the fake recorded them.
    for (const FakeV4l2Device::Write &write : fakes_->v4l2.writes()) {
        if (write.path == camera.videoNode && write.unit == kCameraTerminal
            && write.selector == UVC_CT_ROLL_ABSOLUTE_CONTROL)
            values.push_back(write.value);
    }
    return values;
}

} // namespace tavro::test
