#pragma once

#include "app/code/DeviceType.h"
#include "VXDeviceUpgradeTypes.h"

#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class BaseDeviceUpgradeController;
class PowerInhibitor;
class VXDeviceClientSevice;
class VXUpgradeInfoModel;

// The one way into the firmware upgrade for the rest of the program. It asks
// the firmware servers, per device type, what they offer and keeps their
// answers; it prepares an upgrade (info model, firmware files in the cache
// folder or a local folder), has the device upgrade helper build the chip
// controller once every file is there, and releases or stops the controller
// when the upgrade ends. It never talks to a server or a chip itself: client
// services and controllers do.
//
// Lives on the GUI thread and is used there, except for the two upgrade
// flags, which any thread may read.
class VXDeviceUpgradeManager : public QObject
{
    Q_OBJECT
public:
    // A forced query for a type goes out at most this often while the one
    // before it is unanswered.
    static constexpr qint64 kQueryIntervalMs = 60000;

    // Made on the first call, which must come from the GUI thread.
    static VXDeviceUpgradeManager *getInstance();
    ~VXDeviceUpgradeManager() override;
    // Back to a fresh process's manager, keeping its connections and power
    // inhibitor: no cached answers or query times, production servers, no
    // upgrade, model or controller, an empty firmware cache. Answers and
    // downloads still out are dropped unheard.
    static void resetForTests();

    // Where downloaded firmware files lie, ending in "/"; not made here.
    static QString firmwareCacheDir();

    // --- the servers' answers

    // Asks the type's client service for its answer unless a cached one may
    // serve or a query for the type is still out; the result is announced as
    // sigRemoteInfoUpdated. A forced query during an upgrade counts as not
    // forced.
    void queryRemoteVer(DeviceType type, bool force);
    // False when nothing is cached for the type.
    bool isNeedUpgrade(DeviceType type, const VXDeviceLocalInfo &localInfo);
    // The cached answer's release notes by lower-case language key; empty,
    // with a query started, when nothing is cached.
    QMap<QString, QString> getRemoteInfo(DeviceType type);
    // The cached answer's version; empty, with a query started, when nothing
    // is cached.
    QString getRemoteVersion(DeviceType type);
    // Every client service made from now on asks the test servers.
    void useTestServer();

    // --- the upgrade

    // Marks the start (true) or the end (false) of an upgrade. Receivers of
    // sigStartOrDone still read the previous isUpgradeMode. The end releases
    // or stops a live controller and empties the firmware cache.
    void onUpgradeStartOrDone(bool isStart);
    // Prepares the upgrade from the cached answer: info model, then files.
    void startDeviceUpgrade(DeviceType type, const VXDeviceLocalInfo &localInfo);
    // The same with the firmware JSON and files of a local folder.
    void startLocalDeviceUpgrade(DeviceType type, const VXDeviceLocalInfo &localInfo, QString dir,
                                 QString jsonName);
    // Whether an upgrade runs, and whether its device is expected to restart.
    // Any thread may ask, also while the manager is being destroyed at exit.
    static bool isUpgradeMode();
    static bool isWaitingRestart();
    void setWaitingRestart(bool waiting);
    // Hands the status byte of the device's version-update acknowledgement to
    // the live controller.
    void onDeviceVerUpdAck(int status);
    // Removes the regular files directly in the firmware cache folder, and
    // the folder when that leaves it empty.
    static void cleanupFirmwareCache();

    // The inhibitor held while an upgrade runs; the platform's unless set.
    void setPowerInhibitor(std::unique_ptr<PowerInhibitor> inhibitor);

signals:
    void sigRemoteInfoUpdated(DeviceType type);
    void sigStartOrDone(bool isStart);
    void sigDownloadFailed();
    void sigControlReleaseComplete();
    void sigJsonInfoUpdated();

public slots:
    // Every file of the upgrade is present: the controller is built and
    // started.
    void onFileDownloadComplete(DeviceType type);
    void releaseUpgradeControl();

private:
    VXDeviceUpgradeManager();

    std::shared_ptr<VXDeviceClientSevice> createClientService(DeviceType type);
    void notifyCachedRemoteInfo(DeviceType type);
    // Caches a good answer in place of the type's earlier one.
    void storeRemoteInfo(DeviceType type, VXDeviceRemoteInfo *info);
    bool initUpgradeModel(DeviceType type, VXDeviceRemoteInfo *remoteInfo, const VXDeviceLocalInfo &localInfo);
    void downloadNeedFiles(DeviceType type, VXDeviceRemoteInfo *remoteInfo);
    void resetLocalUpgrade();
    // The preparation failed: nothing of it may reach the device.
    void failPreparation();

    QPointer<QNetworkAccessManager> networkManager;
    bool useProductionServer = true;
    QMap<DeviceType, qint64> lastQueryTimes;
    QMap<DeviceType, VXDeviceRemoteInfo *> remoteInfos;
    QList<VXDeviceRemoteInfo *> retiredRemoteInfos;
    std::shared_ptr<VXUpgradeInfoModel> upgradeInfoModel;
    // Set once a file of the current model could not be had, or the upgrade
    // ended: its completion then builds no controller.
    bool upgradeInfoModelFailed = false;
    QPointer<BaseDeviceUpgradeController> upgradeController;
    bool localUpgrade = false;
    QString localUpgradeDir;
    QString localUpgradeJson;
    std::unique_ptr<PowerInhibitor> powerInhibitor;
};
