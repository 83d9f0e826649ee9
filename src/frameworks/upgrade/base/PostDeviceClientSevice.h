#pragma once

#include "VXDeviceClientSevice.h"

// The client service of the firmware server's model query.
class PostDeviceClientSevice : public VXDeviceClientSevice
{
public:
    PostDeviceClientSevice(DeviceType type, bool useProductionServer,
                           QPointer<QNetworkAccessManager> manager, bool multiGroupVersion);
    ~PostDeviceClientSevice() override;

    bool isMultiGroupVersion() const { return multiGroupVersion; }

private:
    // With several firmware groups in an answer, the offered version is the
    // groups' versions joined by "/".
    bool multiGroupVersion;
};
