#pragma once

#include "app/code/DeviceType.h"
#include "VXDeviceUpgradeTypes.h"

#include <QObject>
#include <QSet>
#include <QString>

// The record of one firmware upgrade: which device type it is for, the
// server answer and the device identity it works from, and which of its
// firmware files are already on disk. Made by the upgrade manager, shared
// with the controller and its stages; lives on the GUI thread.
class VXUpgradeInfoModel : public QObject
{
    Q_OBJECT
public:
    VXUpgradeInfoModel(DeviceType type, int needFileCount);
    ~VXUpgradeInfoModel() override;

    // Not owned: the upgrade manager keeps the answer alive while the model
    // refers to it.
    virtual void setRemoteInfo(VXDeviceRemoteInfo *info);
    virtual void setLocalInfo(const VXDeviceLocalInfo &info);

    VXDeviceRemoteInfo *getRemoteInfo() const { return remoteInfo; }
    VXDeviceLocalInfo getLocalInfo() const { return localInfo; }
    DeviceType getDeviceType() const { return deviceType; }
    // Distinct files a complete package has.
    int getNeedFileCount() const { return needFileCount; }

    // Records a file that is on disk. The download is complete at the moment
    // the number of distinct paths reaches the package's file count.
    void addDownloadedFile(const QString &path);
    // The first recorded path whose file name (not folder) contains part,
    // compared without regard to case; empty when none does. Part names must
    // be distinct enough that at most one file name of a package holds each.
    QString findFilePath(QString part) const;
    void clearDownloadedFiles();

signals:
    void sigFileDownloadComplete(DeviceType type);

private:
    DeviceType deviceType;
    VXDeviceRemoteInfo *remoteInfo = nullptr;
    VXDeviceLocalInfo localInfo;
    QSet<QString> downloadedFiles;
    int needFileCount;
};
