#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

// The records that cross the firmware client services, the upgrade manager
// and the device configuration managers.

// What a per-file download report says; the report's int argument is 100,
// 0 or the percent received.
enum VXDonwloadSta : qint32 {
    DownloadDone = 0,   // the file lies at its path and its MD5 matches
    DownloadFailed = 1, // the file cannot be had
    Downloading = 2,    // progress while the file arrives
};

// The upgrade state shown to the user; the firmware dialog compares the
// numbers.
enum class UpgradeStatus : quint8 {
    Idle = 0,
    InProgress = 1,
    Succeeded = 2,
    InFailed = 3,
};

// A device's own identity and versions.
class VXDeviceLocalInfo
{
public:
    VXDeviceLocalInfo() = default;
    VXDeviceLocalInfo(const VXDeviceLocalInfo &) = default;
    VXDeviceLocalInfo(VXDeviceLocalInfo &&) = default;
    VXDeviceLocalInfo &operator=(const VXDeviceLocalInfo &) = default;
    VXDeviceLocalInfo &operator=(VXDeviceLocalInfo &&) = default;
    virtual ~VXDeviceLocalInfo() = default;

    // The firmware version text.
    QString version;
    // The overall version shown to the user; devices with several firmware
    // images join the images' versions with "/".
    QString displayVersion;
    QString sn;
};

// A firmware server's answer. Each client service derives its own record
// and recognises it by a dynamic cast; the receiver owns the record and
// deletes it through this type.
class VXDeviceRemoteInfo
{
public:
    VXDeviceRemoteInfo() = default;
    VXDeviceRemoteInfo(const VXDeviceRemoteInfo &) = default;
    VXDeviceRemoteInfo &operator=(const VXDeviceRemoteInfo &) = default;
    virtual ~VXDeviceRemoteInfo() = default;

    // The firmware version on offer.
    QString version;
    // Release notes by lower-case language key.
    QMap<QString, QString> releaseNotes;
};
