/*
 * Implements the upgrade record. The setters keep the server answer as a pointer and copy the
 * device identity field by field. A set of distinct paths emits sigFileDownloadComplete once its
 * size reaches the package's file count.
 */
#include "VXUpgradeInfoModel.h"

VXUpgradeInfoModel::VXUpgradeInfoModel(DeviceType type, int needFileCount)
    : QObject(nullptr)
    , deviceType(type)
    , needFileCount(needFileCount)
{
}

VXUpgradeInfoModel::~VXUpgradeInfoModel()
{
    disconnect();
}

void VXUpgradeInfoModel::setRemoteInfo(VXDeviceRemoteInfo *info)
{
    remoteInfo = info;
}

void VXUpgradeInfoModel::setLocalInfo(const VXDeviceLocalInfo &info)
{
    localInfo.version = info.version;
    localInfo.displayVersion = info.displayVersion;
    localInfo.sn = info.sn;
}

void VXUpgradeInfoModel::addDownloadedFile(const QString &path)
{
    const qsizetype before = downloadedFiles.size();
    downloadedFiles.insert(path);
    // The signal fires only on an insert that grows the set to exactly the count. With a count of
    // 2, adding "a", "a" and then "b" emits once, at "b". A count of 0 never fires, and
    // clearDownloadedFiles lets the signal fire again.
    if (downloadedFiles.size() != before && downloadedFiles.size() == needFileCount)
        emit sigFileDownloadComplete(deviceType);
}

QString VXUpgradeInfoModel::findFilePath(QString part) const
{
    // QSet has no order, so when several names contain part, which one is returned is not fixed.
    for (const QString &path : downloadedFiles) {
        // Only "/" splits off the folder; a path written with "\" is matched as a whole.
        const QString fileName = path.split(QLatin1Char('/'), Qt::KeepEmptyParts).last();
        if (fileName.indexOf(part, 0, Qt::CaseInsensitive) >= 0)
            return path;
    }
    return {};
}

void VXUpgradeInfoModel::clearDownloadedFiles()
{
    downloadedFiles.clear();
}
