#include "VXUpgradeInfoModel.h"

VXUpgradeInfoModel::VXUpgradeInfoModel(DeviceType type, int needFileCount)
    : QObject(nullptr)
    , deviceType(type)
    , needFileCount(needFileCount)
{
}

VXUpgradeInfoModel::~VXUpgradeInfoModel() = default;

void VXUpgradeInfoModel::addDownloadedFile(const QString &path)
{
    const qsizetype before = downloadedFiles.size();
    downloadedFiles.insert(path);
    if (downloadedFiles.size() != before && downloadedFiles.size() == needFileCount)
        emit sigFileDownloadComplete(deviceType);
}
