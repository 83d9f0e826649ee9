#pragma once

// The one entry through which the program changes or queries a setting of a
// device: it finds the device in the registry, routes the request by the
// device's connection to the HID or the network channel, holds focus and
// metering requests behind their throttles, and stores what the devices
// report into their records. Senders store nothing: a value reaches a record
// only from a device's reply. Everything here runs on the GUI thread.

#include "app/code/controller/device/FilterParam.h"
#include "app/code/controller/device/VXHidConfig.h"
#include "app/code/model/device/DeviceCtrlTypes.h"
#include "app/code/model/device/DeviceLightTypes.h"
#include "app/code/model/device/DeviceMicInfo.h"
#include "app/code/model/device/SDCardRecordInfo.h"
#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class Debouncer;
class UvcExtConfigManage;
class Throttle;

class DeviceControlManage : public QObject
{
    Q_OBJECT

public:
    // Focus and metering sends leave at most once per this interval each.
    static constexpr int kFocusThrottleMs = 500;
    // Short direction-key presses within this interval make one move.
    static constexpr int kPressDebounceMs = 200;
    // The recording times advance at this interval.
    static constexpr int kRecordingTickMs = 1000;

    // Made on the first call, on the calling thread, which it lives in.
    static DeviceControlManage *getInstance();
    // Points the device registry's device-control hooks at this facade.
    static void installRegistryHooks();

    // Tests shorten the throttles' interval.
    void setThrottleIntervalForTest(int ms);

    // A microphone volume as callers give it: above 1 it is a percentage.
    static float normalizeMicVolume(float volume);
    // The gain level a network device takes for a volume of 0 to 1 within
    // its gain range.
    static int micLevelForVolume(float volume, float gainMin, float gainMax);

    // --- connection start-up and the alias

    void initDeviceCtrl(QString deviceKey, const ConnectedType &type, uint deviceIndex);
    void setDeviceAliasConfig(const QString &deviceKey, const QString &alias);

    // --- the lock and power-line registers of cameras on the extension chip

    // Reads the four settings and the chip's identity when such a camera
    // connects; `deviceIndex` is the capture index it connected with.
    void initUvcExtLockConfig(const QString &deviceKey, uint deviceIndex);
    // False for an unknown key, a type without the extension locks or a
    // failed read; the outputs are then left alone.
    bool sendGetUvcExtLockStatus(const QString &deviceKey, bool &exposure, bool &whiteBalance, bool &focus);
    bool sendGetPowerLineFrequency(const QString &deviceKey, bool &is60Hz);
    void sendSetExposureLock(const QString &deviceKey, bool locked);
    void sendSetWhiteBalanceLock(const QString &deviceKey, bool locked);
    void sendSetFocusLock(const QString &deviceKey, bool locked);
    void sendSetPowerLineFrequency(const QString &deviceKey, bool is60Hz);

    // --- routing (an empty key means the controlled device)

    void sendGetDeviceAlias(const QString &deviceKey);
    // Axes 1 and 2, and 3 for a type with a roll axis.
    void sendGetMotorPos(const QString &deviceKey, const QString &presetPosKey);
    void sendGetObjectTrack(const QString &deviceKey);
    void fetchSdCardState(const QString &deviceKey);
    void refreshSdRecordInfo(const QString &deviceKey);
    void sendGetStaNetInfo(const QString &deviceKey, const ConnectedType &type);
    void resetUvcParams(const QString &deviceKey);
    void sendSetAutoShutdownTime(const QString &deviceKey, const TimeType &time);
    void sendSetDeviceAlias(const QString &deviceKey, const QString &alias);
    void sendSetDeviceDenoiseSta(const QString &deviceKey, bool on);
    void sendSetDeviceMode(const QString &deviceKey, DeviceMode mode);
    void sendSetFocusMode(const QString &deviceKey, FocusMode mode, const SquareInfo &square);
    void sendSetMeterMode(const QString &deviceKey, FocusMode mode, const SquareInfo &square);
    void sendSetGestureRecogSta(const QString &deviceKey, GestureType type, uchar on);
    void sendSetGimbalMode(const QString &deviceKey, int mode);
    void sendSetImageHdrSwitch(const QString &deviceKey, bool on);
    void sendSetIsPowerOnWhenUsbConnect(const QString &deviceKey, bool on);
    void sendSetLedLight(const QString &deviceKey, const LedIndicatorType &type, uchar value);
    void sendSetLowLightSwitch(const QString &deviceKey, bool on);
    void sendSetMicDecibelsLevel(const QString &deviceKey, float dB);
    void sendSetMicIsAgc(const QString &deviceKey, bool on);
    void sendSetMicIsMute(const QString &deviceKey, bool mute);
    void sendSetMicSwitch(const QString &deviceKey, const DeviceMicType &type);
    void sendSetMicVolume(const QString &deviceKey, float volume);
    void sendSetMotorPos(const QString &deviceKey, MotorType axis, float pos);
    void sendSetMotorRelativePos(const QString &deviceKey, MotorType axis, float delta);
    // Axes 2, 1 and 3 to 0, whatever the capabilities.
    void sendSetMotorZeroPos(const QString &deviceKey);
    void sendSetMotorRunning(const QString &deviceKey, float yaw, float pitch, float roll);
    void sendSetMotorPowerOnDefaultPosMode(const QString &deviceKey, const DefaultPosMode &mode);
    void sendSetMusicMode(const QString &deviceKey, const MusicMode &mode);
    void sendSetObjectTrack(const QString &deviceKey, int mode, uchar objId, float x, float y, float w, float h,
                            float conf);
    void sendSetObjectTrackReport(const QString &deviceKey, bool on);
    void sendSetPowerLineMode(const QString &deviceKey, bool isAutoMode);
    void sendSetPrivacyTriggerTime(const QString &deviceKey, const TimeType &time);
    void sendSetReverseSta(const QString &deviceKey, const ReverseType &type, uchar value);
    void sendSetSdRecordSegmentDuration(const QString &deviceKey, const TimeType &time);
    void sendSetSdcardFormat(const QString &deviceKey);
    void sendSetSdcardRecordParam(const QString &deviceKey, const SDCardRecordInfo &info);
    // Starts recording onto the memory card after verifiedSdCardRecord.
    void startSdRecord(const QString &deviceKey);
    void stopSdRecord(const QString &deviceKey);
    // The card check before a recording: signals a refusal or a warning and
    // says whether recording may start.
    bool verifiedSdCardRecord(const VideoDeviceInfo &device);
    void sendSetSingleClickOfPower(const QString &deviceKey, const SingleClickFunType &fun);
    void sendSetWbFineTune(const QString &deviceKey, int value);

