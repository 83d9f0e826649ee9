// The FIC760x capture devices on Linux: the capture nodes of the
// video4linux class, each opened as a moniker and filter pair.

#include "platform/upgrade_sdk/FIC760XUpgrade/Fic760xUpgradeControl.h"

#include "app/code/tool/utils/SysfsRoot.h"
#include "frameworks/qt/device/usb_device/platform/UsbSysfs.h"
#include "platform/usbupgrader/usbupgrader.h"
#include "platform/usbupgrader/usbupgrader_camera.h"

#include <QDebug>

#include <mutex>
#include <string>
#include <vector>

namespace sysfs = vx::usb::sysfs;

namespace {

const QString kUsbPathMark = QStringLiteral("\\\\?\\USB");
// Device paths are short; this only stops a moniker that never ends.
constexpr std::size_t kDevicePathLimit = 64 * 1024;

struct OpenerSlot
{
    std::mutex mutex;
    Fic760xCameraOpener opener;
};

OpenerSlot &openerSlot()
{
    static OpenerSlot slot;
    return slot;
}

Fic760xCameraOpener currentOpener()
{
    OpenerSlot &slot = openerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.opener)
        return slot.opener;
    return [](const QString &node, FicMoniker **moniker, FicFilter **filter) {
        return FicCamera_Open(node.toLocal8Bit().constData(), vx::sysfs::root().c_str(), moniker, filter);
    };
}

void release(FicMoniker *moniker, FicFilter *filter)
{
    if (filter)
        filter->lpVtbl->Release(filter);
    if (moniker)
        moniker->lpVtbl->Release(moniker);
}

// The device path, however long; empty when the moniker cannot give it.
QString devicePathOf(FicMoniker *moniker)
{
    for (std::size_t capacity = 512; capacity <= kDevicePathLimit; capacity *= 2) {
        std::vector<char> buffer(capacity, '\0');
        if (moniker->lpVtbl->GetDevicePath(moniker, buffer.data(), capacity) != 0)
            return {};
        buffer[capacity - 1] = '\0';
        const std::size_t length = std::char_traits<char>::length(buffer.data());
        if (length < capacity - 1)
            return QString::fromUtf8(buffer.data(), qsizetype(length));
    }
    return {};
}

// A node's "index" tells its place among the nodes of one interface: the
// capture node is 0, a metadata node 1. Without it, every node counts.
bool isCaptureNode(const std::string &name)
{
    if (name.rfind("video", 0) != 0)
        return false;
    const auto index = sysfs::readAttribute(sysfs::under("class/video4linux/" + name + "/index"));
    return !index || *index == "0";
}

// Hands every capture node's FIC760x device to `take`, in node order, until
// it returns false. `wanted` sees the node and the upper-cased device path
// of a USB device before the chip is checked. False when the class is absent.
bool walkFic760xCaptureDevices(const std::function<bool(const QString &node, const QString &upperPath)> &wanted,
                               const std::function<bool(const QString &upperPath, DShow_UsbCamera_Device_t)> &take)
{
    const std::string classDir = sysfs::under("class/video4linux");
    if (!sysfs::exists(classDir))
        return false;
    const Fic760xCameraOpener open = currentOpener();
    for (const std::string &name : sysfs::list(classDir)) {
        if (!isCaptureNode(name))
            continue;
        const QString node = QStringLiteral("/dev/") + QString::fromStdString(name);
        FicMoniker *moniker = nullptr;
        FicFilter *filter = nullptr;
        if (open(node, &moniker, &filter) != 0 || !moniker || !filter) {
            release(moniker, filter);
            continue;
        }
        const QString upperPath = devicePathOf(moniker).toUpper();
        if (!upperPath.contains(kUsbPathMark) || !wanted(node, upperPath)) {
            release(moniker, filter);
            continue;
        }
        int nodeIndex = 0;
        if (FIC760x_Device_Check(moniker, filter, &nodeIndex) != 0) {
            release(moniker, filter);
            continue;
        }
        DShow_UsbCamera_Device_t device{moniker, filter, std::uint32_t(nodeIndex),
                                        adoptFic760xHandles(moniker, filter)};
        if (!take(upperPath, std::move(device)))
            break;
    }
    return true;
}

} // namespace

void setFic760xCameraOpener(Fic760xCameraOpener opener)
{
    OpenerSlot &slot = openerSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.opener = std::move(opener);
}

int Fic760xUpgradeControl::getFic760xDevice(DShow_UsbCamera_Device_t *out, int max, const QString &matchPath)
{
    if (!out || max <= 0)
        return 0;
    const QString upperMatch = matchPath.toUpper();
    int count = 0;
    const bool listed = walkFic760xCaptureDevices(
        [&](const QString &node, const QString &upperPath) {
            // The stage passes the device's uvcPath, here its capture node.
            if (matchPath.isEmpty() || node == matchPath)
                return true;
            const QString fromUsb = upperPath.mid(upperPath.indexOf(kUsbPathMark));
            if (fromUsb.contains(upperMatch))
                return true;
            qDebug().noquote() << QStringLiteral("enum path:%1").arg(fromUsb) + " matchPath:" + matchPath;
            return false;
        },
        [&](const QString &, DShow_UsbCamera_Device_t device) {
            out[count++] = std::move(device);
            return count < max;
        });
    return listed ? count : -1;
}

QMap<QString, DShow_UsbCamera_Device_t> enumUsbVideoCaptureDevices()
{
    QMap<QString, DShow_UsbCamera_Device_t> devices;
    walkFic760xCaptureDevices([](const QString &, const QString &) { return true; },
                              [&](const QString &upperPath, DShow_UsbCamera_Device_t device) {
                                  devices.insert(upperPath, std::move(device));
                                  return true;
                              });
    return devices;
}
