#pragma once

// The one firmware upgrade the program runs at a time, on the device's side:
// the upgrading device and its HID control, the controller's commands to the
// device, the device's acknowledgements back to the controller, the device's
// restart, and the result for the HID configuration manager.

#include "app/code/DeviceType.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"
#include "frameworks/upgrade/base/BaseDeviceUpgradeController.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeTypes.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class UsbHidCtrl;
struct hid_device_;
typedef struct hid_device_ hid_device;

class DeviceUpgradeHelper : public QObject
{
    Q_OBJECT
public:
    using ControllerFactory = std::function<BaseDeviceUpgradeController *(DeviceType)>;

    // Product id of a wireless, battery-powered device whose HID worker keeps
    // reading during a chip upgrade.
    static constexpr ushort kNoPauseProductId = 0xDD;

    // Made on the first call, on the GUI thread, with its connections to the
    // USB device manager, the upgrade manager and the HID configuration
    // manager.
    static DeviceUpgradeHelper *getInstance();
    ~DeviceUpgradeHelper() override;
    // Ends the session as an idle end does and lets go of the HID control a
    // device was opened with, as a fresh process's helper holds none.
    static void resetForTests();

    // Takes the device to upgrade: in force mode the first listed device in
    // its upgrade-failed form, otherwise the listed device with this key,
    // with its HID control. False leaves the held device as it was.
    bool initHandleWithID(QString deviceKey, bool forceMode);
    // The controller the upgrade table names for the type, connected to this
    // helper; the caller owns it. Null when the table names none.
    BaseDeviceUpgradeController *createUpgController(DeviceType type);
    // Ends the upgrade; statuses 2 and 3 are reported for a held device.
    void finishUpgradeSession(UpgradeStatus status);

    // The upgrading device, null when none is held. Valid until the upgrade
    // ends or the device is taken again after its restart.
    const VXUsbDevice *getCurDevice() const;
    // The hidapi handle of the upgrading device's HID control, or null.
    hid_device *getHidHandle() const;

    // Acknowledgement decoders: true when the reply was one they handle,
    // whatever its status.
    bool onCmdStartAck(QByteArray data, size_t length, bool pauseHid);
    bool onCmdEndAck(QByteArray data, size_t length);
    bool onCmdVerUpdAck(QByteArray data, size_t length);

    // Where createUpgController gets its controllers; the upgrade table's
    // unless set. An empty factory restores that.
    void setControllerFactory(ControllerFactory factory);

signals:
    // The device accepted the start of the upgrade of a chip.
    void sigStartUpgradeIC(UpgradeICType type);
    // The upgrading device is back after its restart.
    void sigUpgradeDeviceRestart();

public slots:
    void onHidCmdSendReq(QByteArray recvData, int length);
    void onHidDataArrival(ushort vid, ushort pid, QString sn, QByteArray data, size_t length);
    // true pauses the upgrading device's HID worker, false resumes it.
    void restartHIDThread(bool isStop);
    void onUpgProgressChg(int progress);
    void onUpgStaChg(UpgradeState state);
    void onNewDeviceArrival(ushort vid, ushort pid, QString sn, uint index, QString product, ushort realProductId);
    void onDeviceRemoved(ushort vid, ushort pid, QString sn, uint index, ushort realProductId);
    void onUpgradeBtnClicked(const VXDeviceLocalInfo &localInfo);

private:
    DeviceUpgradeHelper();
    void initialize();
    QString curDeviceKey() const;
    QString describeArrival(ushort vid, ushort pid, const QString &sn) const;

    // The last upgrading device; held only while hasDevice_.
    VXUsbDevice curDevice_;
    bool hasDevice_ = false;
    std::shared_ptr<UsbHidCtrl> hidCtrlCur_;
    bool isForceMode_ = false;
    bool isWaitingRestart_ = false;
    bool isWaitingArrival_ = false;
    ControllerFactory controllerFactory_;
};
