/*
 * Implements the upgrade manager singleton. It caches one server answer per device type, throttles
 * repeated queries, and makes a fresh client service for each step. It then drives an upgrade from
 * the info model, through the file downloads, to building and releasing the controller. Two
 * process-wide atomic flags hold the upgrade mode and the restart wait for other threads. Replaced
 * answers that the current model still points to are retired rather than deleted, and both lists
 * are freed with the manager.
 */
#include "VXDeviceUpgradeManager.h"

#include "BaseDeviceUpgradeController.h"
#include "PowerInhibitor.h"
#include "VXDeviceClientSevice.h"
#include "VXDeviceUpgradeUtils.h"
#include "VXUpgradeInfoModel.h"
#include "VXUpgradeModule.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/controller/upgrade/DeviceUpgradeHelper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {

// startLocalDeviceUpgrade and initUpgradeModel refuse this type value before they set anything up.
constexpr DeviceType kUnknownType = DeviceType(0xFFFF);

// Outside the object: the USB device manager's passes read them from their
// own thread until they stop, which at exit may be after this manager went.
std::atomic<bool> g_upgradeMode{false};
std::atomic<bool> g_waitingRestart{false};

// A child of the controller whose only job is to hold a share of the info model until the
// controller's children are destroyed.
class ModelShare : public QObject
{
public:
    ModelShare(std::shared_ptr<VXUpgradeInfoModel> model, QObject *owner)
        : QObject(owner)
        , model_(std::move(model))
    {
    }

private:
    std::shared_ptr<VXUpgradeInfoModel> model_;
};

} // namespace

VXDeviceUpgradeManager *VXDeviceUpgradeManager::getInstance()
{
    // As a function-local static it is built on first use and destroyed at program exit, after the
    // event loop has ended.
    static VXDeviceUpgradeManager instance;
    return &instance;
}

VXDeviceUpgradeManager::VXDeviceUpgradeManager()
    : QObject(nullptr)
    , networkManager(new QNetworkAccessManager(this))
{
    // The registration lets DeviceType travel through queued signal connections such as
    // sigRemoteInfoUpdated.
    qRegisterMetaType<DeviceType>("DeviceType");
}

VXDeviceUpgradeManager::~VXDeviceUpgradeManager()
{
    // Dropping all connections first keeps the teardown below from emitting into receivers that
    // may already be gone.
    disconnect();
    // No event loop is left to run a deleteLater.
    delete upgradeController.data();
    cleanupFirmwareCache();
    if (powerInhibitor)
        powerInhibitor->release();
    // A record is never in both lists: storeRemoteInfo retires only a record it has just taken out
    // of remoteInfos, so each record is deleted once.
    qDeleteAll(retiredRemoteInfos);
    qDeleteAll(remoteInfos);
}

void VXDeviceUpgradeManager::resetForTests()
{
    VXDeviceUpgradeManager *manager = getInstance();
    // The replies go with their network manager, and with them the
    // callbacks that would store an answer or count a file.
    delete manager->networkManager.data();
    // A new network manager is made so that services built after the reset still have one.
    manager->networkManager = new QNetworkAccessManager(manager);
    delete manager->upgradeController.data();
    manager->upgradeInfoModel.reset();
    manager->upgradeInfoModelFailed = false;
    manager->resetLocalUpgrade();
    manager->useProductionServer = true;
    manager->lastQueryTimes.clear();
    qDeleteAll(manager->retiredRemoteInfos);
    manager->retiredRemoteInfos.clear();
    qDeleteAll(manager->remoteInfos);
    manager->remoteInfos.clear();
    // exchange reports whether an upgrade was marked, so the inhibitor is released only when a
    // start had held it.
    if (g_upgradeMode.exchange(false) && manager->powerInhibitor)
        manager->powerInhibitor->release();
    g_waitingRestart.store(false);
    cleanupFirmwareCache();
}

QString VXDeviceUpgradeManager::firmwareCacheDir()
{
    return FileStoreManager::getCachesPath() + QStringLiteral("firmware/");
}

// --- the servers' answers ---------------------------------------------------

