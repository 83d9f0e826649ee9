/*
 * Burns one image into a Sonix camera on a std::thread. The constructor takes the camera control
 * for the helper's current device, and initUpgradeModel checks the remote info and refuses a
 * device whose version is newer. startUpgradeDevice picks the image file and starts
 * upgradeScDevice. Every outcome sets isFinished_, which canRelease returns, and reaches the
 * listeners through addTask.
 */
#include "SonixUpgradeController.h"

#include "DeviceUpgradeHelper.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/platform/SonixCameraCtrl.h"
#include "frameworks/qt/tool/MonotonicClock.h"
#include "frameworks/upgrade/base/PostDeviceClientSevice.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeUtils.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"
#include "platform/upgrade_sdk/MotorUpgrade/motor_upgrade_common.h"

#include <QDebug>
#include <QFile>

namespace {

// The four 64 KiB blocks at the start of the serial flash.
constexpr unsigned kEraseBlocks[] = {0x00000, 0x10000, 0x20000, 0x30000};
// A block that erased faster than this is still given a whole second.
constexpr qint64 kQuickEraseMs = 500;
// Target time per erased block. A block erased in 120 ms is followed by an 880 ms sleep, while a
// block that takes 500 to 999 ms gets no sleep.
constexpr qint64 kErasePaceMs = 1000;

} // namespace

SonixUpgradeController::SonixUpgradeController(QObject *parent)
    : BaseDeviceUpgradeController(parent)
{
    // A missing device or control refuses the upgrade, but the object is still built, and
    // upgradeScDevice checks scCtrl_ again.
    const VXUsbDevice *device = DeviceUpgradeHelper::getInstance()->getCurDevice();
    if (!device) {
        qCritical() << "handle is null!";
        reportRefused();
        return;
    }
    scCtrl_ = UsbDeviceManager::getInstance()->getSonixCameraCtrl(*device);
    if (!scCtrl_) {
        qCritical() << "getSonixCameraCtrl fail!";
        reportRefused();
    }
}

SonixUpgradeController::~SonixUpgradeController()
{
    qDebug() << "~SonixUpgradeController";
    // The thread captures this, so it must finish before any member is destroyed.
    if (upgThread_.joinable())
        upgThread_.join();
    // Reset only after the join, once no thread can use the control.
    scCtrl_.reset();
}

bool SonixUpgradeController::initUpgradeModel(VXUpgradeInfoModel *model)
{
    if (!model) {
        reportRefused();
        return false;
    }
    // The base init runs before the checks, so even a model that is refused below has already been
    // passed to it.
    BaseDeviceUpgradeController::initUpgradeModel(model);
    VXDeviceRemoteInfo *remote = model->getRemoteInfo();
    if (!remote) {
        qCritical() << "remoteInfo is null!";
        reportRefused();
        return false;
    }
    // Only a PostDeviceRemoteInfo carries the file groups that startUpgradeDevice reads.
    remoteInfo_ = dynamic_cast<PostDeviceRemoteInfo *>(remote);
    if (!remoteInfo_) {
        qCritical() << "remoteInfo cast fail!";
        reportRefused();
        return false;
    }
    const QString localVersion = model->getLocalInfo().displayVersion;
    const QString remoteVersion = remoteInfo_->version;
    // With no local version there is nothing to compare, so the burn goes ahead.
    if (localVersion.isEmpty())
        return true;
    // Only a result of 1 refuses; any other result lets the upgrade proceed.
    if (compareDottedVersion(localVersion, remoteVersion) == 1) {
        qDebug() << "no need to upgrade, local version:" << localVersion << ", remote version:" << remoteVersion;
        reportRefused();
        return false;
    }
    // An equal version is burnt again.
    return true;
}

