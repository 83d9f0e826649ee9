#include "Fic760xDeviceClientSevice.h"

#include <utility>

Fic760xDeviceClientSevice::Fic760xDeviceClientSevice(DeviceType type, bool useProductionServer,
                                                     QPointer<QNetworkAccessManager> manager)
    : VXDeviceClientSevice(type, useProductionServer, std::move(manager))
{
}

Fic760xDeviceClientSevice::~Fic760xDeviceClientSevice() = default;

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
