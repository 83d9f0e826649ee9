/*
 * Keeps the list of remote-control receivers that the USB device manager reports. Its add and
 * remove signals are mirrored into m_devices under m_mutex, and each change is announced again as
 * deviceAdded or deviceRemoved, followed by deviceCountChanged. The constructor subscribes first
 * and then replays the receivers already present, so none arrives unseen between the two. Records
 * are matched by the manager's index and never by serial number, and every query returns a copy
 * taken under the lock.
 */
#include "RemoteDeviceManage.h"

#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QDebug>

#include <algorithm>

RemoteDeviceManage *RemoteDeviceManage::getInstance()
{
    // A function-local static, so the construction, with its connections and replay, runs once
    // even if the first calls race.
    static RemoteDeviceManage instance;
    return &instance;
}

RemoteDeviceManage::RemoteDeviceManage()
{
    // Registered by name so that deviceAdded can carry a RemoteDeviceInfo across a queued
    // connection.
    qRegisterMetaType<RemoteDeviceInfo>("RemoteDeviceInfo");
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    connect(usb, &UsbDeviceManager::remoteAddedSig, this, &RemoteDeviceManage::onRemoteAdded);
    connect(usb, &UsbDeviceManager::remoteRemovedSig, this, &RemoteDeviceManage::onRemoteRemoved);
    // Nothing listens yet: listeners read this first list with getDeviceList.
    for (const VXRemoteDevice &remote : usb->getVxRemoteDevices())
        onRemoteAdded(remote.vendorId, remote.productId, QString::fromStdString(remote.hidPath), remote.index);
}

QList<RemoteDeviceInfo> RemoteDeviceManage::getDeviceList()
{
    std::lock_guard lock(m_mutex);
    // Returned as a copy, so the caller can iterate it while receivers come and go.
    return m_devices;
}

std::optional<RemoteDeviceInfo> RemoteDeviceManage::getDeviceInfo(const QString &serialNumber)
{
    std::lock_guard lock(m_mutex);
    for (const RemoteDeviceInfo &device : std::as_const(m_devices)) {
        if (device.serialNumber == serialNumber)
            return device;
    }
    return std::nullopt;
}

int RemoteDeviceManage::getDeviceCount()
{
    std::lock_guard lock(m_mutex);
    return int(m_devices.size());
}

bool RemoteDeviceManage::hasDevice()
{
    std::lock_guard lock(m_mutex);
    return !m_devices.isEmpty();
}

void RemoteDeviceManage::onRemoteAdded(ushort vid, ushort pid, QString sn, uint index)
{
    RemoteDeviceInfo device;
    int count = 0;
    {
        std::lock_guard lock(m_mutex);
        // A second add for an index already listed leaves both the list and the signals untouched.
        const bool listed = std::any_of(m_devices.cbegin(), m_devices.cend(),
                                        [index](const RemoteDeviceInfo &d) { return d.index == index; });
        if (listed) {
            qDebug().noquote() << "[RemoteDeviceManage] Device already exists, index:" << index;
            return;
        }
        device.index = index;
        device.vid = vid;
        device.pid = pid;
        device.serialNumber = sn;
        device.displayName = QStringLiteral("Remote %1").arg(m_devices.size() + 1);
        device.isConnected = true;
        m_devices.append(device);
        count = int(m_devices.size());
        qInfo().noquote() << "[RemoteDeviceManage] Remote device added:"
                          << "sn:" << sn << "index:" << index << "total:" << count;
    }
    // Emitted after the lock is released, because a directly connected slot that calls back into
    // getDeviceList would otherwise block on the non-recursive mutex.
    emit deviceAdded(device);
    emit deviceCountChanged(count);

    // Runs after the listeners have the new record, and its outcome changes nothing in the list.
    VXRemoteDevice remote(vid, pid, sn.toStdString(), 0);
    remote.index = index;
    toGetRemoteHidData(remote);
}

void RemoteDeviceManage::onRemoteRemoved(ushort /*vid*/, ushort /*pid*/, QString /*sn*/, uint index)
{
    QString serialNumber;
    int count = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto found = std::find_if(m_devices.begin(), m_devices.end(),
                                        [index](const RemoteDeviceInfo &d) { return d.index == index; });
        // Only the index identifies the receiver here; an unknown index leaves the list and the
        // count unchanged and emits nothing.
        if (found == m_devices.end()) {
            qWarning().noquote() << "[RemoteDeviceManage] Device not found for removal, index:" << index;
            return;
        }
        serialNumber = found->serialNumber;
        m_devices.erase(found);
        count = int(m_devices.size());
        qInfo().noquote() << "[RemoteDeviceManage] Remote device removed:"
                          << "sn:" << serialNumber << "index:" << index << "remaining:" << count;
    }
    emit deviceRemoved(serialNumber);
    emit deviceCountChanged(count);
}

void RemoteDeviceManage::toGetRemoteHidData(const VXRemoteDevice &remote)
{
    const QString path = QString::fromStdString(remote.hidPath);
    if (UsbDeviceManager::getInstance()->getRemoteHidCtrl(remote))
        qDebug().noquote() << "[RemoteDeviceManage] HID controller obtained for device:" << path;
    else
        qWarning().noquote() << "[RemoteDeviceManage] Failed to get HID controller for device:" << path;
}
