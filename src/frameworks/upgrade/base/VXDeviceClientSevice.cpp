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