void SonixUpgradeController::startUpgradeDevice()
{
    const QString folder = VXDeviceUpgradeManager::firmwareCacheDir();
    QString filePath;
    int fileSize = 0;
    if (remoteInfo_) {
        // The last file of the last group is the image; the download has
        // checked every file's sum.
        for (const FirmwareItem &group : std::as_const(remoteInfo_->firmwares)) {
            for (const CtrlItem &file : group.list) {
                filePath = firmwareFilePath(folder, file.url);
                fileSize = localFileSize(filePath);
            }
        }
    }
    // A path that was never set, or a size of zero or less, refuses the upgrade; qMax only clamps
    // the size that is logged.
    if (filePath.isEmpty() || fileSize <= 0) {
        qWarning() << "Upg info err, filePath:" << filePath << ", fileSize:" << qMax(fileSize, 0);
        reportRefused();
        return;
    }
    // filePath is copied into the thread. upgThread_ must not hold a joinable thread here, because
    // assigning onto one calls std::terminate.
    upgThread_ = std::thread([this, filePath] {
        setCurrentThreadName("[UPGRADE][Sonix upgrade]");
        upgradeScDevice(filePath);
    });
}

void SonixUpgradeController::onDeviceRestartComplete() {}

bool SonixUpgradeController::canRelease()
{
    return isFinished_;
}

// A burn, once started, is not interrupted; it ends through reportBurnEnd.
void SonixUpgradeController::stopUpgrade() {}

void SonixUpgradeController::burnProgress(void *context, float fraction)
{
    qInfo() << "burnerFW process:" << fraction;
    auto *controller = static_cast<SonixUpgradeController *>(context);
    if (!controller)
        return;
    // This runs on the burning thread. The percent is computed here and emitted from a queued
    // task; for example, 0.457 becomes 45.
    const int percent = int(double(fraction) * 100.0);
    controller->addTask([controller, percent] { emit controller->sigProgressUpdate(percent); });
}

void SonixUpgradeController::reportRefused()
{
    // Nothing runs: the manager may release the controller as soon as the
    // upgrade ends.
    isFinished_ = true;
    // Queued like every other report, so even a refusal from the constructor is emitted only after
    // construction.
    addTask([this] { emit sigUpgradeStatusChanged(UpgradeFailed); });
}

void SonixUpgradeController::reportBurnEnd(bool succeeded)
{
    addTask([this, succeeded] {
        // isFinished_ is set in the same task as the report, so canRelease turns true together
        // with it.
        isFinished_ = true;
        emit sigUpgradeStatusChanged(succeeded ? UpgradeSucceeded : UpgradeFailed);
    });
}

void SonixUpgradeController::upgradeScDevice(QString filePath)
{
    if (!scCtrl_) {
        qCritical() << "scCtrl_ is null";
        reportBurnEnd(false);
        return;
    }
    qInfo() << "upgradeScDevice filePath:" << filePath;
    QFile file(filePath);
    if (!file.exists()) {
        qCritical() << "file not exists:" << filePath;
        reportBurnEnd(false);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "failed to open file:" << file.errorString();
        reportBurnEnd(false);
        return;
    }
    // The image is read in full before the flash is touched, so a file error leaves the camera
    // unchanged.
    const QByteArray image = file.readAll();
    file.close();

    // Any nonzero result stops the burn before erasing.
    if (scCtrl_->setWriteProtectedSF(1) != 0) {
        qCritical() << "Failed to disable serial flash write protection.";
        reportBurnEnd(false);
        return;
    }
    for (const unsigned address : kEraseBlocks) {
        const qint64 begin = vx::clock::nowMs();
        qInfo() << "blockEraseSF begin:" << address;
        // A failed erase ends the burn, with the blocks before it already erased.
        if (scCtrl_->blockEraseSF(address) != 0) {
            qCritical() << "Failed to blockEraseSF:" << address;
            reportBurnEnd(false);
            return;
        }
        const qint64 elapsed = vx::clock::nowMs() - begin;
        qInfo() << "blockEraseSF end:" << address << ", elapsedMs:" << elapsed;
        if (elapsed < kQuickEraseMs) {
            qInfo() << "blockEraseSF sleepMs:" << (kErasePaceMs - elapsed);
            sleep_ms(unsigned(kErasePaceMs - elapsed));
        }
    }
    const int result =
        scCtrl_->burnerFW(image.constData(), int(image.size()), 0, &SonixUpgradeController::burnProgress, this, true);
    qInfo() << "burnerFW ret:" << result;
    // Only a negative result fails; zero and positive results go on to the restart.
    if (result < 0) {
        reportBurnEnd(false);
        return;
    }
    // A camera that does not restart still runs the new image after its
    // next power cycle.
    qInfo() << "restart ret:" << scCtrl_->restart();
    // restart's result is only logged, and success is reported either way.
    reportBurnEnd(true);
}