void VXDeviceUpgradeManager::queryRemoteVer(DeviceType type, bool force)
{
    // During an upgrade, or while waiting for the device to restart, a forced refresh is demoted
    // to a normal query, which a cached answer can satisfy.
    if (force && (g_upgradeMode.load() || g_waitingRestart.load())) {
        qInfo() << "device is upgrading, ignore force refresh! type:" << int(type);
        force = false;
    }
    // An unforced query with a cached answer only re-announces it and never asks the server.
    if (remoteInfos.contains(type) && !force) {
        emit sigRemoteInfoUpdated(type);
        return;
    }
    const qint64 now = currentTimeMs();
    // A type has an entry only while its query is unanswered, because the callback removes it.
    // Example: sent at 10000 ms with now at 40000 ms gives 30000, which is below 60000, so the
    // query is skipped.
    if (const auto sent = lastQueryTimes.constFind(type); sent != lastQueryTimes.constEnd()) {
        // Unsigned, so that a time stamp later than now counts as expired.
        if (quint64(now) - quint64(sent.value()) < quint64(kQueryIntervalMs)) {
            qInfo() << "query remote ver too frequently, ignore! type:" << int(type);
            // The caller still hears sigRemoteInfoUpdated when a cached answer exists; otherwise
            // nothing is emitted.
            notifyCachedRemoteInfo(type);
            return;
        }
    }
    const std::shared_ptr<VXDeviceClientSevice> service = createClientService(type);
    if (!service) {
        qCritical() << "gen client service failed! type:" << int(type);
        notifyCachedRemoteInfo(type);
        return;
    }
    // The entry marks the query as outstanding until its callback removes it. It is not written
    // when no service could be made.
    lastQueryTimes.insert(type, currentTimeMs());
    QPointer<VXDeviceUpgradeManager> self(this);
    // The lambda captures the service to keep it alive until the answer arrives. The QPointer lets
    // a callback that outlives the manager free the record without touching the manager.
    service->getRemoteInfo([service, self, type](bool ok, VXDeviceRemoteInfo *info) {
        if (!self) {
            delete info;
            return;
        }
        // The query is over either way, so the next one for this type is not throttled.
        self->lastQueryTimes.remove(type);
        if (ok && info) {
            self->storeRemoteInfo(type, info);
            emit self->sigRemoteInfoUpdated(type);
            return;
        }
        // A failed or empty answer keeps the earlier cached record and re-announces it, if there
        // is one.
        delete info;
        self->notifyCachedRemoteInfo(type);
    });
}

bool VXDeviceUpgradeManager::isNeedUpgrade(DeviceType type, const VXDeviceLocalInfo &localInfo)
{
    // Only the cached answer is judged here; unlike the getters below, no query is started.
    VXDeviceRemoteInfo *remoteInfo = remoteInfos.value(type);
    if (!remoteInfo)
        return false;
    const std::shared_ptr<VXDeviceClientSevice> service = createClientService(type);
    if (!service) {
        qCritical() << "gen client service failed! type:" << int(type);
        return false;
    }
    return service->isNeedUpgrade(remoteInfo, localInfo);
}

QMap<QString, QString> VXDeviceUpgradeManager::getRemoteInfo(DeviceType type)
{
    // On a miss an unforced query starts, and its later sigRemoteInfoUpdated brings the answer.
    if (const VXDeviceRemoteInfo *remoteInfo = remoteInfos.value(type))
        return remoteInfo->releaseNotes;
    queryRemoteVer(type, false);
    return {};
}

QString VXDeviceUpgradeManager::getRemoteVersion(DeviceType type)
{
    if (const VXDeviceRemoteInfo *remoteInfo = remoteInfos.value(type))
        return remoteInfo->version;
    queryRemoteVer(type, false);
    return {};
}

void VXDeviceUpgradeManager::useTestServer()
{
    useProductionServer = false;
}

std::shared_ptr<VXDeviceClientSevice> VXDeviceUpgradeManager::createClientService(DeviceType type)
{
    std::shared_ptr<VXDeviceClientSevice> service =
        VXUpgradeModule::createClientService(type, useProductionServer, networkManager);
    // Each service is new; while a local upgrade is prepared, it gets the manager's folder and
    // JSON name.
    if (service && localUpgrade)
        service->setLocalUpgrade(localUpgradeDir, localUpgradeJson);
    return service;
}

