#pragma once

#include "VXDeviceClientSevice.h"

#include <QDebug>
#include <QJsonObject>
#include <QStringList>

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

    // The file of url in dir: reported done at once when it already lies
    // there with the right MD5, fetched otherwise. A name from the server
    // that firmwareFilePath refuses is reported failed without a request.
    void fetchIfStale(const QString &dir, const QString &url, const QString &md5, const DownloadCallback &callback);

    // How many distinct files fetchIfStale reports for these addresses.
    static int countDistinctFiles(const QStringList &urls);

    // The local upgrade folder's firmware JSON as an object (an array or
    // other non-object document gives an empty one). False, with the reason
    // logged, when it is missing, unreadable or not JSON.
    bool readLocalUpgradeJson(QJsonObject *object) const;

    // The firmware query's address for this device type; empty, with a
    // critical log line, when there is none.
    QString queryUrl() const;

    // The record as the service's own kind, or null (logged) for a foreign
    // or null one.
    template <class Info>
    static Info *remoteInfoAs(VXDeviceRemoteInfo *remoteInfo)
    {
        auto *info = dynamic_cast<Info *>(remoteInfo);
        if (!info)
            qDebug() << "remoteInfo is null";
        return info;
    }
};