    // --- what devices report, stored into their records

    void setMusicModeConfig(const QString &deviceKey, const MusicMode &mode);
    void setAutoShutdownTimeConfig(const QString &deviceKey, int time, bool enabled);
    void setPrivacyTimeConfig(const QString &deviceKey, int time);
    void setDeviceModeConfig(const QString &deviceKey, const DeviceMode &mode);
    void setSingleClickOfPowerConfig(const QString &deviceKey, const int &keyId, const int &funId);
    void setGestureRecogConfig(const QString &deviceKey, GestureType type, bool on);
    void setGimbalModeConfig(const QString &deviceKey, int mode);
    void setObjectTrackModeConfig(const QString &deviceKey, int mode);
    void setRollAxisAngleConfig(const QString &deviceKey, int angle);
    void setReverseStaConfig(const QString &deviceKey, const ReverseType &type, bool on);
    void setIsHdrOpenConfig(const QString &deviceKey, bool on);
    void setIsLowLightOpenConfig(const QString &deviceKey, bool on);
    void setIsMultiSpectralOpenConfig(const QString &deviceKey, bool on);
    void setIsHdmiConnectedConfig(const QString &deviceKey, bool connected);
    void setHdmiVideoDirConfig(const QString &deviceKey, const uchar &dir);
    void setUvcVideoDirConfig(const QString &deviceKey, const uchar &dir);
    void setIsPowerOnWhenUsbConnectConfig(const QString &deviceKey, bool on);
    void setLedLightConfig(const QString &deviceKey, const LedIndicatorType &type, uchar brightness);
    void setLedIndicatorColorFromRgb(const QString &deviceKey, uchar r, uchar g, uchar b);
    void setWbFineTuneConfig(const QString &deviceKey, int value);
    // A mode the model does not offer is answered with the model's default.
    void setMeterModeConfig(const QString &deviceKey, const FocusMode &mode, const SquareInfo &square);
    void setDeviceMicGainConfig(const QString &deviceKey, float gain, float volume);
    void setDeviceMicGainRangeConfig(const QString &deviceKey, float gainMin, float gainMax);
    void setDeviceMicIsAutoGainConfig(const QString &deviceKey, bool on);
    void setDeviceMicIsMuteConfig(const QString &deviceKey, bool muted);
    void setDeviceMicTypeConfig(const QString &deviceKey, const DeviceMicType &type);
    void setSdCardInfoConfig(const QString &deviceKey, const SDCardInfo &info);
    void setSdCardSpeedLowConfig(const QString &deviceKey, bool speedLow);
    void updateSdCardRecordInfo(const QString &deviceKey, const SDCardRecordInfo &info);
    void setSdRecordSegDurationConfig(const QString &deviceKey, const ushort &duration);
    void updateSdRecordSta(const QString &deviceKey, const RecordSta &sta);
    void setTotalRecordTimeConfig(const QString &deviceKey, int seconds);
    void setBatteryLevelConfig(const QString &deviceKey, uint level);
    void setIsChargingConfig(const QString &deviceKey, bool charging);
    void setIsUsbInsertedConfig(const QString &deviceKey, bool inserted);
    void setDeviceSnConfig(const QString &deviceKey, const QString &sn, const SnType &type);
    void updateFirmwareVersion(const QString &deviceKey, const QString &version);
    void setPowerLineModeConfig(const QString &deviceKey, bool isAutoMode);
    void setPowerOnDefaultPosModeConfig(const QString &deviceKey, DefaultPosMode posMode);

signals:
    void sigUpdateJoystickPos(QString deviceKey, float yawPos, float pitchPos, float rollPos);
    void sigUpdateRelativePos(QString deviceKey, CloudPlatformDirect direct, float toPos, bool isLongPress = false);
    void sigDeviceModeChanged(QString deviceKey, DeviceMode deviceMode);
    void sigObjectTrackReport(QString deviceKey, int mode, uchar objId, float x, float y, float w, float h,
                              float conf);
    void sigPowerOnDefaultPosModeChanged(QString deviceKey, DefaultPosMode posMode);
    void sigSdFormatted(QString deviceKey, RequestSta sta);
    void sigUvcResetted(QString deviceKey);
    void sigShowSdCardRecordAbnormalInfo(QString deviceKey, SdRecordErrType err);
    void sigShowResetFactoryResult(bool isSuccessed, bool isRestart);
    void sigResetFactoryResult(QString deviceKey, bool isSuccess, bool isRestart);
    void sigSetDeviceAliasResult(QString deviceKey, bool success);
    void sigUvcExtLockStatusLoaded(QString deviceKey, bool exposureLock, bool whiteBalanceLock, bool focusLock);
    void sigUvcExtPowerLineFreqLoaded(QString deviceKey, bool is60Hz);
    void sigUvcExtExposureLockChanged(QString deviceKey, bool locked);
    void sigUvcExtWhiteBalanceLockChanged(QString deviceKey, bool locked);
    void sigUvcExtFocusLockChanged(QString deviceKey, bool locked);
    void sigUvcExtPowerLineFreqChanged(QString deviceKey, bool is60Hz);
    void sigPowerLineModeChanged(QString deviceKey, bool isAutoMode);

private slots:
    void onUpdateRelativePosForPresss(QString deviceKey, CloudPlatformDirect direction, float toPos,
                                      bool isLongPress = false);
    void updateRecordingTimes();
    void onDeviceCaptureFpsChanged(QString deviceKey, float fps);
    void onUvcParamChangedForLinkage(QString deviceKey, FilterParamKey filterParamKey, FilterParam filterParam);
    void doSendSetFocusMode();
    void doSendSetMeterMode();

private:
    DeviceControlManage();
    void initialize();

