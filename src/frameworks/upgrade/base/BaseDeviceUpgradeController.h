#pragma once

#include "frameworks/qt/device/LineTaskObjet.h"

#include <QByteArray>
#include <QMetaType>

class VXUpgradeInfoModel;

// A controller's reported state; the last two are final.
enum UpgradeState : qint32 {
    UpgradeStarted = 0,
    Upgrading = 1,
    UpgradeFailed = 2,
    UpgradeSucceeded = 3,
};

// The 3-bit chip code of a device's chip-upgrade acknowledgement (the HID
// protocol's library device type); the plain upgrade start gives 0. Codes 1
// and 4 to 7 may arrive too; no controller acts on them.
enum UpgradeICType : qint32 {
    MainIC = 0,
    CskIC = 2,
    MotorIC = 3,
};

Q_DECLARE_METATYPE(UpgradeState)
Q_DECLARE_METATYPE(UpgradeICType)

// Common base of the controllers that flash one device's firmware after its
// files are downloaded. One controller exists per upgrade; the upgrade
// manager owns it, hands it the info model, starts it, and releases or stops
// it when the upgrade ends. Lives on the GUI thread; every operation here is
// called there.
class BaseDeviceUpgradeController : public LineTaskObjet
{
    Q_OBJECT
public:
    // Clears the downloaded files of the model in model_, if any; the model's
    // owner keeps it alive until then.
    ~BaseDeviceUpgradeController() override;

    // Keeps model (not owned). True: ready, the manager goes on with
    // startUpgradeDevice; false: the controller reports UpgradeFailed itself.
    virtual bool initUpgradeModel(VXUpgradeInfoModel *model);
    virtual void startUpgradeDevice();
    // The device accepted the start of an upgrade of the chip with this code.
    virtual void startUpgradeIC(UpgradeICType type);
    // The device is back after the restart announced with sigWaitingRestart.
    virtual void onDeviceRestartComplete();
    // True when nothing runs that destruction would break; otherwise the
    // manager calls stopUpgrade and waits for sigReadyReleaseSelf.
    virtual bool canRelease();
    virtual void stopUpgrade();
    // The status byte of the device's version-update acknowledgement (0x20
    // accepted).
    virtual void onDeviceVerUpdAck(int status);

signals:
    // Overall progress in percent.
    void sigProgressUpdate(int progress);
    void sigUpgradeStatusChanged(UpgradeState state);
    // The device is about to restart; its disappearance is expected.
    void sigWaitingRestart();
    // A 32-byte HID report for the device.
    void sigSendHidCmd(QByteArray cmd, int length);
    // A stop asked for with stopUpgrade has completed; the controller may go.
    void sigReadyReleaseSelf();

public slots:
    // For parts whose stop completes later.
    void stopUpgradeComplete();

protected:
    explicit BaseDeviceUpgradeController(QObject *parent);

    VXUpgradeInfoModel *model_ = nullptr;
};
