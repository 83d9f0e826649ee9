#pragma once

#include "app/code/DeviceType.h"

#include <QObject>
#include <QSet>
#include <QString>

// The record of one firmware upgrade: which device type it is for and which
// of its firmware files are already on disk.
class VXUpgradeInfoModel : public QObject
{
    Q_OBJECT
public:
    VXUpgradeInfoModel(DeviceType type, int needFileCount);
    ~VXUpgradeInfoModel() override;

    // Records a file that is on disk. The download is complete at the moment
    // the number of distinct paths reaches the package's file count.
    void addDownloadedFile(const QString &path);

signals:
    void sigFileDownloadComplete(DeviceType type);

private:
    DeviceType deviceType;
    QSet<QString> downloadedFiles;
    int needFileCount;
};
