#pragma once

// The one object through which the program reads and changes the settings
// of its network cameras over their LAN link, and follows their links:
// reconnects after a failure, marks a camera offline when its link is gone,
// ends a disconnect the user asked for, and completes the Wi-Fi set-up of a
// camera that a scan found. Senders take a device key (an empty key means
// the controlled device), post one request on the camera's own task queue and
// return at once; the camera's answer arrives later as a command reply.
// Everything here runs on the GUI thread.

#include "app/code/controller/device/VXHidConfig.h"
#include "app/code/model/device/DeviceCtrlTypes.h"
#include "app/code/model/device/DeviceLightTypes.h"
#include "app/code/model/device/DeviceMicInfo.h"
#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QTimer;
class VXNetDevice;
struct ResSdcardRecordParamDto;
struct NetReply;

// Whether a camera can be switched to Wi-Fi without asking the user for a
// pass phrase, and with which network.
struct WirelessConnectValidationResult
{
    bool canConnect = false;
    // Success when canConnect; NotRegistered or EmptySsid otherwise.
    ConnWifiResultType resultType = ConnWifiResultType::NotRegistered;
    QString ssid;
    // As stored for the camera; may be empty.
    QString psk;
    bool isEncrypted = true;
    // The network counts as configured for this camera: a stored entry, or
    // the computer's own network.
    bool isSaved = false;
    // The camera's network index; valid with isTcpConnected.
    int deviceIndex = 0;
    // The camera's link is verified and usable: nothing needs sending.
    bool isTcpConnected = false;
};

class NetConfigManage : public QObject
{
    Q_OBJECT

public:
    // A disconnect the user asked for ends at the latest after this long.
    static constexpr int kDisconnectGuardMs = 30000;
    // The set-up of scanned cameras is checked this long after a scan ends,
    // once their links had a chance to come up.
    static constexpr int kScanEndDelayMs = 3000;
    // Reconnect attempts per camera after link failures, until its link is
    // verified again or a disconnect of it ends.
    static constexpr int kConnRetryBudget = 3;

    // Made on the first call, on the calling thread, which it lives in.
    static NetConfigManage *getInstance();
    // Points the device registry's network hooks at this manager.
    static void installRegistryHooks();
    ~NetConfigManage() override;

    // Tests shorten the two waits.
    void setDisconnectGuardIntervalForTest(int ms) { disconnectGuardMs_ = ms; }
    void setScanEndDelayForTest(int ms) { scanEndDelayMs_ = ms; }
    // Tests sharing a process: what one test leaves goes (the checks still
    // due after its scans, its disconnects, the reconnect budgets) and both
    // waits are back at their defaults.
    void resetForTests();

    // --- lookups

    // The discovered camera of the registered record with this key; null
    // when either is missing.
    std::shared_ptr<VXNetDevice> getNetDeviceByDeviceKey(const QString &deviceKey);
    // The first discovered camera, in list order, whose name is the product
    // name or with whose name the serial number ends. An empty name matches
    // nothing.
    std::shared_ptr<VXNetDevice> findNetDevice(const QString &productName, const QString &deviceSn) const;

    // --- sequences

    // Asks a camera whose link is up for its identity, alias, network,
    // versions and then its state.
    void initDeviceConfig(int index);
    // Asks a camera whose link is up for its state, then has it synchronise
    // its clock.
    void queryDeviceStatus(int index);

    // --- the user's disconnect

    // Drops the camera's link; with a key, the camera is disconnecting until
    // its link is seen to fail, the guard runs out or the disconnect is
    // cancelled.
    void disconnectNetDev(const QString &productName, const QString &deviceSn, const QString &deviceKey);
    // A second start for the same key starts the guard over.
    void startDisconnecting(const QString &deviceKey);
    // Ends a pending disconnect: the camera goes offline. Nothing for a key
    // that is not disconnecting.
    void finishDisconnect(const QString &deviceKey);
    void cancelDisconnect(const QString &deviceKey);

