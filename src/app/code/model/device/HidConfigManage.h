#pragma once

// The one object through which the program reads and changes the settings
// of its USB devices over HID. Senders and queries take a device key (an
// empty key means the controlled device), build one command and return at
// once: nothing is stored and nothing waits, except the motor-position
// query, which polls for its answer. The device's answer comes back as HID
// data from the USB device manager and goes to the reply parser, which
// stores what the device reports.

#include "app/code/DeviceType.h"
#include "app/code/controller/device/FilterParam.h"
#include "app/code/controller/device/VXHidConfig.h"
#include "app/code/model/device/DeviceCtrlTypes.h"
#include "app/code/model/device/DeviceLightTypes.h"
#include "app/code/model/device/DeviceMicInfo.h"
#include "app/code/model/device/SDCardRecordInfo.h"
#include "app/code/model/device/VideoDeviceInfo.h"
#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdInteraction.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSdCard.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeTypes.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

class UsbHidCtrl;
struct VXUsbDevice;

class HidConfigManage : public QObject
{
    Q_OBJECT

public:
    // Poll count of every command: for the synchronous ones about 1 ms each.
    static constexpr std::uint8_t kPollCount = 50;
    // The roll motor's position is read this long after the latest move
    // reply.
    static constexpr int kMotorPosFollowUpMs = 500;
    // A watched firmware-version query that has no answer after this long is
    // handed to the time-out check.
    static constexpr int kVersionWatchMs = 600;
    // A factory reset whose send failed waits this long for an
    // acknowledgement arriving another way before it counts as failed.
    static constexpr int kResetGraceMs = 3000;
    // Poll count of the Wi-Fi history query, which the device answers slowly.
    static constexpr std::uint8_t kSsidHistoryPollCount = 232;
    // The pass-phrase buffer the Wi-Fi history reply is read into.
    static constexpr std::uint8_t kSsidHistoryPskCapacity = 32;

    // Made on the first call, on the calling thread, which it lives in.
    static HidConfigManage *getInstance();
    // Points the device registry's hooks at this manager.
    static void installRegistryHooks();

    // --- lookups

    // The connected USB device with this key (compared exactly; an empty key
    // finds nothing), as a copy; null with a log line when there is none.
    std::shared_ptr<VXUsbDevice> getUsbDeviceByDeviceKey(const QString &deviceKey);
    // The device's opened HID control; an empty key means the controlled
    // device. Null when it is not connected or has no HID interface.
    std::shared_ptr<UsbHidCtrl> getUsbHidCtrlByDeviceKey(QString deviceKey);
    // 1 or 2 as the support table gives it for the device (the controlled
    // one for an empty key); 2 when the device is not found.
    ushort getHidProtocolVersion(const QString &deviceKey);

    // --- replies

    // What a command's result callback calls: parses a reply, logs a failed
    // write or a wait that ran out.
    void handleHidResponse(const QString &deviceKey, const QString &extraParam, RetType result,
                           const std::uint8_t *data, std::uint16_t length);
    // Turns one reply into the device's state.
    void parseHidResponse(const QString &deviceKey, const QString &extraParam, QByteArray reply,
                          std::uint16_t len);
    // The replies of protocol version 1 that the manager asks for; true when
    // the reply was one of them and parsed.
    bool parseHidResponseV1(const QString &deviceKey, const QString &extraParam, QByteArray reply,
                            std::uint16_t len);

    // --- sequences

