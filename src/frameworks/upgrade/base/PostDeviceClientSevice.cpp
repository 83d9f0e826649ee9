#include "PostDeviceClientSevice.h"

#include <utility>

PostDeviceClientSevice::PostDeviceClientSevice(DeviceType type, bool useProductionServer,
                                               QPointer<QNetworkAccessManager> manager,
                                               bool multiGroupVersion)
    : VXDeviceClientSevice(type, useProductionServer, std::move(manager))
    , multiGroupVersion(multiGroupVersion)
{
}

PostDeviceClientSevice::~PostDeviceClientSevice() = default;