    // --- connection state by product name

    // Connected when the camera's link is verified; Init, after asking the
    // link to connect, when it is not. Empty for an unknown product name or a
    // camera not discovered (a scan is started then).
    std::optional<ConnectedSta> generateConnStaByProductName(const QString &productName) const;
    // Takes the discovered camera's index into the record and brings the
    // record's state in line with its link, connecting the link when it is
    // down.
    void updateConnStaByProductName(const QString &productName);

    // After a factory reset without restart of a network camera: asks it for
    // its state again.
    void onResetFactoryResult(const QString &deviceKey, bool isSuccess, bool isRestart);

    // --- putting a camera on Wi-Fi

    // What a switch to Wi-Fi would use without asking for a pass phrase.
    WirelessConnectValidationResult canConnectWirelessWithoutPwd(const QString &deviceKey);
    // Switches the camera to Wi-Fi with what is already known; false when it
    // failed at once.
    bool connectedWirelessWithoutPwd(const QString &deviceKey);
    // Puts the camera on the network: at once when its link is usable, else
    // by a scan of the computer's network or by sending the credentials over
    // USB. True when done or under way. Every outcome is reported to the
    // registry, a failed USB send at once.
    bool connectedWithWireless(const QString &deviceKey, QString ssid, QString bssid, QString psk, bool isEncrypted,
                               bool isSaved);
    // Whether the camera's Wi-Fi is the one the computer is on now.
    bool generateIsSameNetAsComputer(const QString &deviceKey) const;
    void refreshIsSameNetAsComputer(const QString &deviceKey);

    // --- storing composite replies

    // Module versions at indices 1 to 6, all of them joined by "/" as the
    // firmware version. Numbers are raw versions, other texts kept as sent.
    void setFirmwareConfig(const VideoDeviceInfo &device, const QList<QString> &versionList);
    // The camera's recording parameters, unless the registry refuses their
    // size as a recording resolution.
    void setSdCardRecordInfoConfig(const QString &deviceKey, const ResSdcardRecordParamDto &param);
    // The fields of a recording-parameter reply, written through the
    // record's setters: only a changed field signals.
    static void applySdRecordParam(SDCardRecordInfo &info, quint8 resolution, const ResSdcardRecordParamDto &param);

    // --- senders by device key (nothing for a key without a discovered camera)

