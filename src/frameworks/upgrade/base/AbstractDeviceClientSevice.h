#pragma once

#include "VXDeviceClientSevice.h"

// Base of the concrete client services: the download of one firmware file
// with its MD5 check, shared by all of them.
class AbstractDeviceClientSevice : public VXDeviceClientSevice
{
public:
    ~AbstractDeviceClientSevice() override;

protected:
    AbstractDeviceClientSevice(DeviceType type, bool useProductionServer,
                               QPointer<QNetworkAccessManager> manager);

    // Fetches url into filePath (its folder must exist; an existing file is
    // overwritten) and reports (filePath, state, percent) through callback:
    // Downloading while it arrives, then DownloadDone with 100 when the file's
    // MD5 matches md5, otherwise DownloadFailed with 0. A file with the wrong
    // MD5 stays on disk. In local-upgrade mode nothing is fetched: the report
    // is DownloadFailed with 0 before the call returns. The reports hold no
    // pointer to the service, which may go before its downloads end.
    void downloadFile(QString url, QString md5, QString filePath, DownloadCallback callback);
};
