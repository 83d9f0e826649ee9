#pragma once

#include "VXDeviceClientSevice.h"

// The client service of the camera families whose firmware server publishes
// one JSON document per model.
class Fic760xDeviceClientSevice : public VXDeviceClientSevice
{
public:
    Fic760xDeviceClientSevice(DeviceType type, bool useProductionServer,
                              QPointer<QNetworkAccessManager> manager);
    ~Fic760xDeviceClientSevice() override;
};

// Per-model JSON with the camera chip and audio chip versions.
class ZeffDeviceClientSevice : public Fic760xDeviceClientSevice
{
public:
    ZeffDeviceClientSevice(DeviceType type, bool useProductionServer,
                           QPointer<QNetworkAccessManager> manager);
    ~ZeffDeviceClientSevice() override;
};

// Per-model JSON with the camera chip, audio chip and motor versions.
class OrbiDeviceClientSevice : public Fic760xDeviceClientSevice
{
public:
    OrbiDeviceClientSevice(DeviceType type, bool useProductionServer,
                           QPointer<QNetworkAccessManager> manager);
    ~OrbiDeviceClientSevice() override;
};
