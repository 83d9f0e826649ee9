#pragma once

// The wireless remote control: turns the key events that the USB device
// manager decodes from a receiver into actions on the controlled camera
// (gimbal moves, presets, privacy, zoom, brightness, focus), on its preview
// (flips, rotation, software zoom, visibility) and on the output (record,
// master mute). Refusals reach the user as tip keys on the signal hub.
//
// The remaining signals are the remote's requests to the device page, which
// the device view controller carries out.

#include "app/code/controller/device/DeviceViewTypes.h"
#include "app/code/controller/device/FilterParam.h"
#include "app/code/controller/device/VXHidConfig.h" // ReverseType
#include "app/code/model/device/DeviceCtrlTypes.h"  // CloudPlatformDirect, DeviceMode
#include "app/code/model/device/VideoDeviceInfo.h"
#include "frameworks/qt/device/usb_device/RemoteKeyType.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AvDeviceInfo;
class PeriodicCaller;
class PreviewItem;
class Throttle;

class RemoteControl : public QObject
{
    Q_OBJECT
public:
    // Made on the first call, on the GUI thread, just before the device view
    // controller; lives until the process exits.
    static RemoteControl *getInstance();
    ~RemoteControl() override;

signals:
    void sigChangeRemoteBtnVisible(bool isVisible);
    // Declared for the device page; no key emits these three and the device
    // view controller does not listen to them.
    void sigResetTabs(uint deviceIndex = 0);
    void sigToggleControlledDevice();
    void sigSetControlledDevice(int order);
    void sigResetRemote(uint deviceIndex = 0);
    void sigSwitchPresetPos(uint deviceIndex = 0);
    void sigToggleControlledAndPreviewedDevice();
    void sigToggleReverseSta(ReverseType reverseType);
    void sigToggleRotateSta(ViewMutexType type);
    void sigUpdateRelativePos(CloudPlatformDirect direction, int speed = 1);
    void sigMoveVideo(CloudPlatformDirect direction, uint deviceIndex = 0);
    void sigResetControlTab();
    void sigResetPos();
    void sigResetSoftwareScale();
    void sigChangeDeviceMode(DeviceMode mode);
    void sigToggleExtendBaseView();
    void sigToggleMuteMonitor();
    void sigToggleRecord(bool isNeedSelectDevice = false);
    void sigAdjustUvc(FilterParamKey key, HotKeyUpdateUVCParamType type, uchar step = 1);
    void sigAdjustSoftwareScale(HotKeyUpdateUVCParamType type, double step = 0.1);
    void sigToggleUvcIsAuto(FilterParamKey key);
    void sigSetControlledAndPreviewedDevice(int order);

public slots:
    // Forgets every known receiver.
    void disconnectRemote();

private slots:
    void onRemoteEvent(ushort vid, ushort pid, QString sn, int key, int val);
    void onRemoteDevicesChanged(int size);
    void onRemoteLongEvent(ushort vid, ushort pid, QString sn, int key);
    // The key-down action of a key.
    void setOptForShortKey(const KeyType &key);
    // The repeat action while a key is held (isLongOpt) or its key-up action.
    void setOptForLongKey(const KeyType &key, bool isLongOpt = false);

private:
    RemoteControl();

    // Direction 0 increases, 1 decreases.
    enum Step : int {
        Increase = 0,
        Decrease = 1,
    };

    static bool isPtzDeviceType(DeviceType type);
    static bool isMoveVideoDeviceType(DeviceType type);
    // The direction the gimbal must turn for a key's direction, given how
    // the camera is mounted.
    static CloudPlatformDirect remapDirection(CloudPlatformDirect direction, const VideoDeviceInfo &device);
    static void showTips(const QString &tipsKey);

    // The tile showing the connected controlled camera, and its record.
    static PreviewItem *controlledPreviewItem(const std::optional<VideoDeviceInfo> &camera);
    static AvDeviceInfo *controlledAvDeviceInfo(const std::optional<VideoDeviceInfo> &camera);

    void resetControlledCamera();
    void switchPresetPosition();
    void toggleFlip(int which);
    void rotatePreviewClockwise();
    void moveGimbal(CloudPlatformDirect direction, bool isLongOpt);
    void resetGimbalToHome();
    void togglePrivacy();
    void toggleMasterMute();
    void toggleRecording();
    void adjustZoom(int direction, bool isLongOpt);
    void adjustBrightness(int direction, bool isLongOpt);
    void toggleAutoFocus();
    void selectDeviceByOrder(int n);

    PeriodicCaller *periodicCaller_ = nullptr;
    QPointer<Throttle> resetThrottle_;
    // Per device key: the index, in the device's preset list, of the preset
    // the Switch key applied last.
    QHash<QString, int> presetIndexByDevice_;
    // Per device key: the mode the device was in when the Privacy key put it
    // into privacy mode.
    QHash<QString, DeviceMode> modeBeforePrivacy_;
};
