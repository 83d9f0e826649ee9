#pragma once

// The remote-control receivers the user interface lists: one record per
// receiver the USB device manager announces, in arrival order, each with a
// display name. Key presses do not pass through here.

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

struct VXRemoteDevice;

struct RemoteDeviceInfo
{
    // The USB device manager's number of the receiver; names it for removal.
    std::uint32_t index = 0;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    // The receiver's HID interface path, as the manager passes it.
    QString serialNumber;
    // "Remote N": N is one more than the receivers listed before it came.
    QString displayName;
    QString version;
    bool isConnected = false;
};
Q_DECLARE_METATYPE(RemoteDeviceInfo)

class RemoteDeviceManage : public QObject
{
    Q_OBJECT

public:
    // Made on the first call with the receivers already present.
    static RemoteDeviceManage *getInstance();

    // Any thread.
    QList<RemoteDeviceInfo> getDeviceList();
    // The first record with exactly this serial number.
    std::optional<RemoteDeviceInfo> getDeviceInfo(const QString &serialNumber);
    int getDeviceCount();
    bool hasDevice();

signals:
    void deviceAdded(RemoteDeviceInfo device);
    void deviceRemoved(QString serialNumber);
    void deviceCountChanged(int count);

private slots:
    void onRemoteAdded(ushort vid, ushort pid, QString sn, uint index);
    void onRemoteRemoved(ushort vid, ushort pid, QString sn, uint index);

private:
    RemoteDeviceManage();
    // Only reports whether the receiver's HID side is open; nothing is kept.
    void toGetRemoteHidData(const VXRemoteDevice &remote);

    std::mutex m_mutex;
    QList<RemoteDeviceInfo> m_devices;
};
