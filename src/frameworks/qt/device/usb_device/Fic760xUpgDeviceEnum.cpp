/*
 * Keeps one process-wide pair of callbacks, a capture lister and a real-PID reader, behind a
 * mutex. setFic760xUpgradeServices replaces the pair, and enumDevices copies it under the lock and
 * calls it after the lock is released. enumDevices asks the lister for capture devices keyed by
 * path and parses a VID and PID from each path. It keeps only those whose support kind is Upgrade,
 * as VXUsbDevice entries carrying the moniker, filter, node id and handle owner.
 * adoptFic760xHandles wraps a moniker and filter in an owner whose deleter releases each non-null
 * handle and frees the pair.
 */
#include "frameworks/qt/device/usb_device/Fic760xUpgDeviceEnum.h"

#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"
#include "platform/usbupgrader/usbupgrader.h"

#include <QDebug>

#include <mutex>

namespace {

struct Services
{
    std::mutex mutex;
    Fic760xCaptureLister lister;
    Fic760xRealPidReader realPidReader;
};

Services &services()
{
    // A function-local static is built once, on first call, and C++11 makes that initialization
    // thread-safe.
    static Services instance;
    return instance;
}

struct HandlePair
{
    FicMoniker *moniker;
    FicFilter *filter;
};

} // namespace

void setFic760xUpgradeServices(Fic760xCaptureLister lister, Fic760xRealPidReader realPidReader)
{
    Services &s = services();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lister = std::move(lister);
    s.realPidReader = std::move(realPidReader);
}

VXUpgHandleOwner adoptFic760xHandles(FicMoniker *moniker, FicFilter *filter)
{
    return VXUpgHandleOwner(new HandlePair{moniker, filter}, [](HandlePair *pair) {
        if (pair->moniker)
            pair->moniker->lpVtbl->Release(pair->moniker);
        if (pair->filter)
            pair->filter->lpVtbl->Release(pair->filter);
        delete pair;
    });
}

QSet<VXUsbDevice> Fic760xUpgDeviceEnum::enumDevices(const UsbSupportSet &supportSet)
{
    Fic760xCaptureLister lister;
    Fic760xRealPidReader realPidReader;
    {
        // The copies let the lister and reader run without the mutex, so a concurrent
        // setFic760xUpgradeServices only waits for the copy.
        Services &s = services();
        std::lock_guard<std::mutex> lock(s.mutex);
        lister = s.lister;
        realPidReader = s.realPidReader;
    }

    QSet<VXUsbDevice> result;
    if (!lister)
        return result;
    // Devices that are left out release their handles with this map.
    const QMap<QString, Fic760xCaptureDevice> devices = lister();
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it) {
        const QString &path = it.key();
        qDebug().noquote() << "friendlyName:" << path;
        std::uint16_t deviceVid = 0;
        std::uint16_t devicePid = 0;
        if (parseVidPidFromPath(path.toStdWString(), deviceVid, devicePid) != 0)
            continue;
        if (supportKind(supportSet, deviceVid, devicePid) != static_cast<std::uint16_t>(UsbSupportKind::Upgrade))
            continue;

        const Fic760xCaptureDevice &capture = it.value();
        VXUsbDevice device(deviceVid, devicePid, {});
        device.upgMoniker = capture.moniker;
        device.upgFilter = capture.filter;
        device.upgNodeId = capture.nodeId;
        device.upgHandles = capture.owner;
        // A missing reader or a negative result becomes 0; for example -1 gives realProductId 0.
        const int realPid = realPidReader ? realPidReader(capture) : -1;
        device.realProductId = realPid < 0 ? 0 : static_cast<std::uint16_t>(realPid);
        qInfo().noquote() << "addFic760xDevice vid:" << Qt::hex << device.vendorId << "pid:" << device.productId
                          << "realProductId:" << device.realProductId;
        // With this check, when two devices compare equal, the first one found is the one kept.
        if (!result.contains(device))
            result.insert(device);
    }
    return result;
}
