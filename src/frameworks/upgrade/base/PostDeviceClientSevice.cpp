#include "PostDeviceClientSevice.h"

#include <QDebug>

#include <utility>

PostDeviceClientSevice::PostDeviceClientSevice(DeviceType type, bool useProductionServer,
                                               QPointer<QNetworkAccessManager> manager,
                                               bool multiGroupVersion)
    : AbstractDeviceClientSevice(type, useProductionServer, std::move(manager))
    , multiGroupVersion(multiGroupVersion)
{
}

PostDeviceClientSevice::~PostDeviceClientSevice() = default;

bool PostDeviceClientSevice::getRemoteInfo(RemoteInfoCallback callback)
{
    if (!callback) {
        qCritical() << "PostDeviceClientSevice::getRemoteInfo: empty callback";
        return false;
    }
    qCritical() << "PostDeviceClientSevice::getRemoteInfo: firmware query not available, type:"
                << Qt::hex << deviceType;
    callback(false, nullptr);
    return false;
}

bool PostDeviceClientSevice::isNeedUpgrade(VXDeviceRemoteInfo *, const VXDeviceLocalInfo &)
{
    return false;
}

bool PostDeviceClientSevice::downloadNeedFiles(QString, VXDeviceRemoteInfo *, DownloadCallback)
{
    return false;
}