    // Asks a USB device that just connected for its versions, serial
    // numbers, alias and state.
    void initDeviceConfig(QString deviceKey);
    // The light and LED queries of the device's type; a null control is
    // looked up by key.
    void queryLightStatus(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl);
    // Asks the firmware servers about an upgradable type.
    void queryRemoteFirmwareVer(const DeviceType &type, bool force);
    // Sends the fill-light colour type only when the stored one differs.
    void ensureFillLightColorType(const QString &deviceKey, const LightColorType &type);
    void cancelUpgradeFirmware(const QString &deviceKey);
    // Whether a newer firmware exists for the registered device; stored in
    // its record. Nothing for an unknown device or one without versions.
    void checkIsNeedUpdated(const QString &deviceKey);
    // The same for a device described by the caller. Stored only while the
    // device is in the USB list.
    void checkIsNeedUpdated(const QString &deviceKey, const DeviceType &type, FirmwareConfig config,
                            const QString &sn);
    // Stores the newest server version (empty while unknown) into the
    // device's firmware configuration.
    void checkNewestFirmware(const QString &deviceKey, const DeviceType &type, FirmwareConfig config);
    // A watched firmware-version query ran out of time: sent again twice,
    // then given up.
    void checkFirmwareVerTimeout(const QString &deviceKey, LibDeviceType_e chip, int attempt);
    // Tests shorten the version watch and the reset's grace window.
    void setVersionWatchIntervalForTest(int ms) { versionWatchMs_ = ms; }
    void setResetGraceIntervalForTest(int ms) { resetGraceMs_ = ms; }

    // --- factory reset and the Wi-Fi history

    // Returns the device to its factory settings; the outcome reaches
    // DeviceControlManage::onResetFactoryResult.
    void sendResetFactory(const QString &deviceKey);
    // After a reset that did not restart a USB device: its state is asked
    // again.
    void onResetFactoryResult(const QString &deviceKey, bool isSuccess, bool isRestart);
    // Devices whose reset without restart waits for its acknowledgement.
    const QSet<QString> &resetPendingKeys() const { return resetPendingKeys_; }
    // Asks the device, on a thread of the global pool, whether it knows the
    // network and its pass phrase; the answer goes into the device's record.
    // An empty SSID means the network the controlled device is on.
    void sendGetSsidHistory(const QString &deviceKey, QString ssid);
    // A reply to a roll-axis move: the roll motor's position is read once
    // the moves settle, for the device of the latest reply.
    void scheduleRollMotorPosRead(const QString &deviceKey);
    // The firmware-version queries in flight that are watched: "key#chip"
    // to the attempt number.
    const QMap<QString, int> &pendingVerQueries() const { return pendingVerQueries_; }
    // Tests shorten the roll follow-up.
    void setMotorPosFollowUpIntervalForTest(int ms) { motorPosTimer_.setInterval(ms); }
    // No watched query, pending reset or roll follow-up, and the default
    // intervals: for tests that share one process. A watch's time-out that
    // is still on its way finds nothing to do.
    void resetForTests();

    // --- queries (the answer returns as HID data)

