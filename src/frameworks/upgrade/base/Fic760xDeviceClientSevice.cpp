#include "Fic760xDeviceClientSevice.h"

#include <QDebug>

#include <utility>

Fic760xDeviceClientSevice::Fic760xDeviceClientSevice(DeviceType type, bool useProductionServer,
                                                     QPointer<QNetworkAccessManager> manager)
    : AbstractDeviceClientSevice(type, useProductionServer, std::move(manager))
{
}

Fic760xDeviceClientSevice::~Fic760xDeviceClientSevice() = default;

bool Fic760xDeviceClientSevice::getRemoteInfo(RemoteInfoCallback callback)
{
    if (!callback) {
        qCritical() << "Fic760xDeviceClientSevice::getRemoteInfo: empty callback";
        return false;
    }
    qCritical() << "Fic760xDeviceClientSevice::getRemoteInfo: firmware query not available, type:"
                << Qt::hex << deviceType;
    callback(false, nullptr);
    return false;
}

bool Fic760xDeviceClientSevice::isNeedUpgrade(VXDeviceRemoteInfo *, const VXDeviceLocalInfo &)
{
    return false;
}

bool Fic760xDeviceClientSevice::downloadNeedFiles(QString, VXDeviceRemoteInfo *, DownloadCallback)
{
    return false;
}

ZeffDeviceClientSevice::ZeffDeviceClientSevice(DeviceType type, bool useProductionServer,
                                               QPointer<QNetworkAccessManager> manager)
    : Fic760xDeviceClientSevice(type, useProductionServer, std::move(manager))
{
}

ZeffDeviceClientSevice::~ZeffDeviceClientSevice() = default;

OrbiDeviceClientSevice::OrbiDeviceClientSevice(DeviceType type, bool useProductionServer,
                                               QPointer<QNetworkAccessManager> manager)
    : Fic760xDeviceClientSevice(type, useProductionServer, std::move(manager))
{
}

OrbiDeviceClientSevice::~OrbiDeviceClientSevice() = default;
