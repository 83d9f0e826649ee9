#pragma once

#include "app/code/DeviceType.h"

#include <QNetworkAccessManager>
#include <QPointer>

// A firmware server's client service for one device type. Services are held
// by std::shared_ptr and made afresh for each query.
class VXDeviceClientSevice
{
public:
    virtual ~VXDeviceClientSevice();

    DeviceType getDeviceType() const { return deviceType; }
    bool isUseProductionServer() const { return useProductionServer; }
    QPointer<QNetworkAccessManager> getNetworkManager() const { return networkManager; }

protected:
    VXDeviceClientSevice(DeviceType type, bool useProductionServer,
                         QPointer<QNetworkAccessManager> manager);

    DeviceType deviceType;
    // true: the production firmware servers; false: the test servers.
    bool useProductionServer;
    // Watched, not owned.
    QPointer<QNetworkAccessManager> networkManager;
};