    // The record's settings allow skipping a send: the record has settings,
    // the field holds a value and it equals the request.
    template <typename Field, typename Value>
    static bool storedEquals(const VideoDeviceInfo &device, Field field, const Value &value);
    // The store cycle of the device's settings: copy (or a default record),
    // change, store back under the record's key. Nothing for an unknown key.
    // Holds a focus or metering request as the pending one of its kind and
    // triggers that kind's throttle.
    void queueAreaRequest(Throttle *throttle, QString &pendingKey, FocusMode &pendingMode, SquareInfo &pendingSquare,
                          const QString &deviceKey, FocusMode mode, const SquareInfo &square);
    // The record of a pending request about to be sent, after its log line;
    // empty when the device is gone.
    static std::optional<VideoDeviceInfo> pendingAreaDevice(const char *what, const QString &pendingKey,
                                                            FocusMode mode, const SquareInfo &square);
    // The record of a camera with the extension locks; empty for an unknown
    // key or another type, which `warning` (when given) names.
    static std::optional<VideoDeviceInfo> uvcExtLockDevice(const QString &deviceKey, const char *warning);
    // A lock or power-line write: on success `changed` with the caller's key.
    void sendSetUvcExt(const QString &deviceKey, bool value, const char *warning,
                       bool (UvcExtConfigManage::*write)(unsigned int, bool),
                       void (DeviceControlManage::*changed)(QString, bool));
    // Relays a change the register manager reports for a capture index to
    // `changed` with the registered key.
    void relayUvcExtChange(void (UvcExtConfigManage::*reported)(unsigned int, bool),
                           void (DeviceControlManage::*changed)(QString, bool));
    template <typename Change>
    void editCtrlConfig(const QString &deviceKey, Change change);
    template <typename Change>
    void editMicInfo(const QString &deviceKey, Change change);
    template <typename Change>
    void editSdRecordInfo(const QString &deviceKey, Change change);

    QHash<QString, bool> wbAutoStates_;
    QPointer<Debouncer> pressDebouncer_;
    QTimer recordingTimer_;
    QPointer<Throttle> focusThrottle_;
    QString pendingFocusKey_;
    FocusMode pendingFocusMode_{};
    SquareInfo pendingFocusSquare_{};
    QPointer<Throttle> meterThrottle_;
    QString pendingMeterKey_;
    FocusMode pendingMeterMode_{};
    SquareInfo pendingMeterSquare_{};
};