void VXDeviceUpgradeManager::notifyCachedRemoteInfo(DeviceType type)
{
    if (remoteInfos.contains(type))
        emit sigRemoteInfoUpdated(type);
}

void VXDeviceUpgradeManager::storeRemoteInfo(DeviceType type, VXDeviceRemoteInfo *info)
{
    VXDeviceRemoteInfo *replaced = remoteInfos.value(type);
    remoteInfos.insert(type, info);
    // A first record, or the same pointer stored again, leaves nothing to free.
    if (!replaced || replaced == info)
        return;
    // The model and its controller may still read the one they were built on.
    if (upgradeInfoModel && upgradeInfoModel->getRemoteInfo() == replaced)
        retiredRemoteInfos.append(replaced);
    else
        delete replaced;
}

// --- the upgrade ------------------------------------------------------------

void VXDeviceUpgradeManager::onUpgradeStartOrDone(bool isStart)
{
    qDebug() << "ready send sigStartOrDone!";
    emit sigStartOrDone(isStart);
    // exchange serves as a plain atomic store; the old value is ignored.
    g_upgradeMode.exchange(isStart);
    if (isStart) {
        // The platform inhibitor is made lazily, only when setPowerInhibitor supplied none.
        if (!powerInhibitor)
            powerInhibitor = createSystemPowerInhibitor();
        powerInhibitor->hold();
    } else {
        // The end also clears the restart wait and the local folder, and marks the model failed,
        // so a download that finishes late builds no controller.
        g_waitingRestart.exchange(false);
        resetLocalUpgrade();
        upgradeInfoModelFailed = true;
        if (powerInhibitor)
            powerInhibitor->release();
        if (upgradeController) {
            // A controller that can be released now is deleted later. One that cannot is told
            // stopUpgrade, and its later sigReadyReleaseSelf releases it.
            if (upgradeController->canRelease()) {
                qInfo() << "release upgrade controller!";
                releaseUpgradeControl();
            } else {
                qInfo() << "stop upgrade contorller!";
                upgradeController->stopUpgrade();
            }
            cleanupFirmwareCache();
        }
    }
    qDebug() << "upgradeStartOrDone end!";
}

void VXDeviceUpgradeManager::startDeviceUpgrade(DeviceType type, const VXDeviceLocalInfo &localInfo)
{
    VXDeviceRemoteInfo *remoteInfo = remoteInfos.value(type);
    if (!remoteInfo) {
        qInfo() << "no json info! type:" << int(type);
        emit sigDownloadFailed();
        return;
    }
    // A failed model also drops the local folder, so services made later go back to the servers.
    if (!initUpgradeModel(type, remoteInfo, localInfo)) {
        qInfo() << "model not ok! type:" << int(type);
        resetLocalUpgrade();
        emit sigDownloadFailed();
        return;
    }
    downloadNeedFiles(type, remoteInfo);
}

bool VXDeviceUpgradeManager::initUpgradeModel(DeviceType type, VXDeviceRemoteInfo *remoteInfo,
                                              const VXDeviceLocalInfo &localInfo)
{
    if (type == kUnknownType)
        return false;
    std::shared_ptr<VXUpgradeInfoModel> model = VXUpgradeModule::createUpgradeInfoModel(type);
    if (!model) {
        qCritical() << "Failed to create upgrade model for type:" << int(type);
        return false;
    }
    model->setLocalInfo(localInfo);
    // storeRemoteInfo compares against this record and retires it, rather than deleting it, while
    // this model still refers to it.
    model->setRemoteInfo(remoteInfo);
    // Replacing the model drops the manager's share of the old one; a controller's ModelShare may
    // still keep that one alive.
    upgradeInfoModel = std::move(model);
    upgradeInfoModelFailed = false;
    // The model signals once every needed file has been added, and onFileDownloadComplete then
    // builds the controller.
    connect(upgradeInfoModel.get(), &VXUpgradeInfoModel::sigFileDownloadComplete, this,
            &VXDeviceUpgradeManager::onFileDownloadComplete);
    emit sigJsonInfoUpdated();
    return true;
}

