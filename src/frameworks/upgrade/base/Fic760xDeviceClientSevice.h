#pragma once

#include "AbstractDeviceClientSevice.h"

// The client service of the camera families whose firmware server publishes
// one JSON document per model.
class Fic760xDeviceClientSevice : public AbstractDeviceClientSevice
{
public:
    Fic760xDeviceClientSevice(DeviceType type, bool useProductionServer,
                              QPointer<QNetworkAccessManager> manager);
    ~Fic760xDeviceClientSevice() override;

    // Not served yet: every query reports failure, no device needs an
    // upgrade and nothing is downloaded.
    bool getRemoteInfo(RemoteInfoCallback callback) override;
    bool isNeedUpgrade(VXDeviceRemoteInfo *remoteInfo, const VXDeviceLocalInfo &localInfo) override;
    bool downloadNeedFiles(QString dir, VXDeviceRemoteInfo *remoteInfo, DownloadCallback callback) override;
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
