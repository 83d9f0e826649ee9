#pragma once

#include "app/code/DeviceType.h"
#include "VXDeviceUpgradeTypes.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

#include <functional>

// A firmware server's client service for one device type: what firmware is
// offered, whether a device should get it, and fetching its files. Services
// are held by std::shared_ptr and made afresh for each query, need-upgrade
// test and set of downloads.
class VXDeviceClientSevice
{
public:
    // (ok, record): ok and a record when an answer was understood; the
    // receiver owns the record.
    using RemoteInfoCallback = std::function<void(bool, VXDeviceRemoteInfo *)>;
    // (file path, state, percent).
    using DownloadCallback = std::function<void(QString, VXDonwloadSta, int)>;

    virtual ~VXDeviceClientSevice();

    // Asks for the firmware on offer. An empty callback is refused (false,
    // nothing reported); otherwise the callback runs exactly once, later in
    // server mode and before the return in local-upgrade mode. False when the
    // call failed before the query was started or the local answer parsed.
    virtual bool getRemoteInfo(RemoteInfoCallback callback) = 0;
    // Synchronous; false for a null record or one of another service.
    virtual bool isNeedUpgrade(VXDeviceRemoteInfo *remoteInfo, const VXDeviceLocalInfo &localInfo) = 0;
    // Makes sure every file the record names lies in dir (ending in a
    // separator) with the right MD5, reporting each file through callback.
    // False, with no report, for a record of another service or an empty
    // callback.
    virtual bool downloadNeedFiles(QString dir, VXDeviceRemoteInfo *remoteInfo, DownloadCallback callback) = 0;
    // How many distinct files (by the name they get on disk) downloadNeedFiles
    // reports for the record; -1 when the service cannot tell, as for a
    // record of another service.
    virtual int countPackageFiles(VXDeviceRemoteInfo *remoteInfo) const;

    // From now on the firmware JSON and the files come from dir, not from a
    // server; there is no way back.
    void setLocalUpgrade(QString dir, QString jsonFile);
    bool isLocalUpgrade() const { return localUpgrade; }

    DeviceType getDeviceType() const { return deviceType; }
    bool isUseProductionServer() const { return useProductionServer; }
    QPointer<QNetworkAccessManager> getNetworkManager() const { return networkManager; }

protected:
    VXDeviceClientSevice(DeviceType type, bool useProductionServer,
                         QPointer<QNetworkAccessManager> manager);

    DeviceType deviceType;
    // true: the production firmware servers; false: the test servers.
    bool useProductionServer;
    // Watched, not owned; file downloads use it while it exists.
    QPointer<QNetworkAccessManager> networkManager;
    bool localUpgrade = false;
    // Ends in "/" or a backslash once set.
    QString localUpgradeDir;
    // Possibly empty: then the folder's first JSON file is used.
    QString localUpgradeJson;
};
