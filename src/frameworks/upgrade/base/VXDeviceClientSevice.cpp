/*
 * Stores the settings every client service shares, and switches a service to reading from a local
 * upgrade folder.
 */
#include "VXDeviceClientSevice.h"

#include <utility>

VXDeviceClientSevice::VXDeviceClientSevice(DeviceType type, bool useProductionServer,
                                           QPointer<QNetworkAccessManager> manager)
    : deviceType(type)
    , useProductionServer(useProductionServer)
    , networkManager(std::move(manager))
{
}

VXDeviceClientSevice::~VXDeviceClientSevice() = default;

int VXDeviceClientSevice::countPackageFiles(VXDeviceRemoteInfo *) const
{
    return -1;
}

void VXDeviceClientSevice::setLocalUpgrade(QString dir, QString jsonFile)
{
    // The separator is added once, so a file name can be appended to the folder directly.
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    localUpgradeDir = std::move(dir);
    localUpgradeJson = std::move(jsonFile);
    localUpgrade = true;
}
