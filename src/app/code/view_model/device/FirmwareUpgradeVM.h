#pragma once

// The firmware-upgrade dialog's side of an upgrade: it locks the device to
// upgrade, checks that it may start, starts the HID upgrade, follows its
// progress and end, and cancels it. One device is upgraded at a time, so
// reports are taken for the locked device whatever key they carry.

#include "frameworks/upgrade/base/VXDeviceUpgradeTypes.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>

// Why a start was refused with a message to the user.
enum class FirmwareUpgradeErrType : std::uint8_t {
    BatteryLow = 1,
};
Q_DECLARE_METATYPE(FirmwareUpgradeErrType)

class FirmwareUpgradeVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int upgradeStatusNum READ upgradeStatusNum NOTIFY upgradeStatusChanged)
    Q_PROPERTY(int upgradeProgress READ upgradeProgress NOTIFY upgradeProgressChanged)
    Q_PROPERTY(QString upgradingDeviceKey READ upgradingDeviceKey NOTIFY upgradingDeviceKeyChanged)

public:
    // A wireless camera below this battery level is not upgraded.
    static constexpr int kMinBatteryLevel = 50;

    explicit FirmwareUpgradeVM(QObject *parent = nullptr);

    int upgradeStatusNum() const { return int(upgradeStatus_); }
    int upgradeProgress() const { return upgradeProgress_; }
    QString upgradingDeviceKey() const { return currentUpgradeDeviceKey_; }

    Q_INVOKABLE void setUpgradeDevice(const QString &deviceKey);
    // Locks the device even when the start is refused.
    Q_INVOKABLE void startUpgrade(const QString &deviceKey);
    // Starts without the checks; the state becomes `status` once started.
    Q_INVOKABLE void changeUpgradeStatusNum(const QString &deviceKey, UpgradeStatus status);
    Q_INVOKABLE void cancelUpgrade();
    // Back to idle and unlocked; the progress stays.
    Q_INVOKABLE void initUpgradeStatus();

signals:
    void upgradeStatusChanged();
    void upgradeProgressChanged();
    void upgradingDeviceKeyChanged();
    void sigShowFirmwareUpgradeAbnormalInfo(QString deviceKey, FirmwareUpgradeErrType err);
    void sigShowFirmwareUpgradeAbnormalDlg(QString deviceKey, QString errTips = QString());

public slots:
    void onUpgradeProgressChanged(QString deviceKey, int progress);
    void onUpgradeStatusChanged(QString deviceKey, UpgradeStatus status);

private:
    void setUpgradeStatus(UpgradeStatus status);
    bool validateUpgrade(const QString &deviceKey);
    void setUpgradeProgress(int progress);
    // An upgrade that was running fails; in any other state nothing happens.
    void failRunningUpgrade();
    // Whether a report may be applied: a device is locked. Another key than
    // the locked one is applied after a warning.
    bool acceptsReport(const char *what, const QString &deviceKey) const;

    QString currentUpgradeDeviceKey_;
    UpgradeStatus upgradeStatus_ = UpgradeStatus::Idle;
    int upgradeProgress_ = 0;
    // The success shown came from a full progress bar, not from the device:
    // the device may still report the upgrade as failed.
    bool succeededByProgress_ = false;
};
