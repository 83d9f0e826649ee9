/*
 * Tracks one firmware upgrade for the dialog, which reads its status, progress and locked device
 * key. startUpgrade locks a key, checks the record, and asks HidConfigManage to start. The HID
 * manager's progress and status reports then move the state, and are accepted only while a key is
 * locked. A full progress bar shows success early. A failure the device reports later can still
 * overturn it, which succeededByProgress_ tracks. cancelUpgrade and initUpgradeStatus return the
 * status to Idle and unlock the key.
 */
#include "FirmwareUpgradeVM.h"

#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/VideoDeviceManage.h"

#include <QCoreApplication>
#include <QDebug>

FirmwareUpgradeVM::FirmwareUpgradeVM(QObject *parent)
    : QObject(parent)
{
    HidConfigManage *hid = HidConfigManage::getInstance();
    connect(hid, &HidConfigManage::sigUpgradeProgressChanged, this, &FirmwareUpgradeVM::onUpgradeProgressChanged);
    connect(hid, &HidConfigManage::sigUpgradeStatusChanged, this, &FirmwareUpgradeVM::onUpgradeStatusChanged);
    // A camera that comes back while the upgrade manager is out of upgrade
    // mode did not finish its upgrade.
    connect(hid, &HidConfigManage::sigFailedUpgradeStaDuaringUpgrade, this, &FirmwareUpgradeVM::failRunningUpgrade);
    // Refusals are turned into a translated message for the dialog; only BatteryLow has one.
    connect(this, &FirmwareUpgradeVM::sigShowFirmwareUpgradeAbnormalInfo, this,
            [this](const QString &deviceKey, FirmwareUpgradeErrType err) {
                if (err == FirmwareUpgradeErrType::BatteryLow)
                    emit sigShowFirmwareUpgradeAbnormalDlg(
                        deviceKey, QCoreApplication::translate("TAVROSTUDIO", "FirmwareUpgradeBatteryLow"));
            });
}

void FirmwareUpgradeVM::setUpgradeDevice(const QString &deviceKey)
{
    if (deviceKey == currentUpgradeDeviceKey_)
        return;
    currentUpgradeDeviceKey_ = deviceKey;
    emit upgradingDeviceKeyChanged();
}

void FirmwareUpgradeVM::startUpgrade(const QString &deviceKey)
{
    // The key is locked before the checks, so it stays locked even when the start is refused.
    setUpgradeDevice(deviceKey);
    if (!validateUpgrade(deviceKey))
        return;
    changeUpgradeStatusNum(deviceKey, UpgradeStatus::InProgress);
}

void FirmwareUpgradeVM::changeUpgradeStatusNum(const QString &deviceKey, UpgradeStatus status)
{
    const bool started = HidConfigManage::getInstance()->upgradeFirmware(deviceKey);
    qInfo().noquote() << "validateUpgrade,upgradeFirmware: " + QString::fromLatin1(started ? "true" : "false");
    // The status changes only when the HID manager reports that the upgrade started.
    if (started)
        setUpgradeStatus(status);
}

void FirmwareUpgradeVM::cancelUpgrade()
{
    // An empty key is the controlled device's to the HID manager: the
    // dialog closes through here before anything was locked.
    HidConfigManage::getInstance()->cancelUpgradeFirmware(currentUpgradeDeviceKey_);
    // The HID manager receives the key before it is unlocked below. Status and progress are reset
    // so that a new dialog opens at Idle and 0.
    setUpgradeStatus(UpgradeStatus::Idle);
    upgradeProgress_ = 0;
    emit upgradeProgressChanged();
    setUpgradeDevice(QString());
}

void FirmwareUpgradeVM::initUpgradeStatus()
{
    setUpgradeStatus(UpgradeStatus::Idle);
    setUpgradeDevice(QString());
}

void FirmwareUpgradeVM::onUpgradeProgressChanged(QString deviceKey, int progress)
{
    // An unchanged value is dropped before logging. The value is compared with the stored progress
    // even when no device is locked.
    if (progress == upgradeProgress_)
        return;
    qInfo().noquote() << QStringLiteral("onUpgradeProgressChanged,deviceKey:%1 | currentUpgradeDeviceKey_:%2 | progress:%3")
                             .arg(deviceKey, currentUpgradeDeviceKey_)
                             .arg(progress);
    if (!acceptsReport("progress", deviceKey))
        return;
    setUpgradeProgress(progress);
}