    void sendGetDeviceAlias(const QString &deviceKey);
    void sendGetMotorPowerOnDefaultPosMode(const QString &deviceKey);
    // Resolved by the record's capture index.
    void sendGetStaNetInfo(const QString &deviceKey) const;
    // Resolved by the record's capture index.
    void sendGetSdcardInfo(const QString &deviceKey);
    // Only while the link is connected or verified; the preset key is not
    // used on this path.
    void sendGetMotorPosition(const QString &deviceKey, const QString &presetPosKey, MotorType type);
    void sendGetRistPushSupportParam(const QString &deviceKey);
    void sendSetAudioMode(const QString &deviceKey, const MusicMode &mode);
    // Never (0) goes out disabled with 15 minutes; other times in whole
    // minutes.
    void sendSetAutoShutdownTime(const QString &deviceKey, const TimeType &time);
    void sendSetDeviceAlias(const QString &deviceKey, const QString &alias);
    void sendSetDeviceMode(const QString &deviceKey, const DeviceMode &mode);
    void sendSetGestureRecogSta(const QString &deviceKey, GestureType type, bool isOpen);
    // The three flips go out together: the one of the type takes the value,
    // the other two their stored state. Nothing without stored settings or
    // for a type other than horizontal, vertical or automatic.
    void sendSetImageFlipSwitch(const QString &deviceKey, const ReverseType &type, uchar value);
    void sendSetImageHdrSwitch(const QString &deviceKey, bool isOpen);
    void sendSetIsPowerOnWhenUsbConnect(const QString &deviceKey, bool isOpen);
    void sendSetLedLight(const QString &deviceKey, const LedIndicatorType &type, uchar val);
    void sendSetMeterMode(const QString &deviceKey, const FocusMode &mode, const SquareInfo &square);
    void sendSetMicDecibelsLevel(const QString &deviceKey, int level);
    void sendSetMicIsAgc(const QString &deviceKey, bool isAgc);
    // Needs the microphone the camera last reported in use.
    void sendSetMicIsMute(const QString &deviceKey, bool isMute);
    void sendSetMicSwitch(const QString &deviceKey, const DeviceMicType &micType);
    void sendSetMotorPosition(const QString &deviceKey, const MotorType &type, float position);
    void sendSetMotorPowerOnDefaultPosMode(const QString &deviceKey, const DefaultPosMode &mode);
    void sendSetMotorRelativePosition(const QString &deviceKey, const MotorType &type, float delta);
    void sendSetMoveMotorWithOneKey(const QString &deviceKey, float yaw, float pitch, float roll);
    void sendSetPrivacyTriggerTime(const QString &deviceKey, const TimeType &time);
    void sendSetSdRecordSegmentDuration(const QString &deviceKey, const TimeType &duration);
    void sendSetSdcardFormat(const QString &deviceKey);
    void sendSetSdcardRecordParam(const QString &deviceKey, int videoFormat, int videoBitrate, int videoWidth,
                                  int videoHeight, int videoFps, int audioFormat, int audioBitrate, int audioChannel);
    void sendSetSdcardRecordStart(const QString &deviceKey);
    void sendSetSdcardRecordStop(const QString &deviceKey);
    void sendSetSingleClickOfPower(const QString &deviceKey, const SingleClickKeyType &key,
                                   const SingleClickFunType &fun);
    void sendResetFactory(const QString &deviceKey);
    // The camera's image parameters back to their defaults.
    void resetUvcParams(const QString &deviceKey);

    // --- senders by camera (nothing for a null camera)

    void sendSetLedLightSwitch(const std::shared_ptr<VXNetDevice> &device, const LedIndicatorType &type, bool isOpen);