void VXDeviceUpgradeManager::downloadNeedFiles(DeviceType type, VXDeviceRemoteInfo *remoteInfo)
{
    // A local upgrade reads its files straight from the chosen folder, while a server upgrade
    // fills the cache folder.
    const QString dir = localUpgrade ? localUpgradeDir : firmwareCacheDir();
    qDebug() << "Firmware download path:" << dir;
    if (!QDir().mkpath(dir)) {
        qCritical() << "Failed to create firmware cache directory:" << dir;
        failPreparation();
        return;
    }
    const std::shared_ptr<VXDeviceClientSevice> service = createClientService(type);
    if (!service) {
        qCritical() << "gen client service failed! type:" << int(type);
        failPreparation();
        return;
    }
    // A package short of files would never complete the model.
    const int named = service->countPackageFiles(remoteInfo);
    // When the count is -1 the service cannot tell, and the check is skipped. Example: 2 named
    // files against 3 needed fails before any download starts.
    if (named >= 0 && named < upgradeInfoModel->getNeedFileCount()) {
        qCritical() << "firmware package names" << named << "files, the upgrade needs"
                    << upgradeInfoModel->getNeedFileCount() << "! type:" << int(type);
        failPreparation();
        return;
    }
    QPointer<VXDeviceUpgradeManager> self(this);
    // The captured service stays alive for the whole download. Each finished file goes to the
    // model, and each reported failure calls failPreparation.
    service->downloadNeedFiles(dir, remoteInfo, [service, self](QString path, VXDonwloadSta sta, int progress) {
        qDebug() << "download callback, path:" << path << ", sta:" << int(sta) << ", process:" << progress;
        if (!self)
            return;
        switch (sta) {
        case DownloadDone:
            // The model can be gone after resetForTests, so it is checked before use.
            if (self->upgradeInfoModel)
                self->upgradeInfoModel->addDownloadedFile(path);
            break;
        case DownloadFailed:
            self->failPreparation();
            break;
        case Downloading:
            break;
        }
    });
}

void VXDeviceUpgradeManager::failPreparation()
{
    upgradeInfoModelFailed = true;
    resetLocalUpgrade();
    emit sigDownloadFailed();
}

void VXDeviceUpgradeManager::resetLocalUpgrade()
{
    localUpgrade = false;
    localUpgradeDir.clear();
    localUpgradeJson.clear();
}

void VXDeviceUpgradeManager::startLocalDeviceUpgrade(DeviceType type, const VXDeviceLocalInfo &localInfo,
                                                     QString dir, QString jsonName)
{
    if (type == kUnknownType) {
        qInfo() << "unknown device type!";
        emit sigDownloadFailed();
        return;
    }
    if (!QDir(dir).exists()) {
        qCritical() << "local upgrade source dir not exist:" << dir;
        emit sigDownloadFailed();
        return;
    }
    // absolutePath drops any trailing separator, so exactly one "/" is appended. Example: "fw/"
    // run from /work becomes "/work/fw/".
    localUpgradeDir = QDir(dir).absolutePath() + QLatin1Char('/');
    localUpgradeJson = jsonName;
    // The flag is set before the service is made, so createClientService points it at the folder.
    localUpgrade = true;
    const std::shared_ptr<VXDeviceClientSevice> service = createClientService(type);
    if (!service) {
        qCritical() << "gen client service failed! type:" << int(type);
        resetLocalUpgrade();
        emit sigDownloadFailed();
        return;
    }
    QPointer<VXDeviceUpgradeManager> self(this);
    // In local mode this callback runs before getRemoteInfo returns, so the whole preparation, up
    // to starting the downloads, happens inside this call.
    service->getRemoteInfo([service, self, type, localInfo](bool ok, VXDeviceRemoteInfo *info) {
        if (!self) {
            delete info;
            return;
        }
        if (!ok || !info) {
            delete info;
            qCritical() << "parse local upgrade json failed! type:" << int(type);
            self->resetLocalUpgrade();
            emit self->sigDownloadFailed();
            return;
        }
        // The local answer replaces any cached server answer for the type, and startDeviceUpgrade
        // reads it back from the cache.
        self->storeRemoteInfo(type, info);
        emit self->sigRemoteInfoUpdated(type);
        self->startDeviceUpgrade(type, localInfo);
    });
}