void FirmwareUpgradeVM::onUpgradeStatusChanged(QString deviceKey, UpgradeStatus status)
{
    qInfo().noquote() << QStringLiteral("onUpgradeStatusChanged,deviceKey:%1 | currentUpgradeDeviceKey_:%2 | status:%3")
                             .arg(deviceKey, currentUpgradeDeviceKey_)
                             .arg(int(status));
    if (!acceptsReport("status", deviceKey))
        return;
    // Example: progress 100 set Succeeded with the flag. A later InFailed then turns it to
    // InFailed. Without the flag, only a running upgrade fails.
    if (status == UpgradeStatus::InFailed) {
        qInfo().noquote() << "onUpgradeStatusChanged,UpgradeStatus::InFailed,current Progress is:"
                                 + QString::number(upgradeProgress_);
        // A success that only a full progress bar showed gives way to the
        // device's own verdict.
        if (upgradeStatus_ == UpgradeStatus::Succeeded && succeededByProgress_)
            setUpgradeStatus(UpgradeStatus::InFailed);
        else
            failRunningUpgrade();
        return;
    }
    setUpgradeStatus(status);
    // setUpgradeStatus keeps the flag when the status does not change, such as a device Succeeded
    // after a progress-made Succeeded. This clears it so a later InFailed cannot overturn it.
    succeededByProgress_ = false;
    if (status == UpgradeStatus::Succeeded) {
        // The bar restarts at 0 once the device confirms success.
        upgradeProgress_ = 0;
        emit upgradeProgressChanged();
    }
}

void FirmwareUpgradeVM::setUpgradeStatus(UpgradeStatus status)
{
    if (status == upgradeStatus_)
        return;
    qInfo().noquote() << "setUpgradeStatus" << int(status);
    upgradeStatus_ = status;
    // Any real status change drops the progress-made mark.
    succeededByProgress_ = false;
    emit upgradeStatusChanged();
}

bool FirmwareUpgradeVM::validateUpgrade(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    if (!device) {
        qInfo().noquote() << "validateUpgrade,not find videoDevice";
        return false;
    }
    // Only wireless types are checked. Example: battery 49 is refused and shows the message, while
    // 50 passes.
    if (VideoDeviceManage::isWirelessDevice(device->getDeviceType()) && device->getBatteryLevel() < kMinBatteryLevel) {
        qInfo().noquote() << "validateUpgrade,battery < " + QString::number(kMinBatteryLevel);
        emit sigShowFirmwareUpgradeAbnormalInfo(deviceKey, FirmwareUpgradeErrType::BatteryLow);
        return false;
    }
    return true;
}

void FirmwareUpgradeVM::setUpgradeProgress(int progress)
{
    upgradeProgress_ = progress;
    emit upgradeProgressChanged();
    if (progress == 100 && upgradeStatus_ != UpgradeStatus::Succeeded) {
        // The mark is set after setUpgradeStatus, which clears it.
        setUpgradeStatus(UpgradeStatus::Succeeded);
        succeededByProgress_ = true;
    }
}

void FirmwareUpgradeVM::failRunningUpgrade()
{
    if (upgradeStatus_ == UpgradeStatus::InProgress)
        setUpgradeStatus(UpgradeStatus::InFailed);
}

bool FirmwareUpgradeVM::acceptsReport(const char *what, const QString &deviceKey) const
{
    // With no locked key every report is dropped, as after cancelUpgrade or initUpgradeStatus.
    if (currentUpgradeDeviceKey_.isEmpty())
        return false;
    if (deviceKey != currentUpgradeDeviceKey_)
        qWarning().noquote() << QStringLiteral("upgrade %1 key drift, locked:%2, incoming:%3, accepting (single-channel upgrade)")
                                    .arg(QLatin1String(what), currentUpgradeDeviceKey_, deviceKey);
    return true;
}