    void sendGetAudioMode(const std::shared_ptr<VXNetDevice> &device);
    void sendGetAutoShutdownTime(const std::shared_ptr<VXNetDevice> &device);
    void sendGetDeviceMode(const std::shared_ptr<VXNetDevice> &device);
    void sendGetGestureRecognition(const std::shared_ptr<VXNetDevice> &device);
    void sendGetImageFlipSwitch(const std::shared_ptr<VXNetDevice> &device);
    void sendGetImageHdrSwitch(const std::shared_ptr<VXNetDevice> &device);
    void sendGetUsbAutoPowerOnEnable(const std::shared_ptr<VXNetDevice> &device);
    void sendGetImageMeterMode(const std::shared_ptr<VXNetDevice> &device);
    void sendGetAudioGain(const std::shared_ptr<VXNetDevice> &device);
    void sendGetAgcEnableSta(const std::shared_ptr<VXNetDevice> &device);
    void sendGetMicrophoneInUse(const std::shared_ptr<VXNetDevice> &device);
    void sendGetPrivacyModeTriggerTime(const std::shared_ptr<VXNetDevice> &device);
    void sendGetSdcardRecordMaxDuration(const std::shared_ptr<VXNetDevice> &device);
    void sendGetSdcardInfo(const std::shared_ptr<VXNetDevice> &device);
    void sendGetSdcardRecordParam(const std::shared_ptr<VXNetDevice> &device);
    void sendGetSdcardRecordSupportParam(const std::shared_ptr<VXNetDevice> &device);
    void sendGetFuncSta(const std::shared_ptr<VXNetDevice> &device);
    void sendGetApNetInfo(const std::shared_ptr<VXNetDevice> &device);
    void sendGetBasicInfo(const std::shared_ptr<VXNetDevice> &device);
    void sendGetBatteryLevel(const std::shared_ptr<VXNetDevice> &device);
    void sendGetChargeStatus(const std::shared_ptr<VXNetDevice> &device);
    void sendGetDeviceVersion(const std::shared_ptr<VXNetDevice> &device);
    void sendGetLedLightBrightness(const std::shared_ptr<VXNetDevice> &device, const LedIndicatorType &type);
    void sendGetLedLightSwitchStatus(const std::shared_ptr<VXNetDevice> &device, const LedIndicatorType &type);
    void sendGetSdcardRecordStatus(const std::shared_ptr<VXNetDevice> &device);
    void sendGetSdcardRecordDuration(const std::shared_ptr<VXNetDevice> &device);
    void sendGetKeyShortFunc(const std::shared_ptr<VXNetDevice> &device, uchar keyType);
    void sendGetStaNetInfo(const std::shared_ptr<VXNetDevice> &device);
    void sendGetUsbInsertStatus(const std::shared_ptr<VXNetDevice> &device);
    void sendGetVersionInfo(const std::shared_ptr<VXNetDevice> &device);

signals:
    void sigSdRecordSupportVideoParamChanged(QString deviceKey, QList<SupportVideoParam> list);
    void sigStartDisconnecting(QString deviceKey);
    void sigFinishDisconnecting(QString deviceKey);
    void sigDeviceAliasChanged(QString deviceKey, QString alias);
    void sigSetDeviceAliasResult(QString deviceKey, bool success);

private slots:
    void onRespRecv(uint index, int cmd, QByteArray json);
    void onConnStaChanged(QString deviceName, uint index, int from, int to);
    void onDeviceScanEnd(qulonglong tid, bool autoFlag);

private:
    // The fixed arguments of the requests: the one SD card, the microphone
    // gain, the palm gesture, the power key.
    static constexpr int kSdCardId = 0;
    static constexpr int kMicGainType = 1;
    static constexpr int kPalmGesture = 2;
    static constexpr int kPowerKey = 0;

    NetConfigManage();
    void initialize();

    void stopDisconnectTimer(const QString &deviceKey);
    void dropDisconnects();
    // The camera of the registered record with this key, found by the
    // record's capture index.
    std::shared_ptr<VXNetDevice> netDeviceByRecordIndex(const QString &deviceKey, bool log) const;
    void checkScannedConfigDevices();
    // Replies with more to them than one store or one re-query.
    void onImageParamSet(const NetReply &r);
    void onImageDefaultsRestored(const NetReply &r);
    void onStreamQualities(const NetReply &r);
    void onSdRecordSupportParams(const NetReply &r);
    void onSdCardError(const NetReply &r);
    void onDeviceAliasSet(const NetReply &r);

    // The camera's link is verified and, when the computer is on Wi-Fi, on
    // the computer's network.
    bool isLinkUsable(const std::shared_ptr<VXNetDevice> &net, bool isSameNet) const;
    // Sends the credentials over USB; a send that fails is reported as a
    // failed connection at once, and the camera is not left in set-up.
    bool sendCredentials(const QString &deviceKey, const ConfiguringNetInfo &netInfo, const QString &ssid,
                         const QString &bssid, const QString &psk, bool isEncrypted);
    // Hands a stored Wi-Fi entry and the set-up flag to the registry.
    void storeConfiguringNetInfo(const QString &deviceKey, const ConfiguringNetInfo &info, bool inConfig);

    int disconnectGuardMs_ = kDisconnectGuardMs;
    int scanEndDelayMs_ = kScanEndDelayMs;
    // The receiver of the checks due after a scan's end; deleting it drops
    // the pending ones.
    QObject *scanEndChecks_ = nullptr;
    // Per device key: reconnect attempts since its link was last verified.
    QHash<QString, int> connRetryCounts_;
    QMap<QString, QTimer *> disconnectTimers_;
    QSet<QString> disconnectingDevices_;
};