bool VXDeviceUpgradeManager::isUpgradeMode()
{
    return g_upgradeMode.load();
}

bool VXDeviceUpgradeManager::isWaitingRestart()
{
    return g_waitingRestart.load();
}

void VXDeviceUpgradeManager::setWaitingRestart(bool waiting)
{
    g_waitingRestart.exchange(waiting);
}

void VXDeviceUpgradeManager::onDeviceVerUpdAck(int status)
{
    // Without a live controller the acknowledgement is dropped.
    if (upgradeController)
        upgradeController->onDeviceVerUpdAck(status);
}

void VXDeviceUpgradeManager::setPowerInhibitor(std::unique_ptr<PowerInhibitor> inhibitor)
{
    // The earlier inhibitor is destroyed here, and the next upgrade start holds the new one.
    powerInhibitor = std::move(inhibitor);
}

void VXDeviceUpgradeManager::onFileDownloadComplete(DeviceType type)
{
    if (upgradeInfoModelFailed) {
        qInfo() << "firmware files complete after the preparation failed or ended, no controller! type:"
                << int(type);
        return;
    }
    // The QPointer now tracks the new controller. An earlier controller that is still stopping is
    // left to the connection below.
    upgradeController = DeviceUpgradeHelper::getInstance()->createUpgController(type);
    if (!upgradeController)
        return;
    // A controller that finishes its stop after a next upgrade built another
    // goes alone: the release belongs to the current one.
    BaseDeviceUpgradeController *made = upgradeController.data();
    connect(made, &BaseDeviceUpgradeController::sigReadyReleaseSelf, this, [this, made] {
        if (made == upgradeController.data()) {
            releaseUpgradeControl();
            return;
        }
        qInfo() << "release stopped upgrade controller of an earlier upgrade!";
        made->deleteLater();
    });
    // The controller empties its model when it goes, which may be after a
    // next upgrade replaced the model here: a child of it keeps a share, and
    // children go after the controller's own destructor has run.
    new ModelShare(upgradeInfoModel, upgradeController.data());
    // Only a controller that accepts the model is started; one that refuses stays until the
    // upgrade ends.
    if (upgradeController->initUpgradeModel(upgradeInfoModel.get())) {
        qInfo() << "initUpgradeModel success, type:" << int(type);
        upgradeController->startUpgradeDevice();
    }
}

void VXDeviceUpgradeManager::releaseUpgradeControl()
{
    qDebug() << "release upgrade controller!";
    // deleteLater lets a controller finish the slot it is running when it asks to be released, and
    // the QPointer clears once it is deleted.
    if (upgradeController)
        upgradeController->deleteLater();
    // The signal is emitted even when no controller existed.
    emit sigControlReleaseComplete();
}

void VXDeviceUpgradeManager::cleanupFirmwareCache()
{
    const QString path = firmwareCacheDir();
    QDir dir(path);
    if (!dir.exists()) {
        qDebug() << "Firmware cache directory does not exist, nothing to clean.";
        return;
    }
    qInfo() << "Cleaning up firmware cache directory:" << path;
    int removed = 0;
    // Only regular files directly in the folder are removed; symbolic links and subfolders stay.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (QFile::remove(entry.absoluteFilePath())) {
            qDebug() << "Removed firmware file:" << entry.fileName();
            ++removed;
        } else {
            qWarning() << "Failed to remove firmware file:" << entry.fileName();
        }
    }
    qInfo() << "Firmware cache cleanup completed. Removed" << removed << "files.";
    // rmdir runs only when nothing is left, so a file that could not be removed keeps the folder.
    if (dir.isEmpty() && dir.rmdir(path))
        qDebug() << "Removed empty firmware cache directory.";
}
