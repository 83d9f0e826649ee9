/*
 * Sets up the serial upgrade base for a device with a single image. It sets the time-outs and
 * turns the version-update step off. Starting the device only opens the serial link; starting a
 * chip does nothing. parseModelInfo turns the downloaded package into the base's plan: one target
 * with one partition.
 */
#include "V2SingleUpgradeController.h"

#include "frameworks/upgrade/base/PostDeviceClientSevice.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeUtils.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"

#include <QDebug>

V2SingleUpgradeController::V2SingleUpgradeController(QObject *parent)
    : UartUpgradeController(parent)
{
    setTimeouts(20000, 20000, 60000, 360000);
    setNeedUpdateVer(false);
}

V2SingleUpgradeController::~V2SingleUpgradeController()
{
    qInfo() << "~V2SingleUpgradeController()";
}

void V2SingleUpgradeController::startUpgradeDevice()
{
    openUartLink();
}

void V2SingleUpgradeController::startUpgradeIC(UpgradeICType) {}

bool V2SingleUpgradeController::parseModelInfo()
{
    qDebug() << "initUpgradeModel localVersion:" << model_->getLocalInfo().version;
    // Where the manager's download put the files.
    const QString folder = VXDeviceUpgradeManager::firmwareCacheDir();
    const QList<FirmwareItem> &firmwares = remoteInfo_->firmwares;
    // A package with other than exactly one firmware entry, each holding exactly one file, is
    // refused. The plan never has to choose which image to send.
    if (firmwares.size() != 1) {
        qCritical() << "firmwareItems size is not 1, size:" << firmwares.size();
        return false;
    }
    const QList<CtrlItem> &files = firmwares.first().list;
    if (files.size() != 1) {
        qCritical() << "ctrlItems size is not 1, size:" << files.size();
        return false;
    }
    const CtrlItem &file = files.first();
    UpgPartitionInfo info;
    info.id = 0;
    // The path is built from the download folder and the file's URL, so it points at the copy the
    // manager downloaded.
    info.filePath = firmwareFilePath(folder, file.url);
    info.fileName = fileNameFromUrl(file.url);
    info.md5 = file.md5;
    // The size is measured from the file on disk when the plan is built, not taken from the
    // package.
    info.fileSize = localFileSize(info.filePath);
    // The single image always goes to target 1 as partition 0.
    targetList_.append(1);
    partitionList_.append(QList<UpgPartitionInfo>{info});
    // The count follows the number of partition lists, one per target, masked to fit a byte.
    targetCount_ = uchar(partitionList_.size() & 0xFF);
    return true;
}