    void queryDeviceStatus(const QString &deviceKey);
    void sendGetAutoShutdownTime(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetBatteryLevel(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetChargeSta(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetAutoPowerOn(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetPackageSn(const QString &deviceKey);
    void sendGetFirmwareVer(const QString &deviceKey);
    void sendGetFirmwareVerByType(const QString &deviceKey, LibDeviceType_e chip, int attempt);
    void sendGetDeviceVer(const QString &deviceKey);
    void sendGetDeviceAlias(const QString &deviceKey);
    void sendGetDeviceFuncSta(const QString &deviceKey);
    void sendGetDeviceMode(const QString &deviceKey);
    void sendGetPrivacyTriggerTime(const QString &deviceKey);
    void sendGetLedLightSwitch(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl,
                               const LedIndicatorType &type);
    void sendGetLedLight(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl, const LedIndicatorType &type);
    void sendGetLightRgbBrightness(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl,
                                   const RepairLightMode &mode);
    void sendGetLightRgbColor(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl, uchar ledId);
    void sendGetLightMode(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl, uchar ledId);
    void sendGetLightAdjustAllowSta(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetLightPaletteColor(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetLightColorType(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetLightFavoriteColor(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetKeyShortFunc(const QString &deviceKey, uchar keyId, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    // Synchronous: the answer, with the preset key, is parsed before it
    // returns.
    void sendGetMotorPos(const QString &deviceKey, const QString &presetKey, MotorType motorType);
    void sendGetMotorPowerOnDefaultPosMode(const QString &deviceKey);
    void sendGetMotorPresetPosMode(const QString &deviceKey, MotorType motorType);
    void sendGetGimbalMode(const QString &deviceKey);
    void sendGetFocusMode(const QString &deviceKey);
    void sendGetMeterMode(const QString &deviceKey);
    void sendGetReverseSta(const QString &deviceKey, ReverseType type);
    // Exposure (2), white balance (7) and focus (11) only.
    void sendGetLock(const QString &deviceKey, FilterParamKey key);
    void sendGetHdrSta(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetMultiSpectral(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetUvcVideoDir(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetPowerLineMode(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetLut3dMode(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetUvcSupportZoomParam(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetHdmiVideoDir(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetHdmiConnectStatus(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetWbFineTune(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetLowLightSwitch(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetObjectTrack(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetObjectTrackReport(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetGestureRecogSta(const QString &deviceKey, GestureType type);
    void sendGetDenoiseSta(const QString &deviceKey);
    void sendGetMusicMode(const QString &deviceKey);
    void sendGetMicCur(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetMicMuteSta(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetAudioAgcSta(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetAudioInputGain(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetWifiList(const QString &deviceKey);
    void sendGetStaNetInfo(const QString &deviceKey);
    void sendGetSdInfo(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetSdRecordInfo(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetSdRecordSta(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetSdRecordRunDuration(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetSdRecordSegmentDuration(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);
    void sendGetSdRecordSupportVideoParam(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl = nullptr);

    // --- settings (the device's acknowledgement makes the parser read back)

    void sendSetAutoShutdownTime(const QString &deviceKey, const TimeType &time);
    void sendSetDeviceAlias(const QString &deviceKey, const QString &alias);
    void sendSetDeviceDenoiseSta(const QString &deviceKey, const bool isChecked);
    void sendSetDeviceMode(const QString &deviceKey, const DeviceMode mode);
    void sendSetFocusMode(const QString &deviceKey, const FocusMode &mode, const SquareInfo &square);
    void sendSetMeterMode(const QString &deviceKey, const FocusMode &mode, const SquareInfo &square);
    void sendSetGestureRecogSta(const QString &deviceKey, const GestureType type, uchar enable);
    void sendSetGimbalMode(const QString &deviceKey, int mode);
    void sendSetHdmiVideoDir(const QString &deviceKey, uchar dir);
    void sendSetUvcVideoDir(const QString &deviceKey, uchar dir);
    void sendSetImageHdrSwitch(const QString &deviceKey, bool isOpen);
    void sendSetIsPowerOnWhenUsbConnect(const QString &deviceKey, bool isOpen);
    void sendSetLowLightSwitch(const QString &deviceKey, bool isOpen);
    void sendSetLut3dMode(const QString &deviceKey, uchar mode);
    void sendSetMultiSpectral(const QString &deviceKey, uchar enable);
    void sendSetLedLight(const QString &deviceKey, const LedIndicatorType &type, uchar val);
    void sendSetLedLightSwitch(const QString &deviceKey, const LedIndicatorType &type, bool open);
    void sendSetLightBreathingSwitch(const QString &deviceKey, bool enabled);
    void sendSetLightPowerOnEffectSwitch(const QString &deviceKey, bool enabled);
    void sendSetLightBrightness(const QString &deviceKey, const RepairLightMode &mode, uchar brightness);
    void sendSetLightColorType(const QString &deviceKey, const LightColorType &type);
    void sendSetLightMode(const QString &deviceKey, const LightId &lightId, const RepairLightMode &mode);
    void sendSetLightPaletteColor(const QString &deviceKey, ushort h, uchar s, uchar l);
    void sendSaveLightFavoriteColor(const QString &deviceKey, ushort h, uchar s, uchar l);
    void sendDeleteLightFavoriteColor(const QString &deviceKey, ushort h, uchar s, uchar l);
    void sendSetLightRgbColor(const QString &deviceKey, const LightId &lightId, const LightColor &color);
    void sendSetLightRgbColorRaw(const QString &deviceKey, const LightId &lightId, uchar r, uchar g, uchar b);
    void sendSetLock(const QString &deviceKey, const FilterParamKey &key, bool isLock, long value);
    void sendSetMicDecibelsLevel(const QString &deviceKey, signed char level);
    void sendSetMicIsAgc(const QString &deviceKey, bool isAgc);
    void sendSetMicIsMute(const QString &deviceKey, bool isMute);
    void sendSetMicSwitch(const QString &deviceKey, const DeviceMicType &micType);
    void sendSetMusicMode(const QString &deviceKey, const MusicMode &mode);
    void sendSetMotorPos(const QString &deviceKey, const MotorType motorType, float toPos);
    void sendSetMotorRelativePos(const QString &deviceKey, const MotorType motorType, float toPos);
    void sendSetMotorAxisValue(const QString &deviceKey, const MotorType motorType, float value);
    void sendSetMotorRunning(const QString &deviceKey, const float yaw, const float pitch, const float roll);
    void sendSetMotorDefaultPos(const QString &deviceKey);
    void sendSetMotorPowerOnDefaultPosMode(const QString &deviceKey, const DefaultPosMode mode);
    void sendSetMotorPresetPos(const QString &deviceKey, uchar index);
    void sendSetMotorPresetPosMode(const QString &deviceKey, uchar mode, MotorType motorType);
    void sendSetObjectTrack(const QString &deviceKey, int mode, uchar b, float x, float y, float w, float h, float e);
    void sendSetObjectTrackReport(const QString &deviceKey, bool enable);
    void sendSetPowerLineMode(const QString &deviceKey, bool isAutoMode);
    void sendSetPrivacyTriggerTime(const QString &deviceKey, const TimeType &time);
    // Some older cameras flip through their UVC roll control instead.
    void sendSetReverseSta(const QString &deviceKey, const ReverseType &reverseType, uchar sta);
    void sendSetRtcTime(const QString &deviceKey);
    void sendSetSdRecordSegmentDuration(const QString &deviceKey, const TimeType &duration);
    void sendSetSdcardFormat(const QString &deviceKey);
    void sendSetSdcardRecordParam(const QString &deviceKey, int videoFormat, int videoBitrate, int videoWidth,
                                  int videoHeight, int videoFps, int audioFormat, int audioBitrate, int audioChannel);
    void sendSetSdcardRecordStatus(const QString &deviceKey, const RecordSta &sta);
    void sendSetSingleClickOfPower(const QString &deviceKey, const SingleClickKeyType &keyType,
                                   const SingleClickFunType &funType);
    void sendSetWbFineTune(const QString &deviceKey, int uiVal);
    void sendSetUnionRemote(const QString &deviceKey);

    // --- what the device reports, stored in its record

    // The square is stored only with the custom-area mode; other modes keep
    // the stored one.
    void setFocusModeConfig(const QString &deviceKey, const FocusMode &mode, const SquareInfo &square);
    void setDenoiseStaConfig(const QString &deviceKey, const uchar &state);
    // Nothing is stored for a size the card recording does not take.
    void setSdCardRecordInfoConfig(const QString &deviceKey, const SdRecordParam &info);
    void setSdCardInfoConfig(const QString &deviceKey, bool isMounted, quint64 totalSpace, quint64 usedSpace);
    // One chip's version (chips 0 to 6), then the device's combined version
    // and the update check.
    void setFirmwareVerConfig(const QString &deviceKey, LibDeviceType_e chip, int version);
    void updateFirmwareVersion(const QString &deviceKey, const QString &version);

    // --- firmware upgrade

    // Hands the device to the upgrade helper; the start is announced only
    // when the helper took it. False for a device the registry does not hold.
    bool upgradeFirmware(const QString &deviceKey);

    // --- the fill light's stored state, as the device reports it

    void setFillLightSwitchConfig(const QString &deviceKey, const HidLedIndicatorType &light, bool on);
    void setFillLightModeConfig(const QString &deviceKey, const RepairLightMode &mode);
    void setFillLightBrightnessConfig(const QString &deviceKey, int brightness);
    void setFillLightLimitBrightnessConfig(const QString &deviceKey, int limitBrightness);
    void setFillLightColorTypeConfig(const QString &deviceKey, const LightColorType &type);
    void setFillLightBreathingConfig(const QString &deviceKey, bool enabled);
    void setFillLightPowerOnEffectConfig(const QString &deviceKey, bool enabled);
    void setFillLightPaletteColorConfig(const QString &deviceKey, ushort h, uchar s, uchar l);
    void setFillLightRgbColorConfig(const QString &deviceKey, uchar r, uchar g, uchar b);
    void setFillLightFavoriteColorsConfig(const QString &deviceKey, const QList<HidHslColor> &colors);

signals:
    void sigWBCalibrateOver(QString deviceKey, FilterParamKey key, bool isSuccessful);
    void sigGetReverseSta(ReverseType reverseType, bool checked);
    void sigStartUpgradeFirmware(QString deviceKey, VXDeviceLocalInfo localInfo);
    void sigUpgradeProgressChanged(QString deviceKey, int progress);
    void sigCancelUpgradeFirmware(QString deviceKey);
    void sigUpgradeStatusChanged(QString deviceKey, UpgradeStatus status);
    void sigDefaultPosModeChanged(QString deviceKey, DefaultPosMode posMode);
    void sigSdRecordSupportVideoParamChanged(QString deviceKey, QList<SupportVideoParam> list);
    void sigUvcSupportZoomParamChanged(QString deviceKey, QList<SupportZoomParam> list);
    void sigFailedUpgradeStaDuaringUpgrade();
    void sigDeviceAliasChanged(QString deviceKey, QString alias);
    void sigSetDeviceAliasResult(QString deviceKey, bool success);
    void sigLut3dModeRecv(QString deviceKey, quint8 mode);
    void sigLut3dModeSetResult(QString deviceKey, quint8 code);
    void sigElectricSupplyStaChanged(QString deviceKey, bool insufficient);

public slots:
    // The firmware servers' news: for every type, or for one type. Each
    // re-decides the update flag and the newest version of the devices
    // concerned.
    void onJsonInfoUpdated();
    void onRemoteInfoUpdated(DeviceType type);

private slots:
    void onHidDataRecv(ushort vid, ushort pid, QString sn, QByteArray pData, size_t length);

private:
    friend class HidReplyParser;

    HidConfigManage();
    void initialize();

    // The callback of one send: forwards its result to handleHidResponse with
    // this key and extra parameter. The extra parameter is the preset key of
    // a motor-position query and empty otherwise.
    const HidCmdCallback getCallback(const QString &deviceKey, const QString &extraParam);
    // The same for the builders whose callback takes a one-byte length.
    const HidCmdByteCallback getByteCallback(const QString &deviceKey, const QString &extraParam);
    // The control given, or the one of the key when none is given.
    std::shared_ptr<UsbHidCtrl> resolveCtrl(const QString &deviceKey, std::shared_ptr<UsbHidCtrl> hidCtrl);

    void onUpgradeStatusChanged(const QString &deviceKey, UpgradeStatus status);
    void onMotorPosTimeout();
    void sendSetFocusArea(const QString &deviceKey, bool metering, const FocusMode &mode, const SquareInfo &square);
    void sendSetLightEffectSwitch(const QString &deviceKey, std::uint8_t effect, bool enabled, const char *what);
    // Copies the device's fill-light record (or a fresh one), applies `change`
    // and stores it back; false from `change` stores nothing. Nothing for a
    // device the registry does not hold.
    template <typename Change>
    void editFillLightConfig(const QString &deviceKey, Change change);

    // The Wi-Fi history query's work on the pool thread.
    void runGetSsidHistory(const QString &deviceKey, QString ssid);
    // Reports a reset that will get no answer as failed.
    void reportResetFailed(const QString &deviceKey);

    // The key of a watched version query in pendingVerQueries_: the query,
    // its time-out check and its reply must build the same text.
    static QString versionQueryKey(const QString &deviceKey, LibDeviceType_e chip);

    QMap<QString, int> pendingVerQueries_;
    int versionWatchMs_ = kVersionWatchMs;
    int resetGraceMs_ = kResetGraceMs;
    QTimer motorPosTimer_;
    QString pendingMotorPosKey_;
    QSet<QString> resetPendingKeys_;
    // Devices whose preset-position mode was reset once and that have not
    // reported mode 0 since.
    QSet<QString> presetModeResetKeys_;
};
