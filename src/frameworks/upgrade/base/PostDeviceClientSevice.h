#pragma once

#include "AbstractDeviceClientSevice.h"

// The client service of the firmware server's model query.
class PostDeviceClientSevice : public AbstractDeviceClientSevice
{
public:
    PostDeviceClientSevice(DeviceType type, bool useProductionServer,
                           QPointer<QNetworkAccessManager> manager, bool multiGroupVersion);
    ~PostDeviceClientSevice() override;

    // Not served yet: every query reports failure, no device needs an
    // upgrade and nothing is downloaded.
    bool getRemoteInfo(RemoteInfoCallback callback) override;
    bool isNeedUpgrade(VXDeviceRemoteInfo *remoteInfo, const VXDeviceLocalInfo &localInfo) override;
    bool downloadNeedFiles(QString dir, VXDeviceRemoteInfo *remoteInfo, DownloadCallback callback) override;

    bool isMultiGroupVersion() const { return multiGroupVersion; }

private:
    // With several firmware groups in an answer, the offered version is the
    // groups' versions joined by "/".
    bool multiGroupVersion;
};
