#pragma once

// The process-wide registry of cameras: one record per device key for every
// camera the program knows, plugged in, on the network or remembered from
// an earlier run. Readers get copies; every change goes through one update
// operation, which announces it with its own signal once no lock is held.

#include "app/code/model/device/VideoDeviceInfo.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class Debouncer;
class UsbHidCtrl;
struct StaInfo;
struct VXUsbDevice;

// Which serial number an update writes.
enum class SnType : int {
    PackageSn = 0,
    DeviceSn = 1,
};
Q_DECLARE_METATYPE(SnType)

// Reason of a camera's Wi-Fi connect result. The camera's own failure codes
// share the range and pass through unchanged.
enum class ConnWifiResultType : qint32 {
    // Success; with a failure: the camera took the credentials, but the
    // computer has no local network to find it on.
    Success = 0,
    NoParticularReason = 4,
    NoLocalNetwork = 5,
    NotRegistered = 6,
    EmptySsid = 8,
    ReconnectFailed = 10,
    // Found on this side before anything reached the camera, outside the
    // range of the camera's one-byte answers.
    NotOnUsb = 0x100,
    CredentialsTooLong = 0x101,
    NotSent = 0x102,
};
Q_DECLARE_METATYPE(ConnWifiResultType)

class VideoDeviceManage : public QObject
{
    Q_OBJECT

public:
    // Made and initialised on the first call. A call from another thread
    // while that runs waits for it; one from inside it on the same thread
    // gets the registry as it stands.
    static VideoDeviceManage *getInstance();
    // The registry when it exists and is not being torn down, else null.
    // Never creates it.
    static VideoDeviceManage *existingInstance();
    ~VideoDeviceManage() override;

    // Test hook: back to a fresh start in a process whose tests share the
    // registry. Forgets every record, the device order and the controlled
    // device, drops waiting saves and requests and what is connected to the
    // registry's own signals with the registry as context, then reads the
    // saved list again, connects to the device managers and registers what
    // they list, as the first start does. Main thread only.
    void resetForTests();

    // --- keys and types (no state)

    // Product id, "_", vendor id, "_", serial; an empty serial becomes the
    // real product id when that is not 0.
    static QString generateDeviceKey(quint16 vid, quint16 pid, QString serialNumber, quint16 realProductId);
    static bool isWirelessDevice(const DeviceType &type);
    // The plugged-in USB device with this key, by the hook or, without it,
    // by findUsbDeviceByDeviceKey.
    static std::shared_ptr<VXUsbDevice> getUsbDeviceByDeviceKey(const QString &deviceKey);
    // The first device of the USB device manager's list whose generated key
    // matches, as a copy; null, with a log line, when none does.
    static std::shared_ptr<VXUsbDevice> findUsbDeviceByDeviceKey(const QString &deviceKey);

    // --- records

    void addVideoDevice(const VideoDeviceInfo &device);

    // --- lookups; an empty key stands for the controlled device

    std::optional<VideoDeviceInfo> getVideoDeviceByKey(const QString &deviceKey);
    std::optional<VideoDeviceInfo> getVideoDeviceByIndex(int index);
    std::optional<VideoDeviceInfo> getVideoDeviceByProductName(const QString &productName);
    QList<VideoDeviceInfo> getVideoDeviceList();
    QList<VideoDeviceInfo> getConnectedVideoDevices();
    QList<VideoDeviceInfo> getSortedConnectedVideoDevices();
    QList<VideoDeviceInfo> getInConfigWirelessVideoDevices();
    QList<VideoDeviceInfo> getWirelessDeviceList();
    DeviceKeyIndexPair getControlledDevice();
    QString getControlledDeviceKey();
    std::optional<VideoDeviceInfo> getControlledVideoDevice();
    int getControlledDeviceGradingFilter();
    std::optional<ConnectedType> getConnectedType(const QString &deviceKey);
    QString getDeviceDisplayName(const QString &deviceKey);
    bool isDeviceNetConfigured(const QString &deviceKey);
    std::optional<quint8> findSdRecordResolution(int width, int height) const;
    QSize getSdRecordResolutionSize(quint8 resolutionId) const;
    // 0 started, -1 no usable network, -2 a discovery already runs.
    int scanNetDevice();

    // --- controlled device and order

    // Debounced: of a burst of requests the last one takes effect.
    void setControlledDevice(const DeviceKeyIndexPair &device);
    // Keeps a controlled device that is registered and connected, else
    // requests the first connected configured device, else the first
    // configured one.
    void refreshControlledVideoDevice();
    void setDeviceOrder(const QStringList &order);
    // Online devices first, each group in its previous order.
    void sortDevicesByConnectionSta();

    // --- saved device list

    void loadDeviceListFromJson(const QString &filePath);
    VideoDeviceInfo loadDeviceInfo(const QJsonObject &object);
    void onSaveWiressDeviceListToJson(const QString &filePath);
    // Writes a waiting save now, one still on its way to the registry's
    // thread included; nothing when none waits.
    void flushPendingSave();
    QString savedListPath() const { return m_savedListPath; }

    // --- state updates

    void updateCustomDeviceName(const QString &deviceKey, const QString &name);
    void updateDeviceBatteryLevel(const QString &deviceKey, uchar level);
    void updateDeviceConfiguringNetInfo(const QString &deviceKey, const ConfiguringNetInfo &info);
    void updateDeviceConnWifiInfo(const QString &deviceKey, const std::optional<WirelessNetworkInfo> &info);
    void updateDeviceConnectedSta(const QString &deviceKey, ConnectedSta sta);
    // byUser: the user removed the camera from the list (type NOT_CONNECTED):
    // deviceRemoved follows, whether the type changed or not.
    void updateDeviceConnectedType(const QString &deviceKey, ConnectedType type, quint32 index, bool byUser = false);
    void updateDeviceCtrlConfig(const QString &deviceKey, const std::optional<DeviceCtrlConfig> &config);
    void updateDeviceCurrentFilter(const QString &deviceKey, FilterKey filter);
    void updateDeviceFirmwareConfig(const QString &deviceKey, const std::optional<FirmwareConfig> &config);
    void updateDeviceGradingFilter(const QString &deviceKey, int filter);
    void updateDeviceIndexByProductName(const QString &productName, quint32 index);
    void updateDeviceIsCharging(const QString &deviceKey, bool isCharging);
    void updateDeviceIsInConfigWireless(const QString &deviceKey, bool value);
    void updateDeviceIsNeedUpdateFireware(const QString &deviceKey, bool value);
    void updateDeviceIsRistUsed(const QString &deviceKey, bool value);
    void updateDeviceIsSameNetAsComputer(const QString &deviceKey, bool value);
    void updateDeviceIsSavedByDeviceKey(const QString &deviceKey, bool value);
    void updateDeviceIsSavedByProductName(const QString &productName, bool value);
    void updateDeviceIsUsbInserted(const QString &deviceKey, bool value);
    void updateDeviceIsUsed(const QString &deviceKey, bool value);
    void updateDeviceIsUvcUsed(const QString &deviceKey, bool value);
    void updateDeviceMacAddress(const QString &deviceKey, const QString &address);
    void updateDeviceMicInfo(const QString &deviceKey, const std::optional<DeviceMicInfo> &info);
    void updateDevicePowerOnPosScreenshotPath(const QString &deviceKey, const QString &path);
    void updateDevicePresetPosConfig(const QString &deviceKey, const QList<PresetPosConfig> &list);
    void updateDevicePullParam(const QString &deviceKey, const QList<PushPullParam> &list);
    void setDeviceReleaseNotes(const QString &deviceKey, const QMap<QString, QString> &notes);
    void updateDeviceSdCardInfo(const QString &deviceKey, const std::optional<SDCardInfo> &info);
    void updateDeviceSdCardRecordInfo(const QString &deviceKey, const std::optional<SDCardRecordInfo> &info);
    void updateDeviceSn(const QString &deviceKey, const QString &sn, SnType type);
    void updateDeviceSupportRename(const QString &deviceKey, bool value);
    void updateDeviceSupportWbFineTune(const QString &deviceKey, bool value);
    void updateDeviceUvcParams(const QString &deviceKey, const QHash<FilterParamKey, FilterParam> &params);
    // Replaces the whole record; false when no record has the key.
    bool updateVideoDeviceByKey(const QString &deviceKey, const VideoDeviceInfo &device);

    // --- Wi-Fi set-up of wireless cameras

    // Asks the USB-attached camera for the networks it sees; each arrives
    // as networkAdded.
    void scanWifiList(const QString &deviceKey);
    // Sends the network's name and pass phrase to the USB-attached camera;
    // true when the request went out, else why not in *failure and *reason
    // (when given). The third text is not used.
    bool sendSetConnWifi(const QString &deviceKey, QString ssid, QString unused, QString psk, bool isEncrypted,
                         QString *failure = nullptr, ConnWifiResultType *reason = nullptr);
    // Records the outcome of putting a camera on a network. Nothing happens
    // unless notify is set; with scanOnFailure a failure starts a network
    // device scan instead of being announced.
    void connectedWithWirelessResult(bool isConnected, const QString &deviceKey, bool notify, quint32 deviceIndex,
                                     bool scanOnFailure, const ConnWifiResultType &type);
    // Registers the camera as a USB device again.
    void connectedWithUsb(const QString &deviceKey);
    // Switches the camera to USB when it is plugged in; false otherwise.
    bool sureSwitchToUsb(const QString &deviceKey);
    // The camera's station report as the network it is connected to.
    WirelessNetworkInfo getWirelessNetworkInfoByConnType(const StaInfo &info) const;
    // Six upper-case two-digit hexadecimal numbers joined by ':'.
    static QString formatBssid(const std::uint8_t *bssid);
    // The HID control of the first listed USB device with this key.
    static std::shared_ptr<UsbHidCtrl> getUsbHidCtrlByDeviceKey(const QString &deviceKey);
    // The key of a USB device that sent data: its real product id is taken
    // from the USB device manager's list, 0 when it is no longer listed.
    static QString generateSenderDeviceKey(quint16 vid, quint16 pid, const QString &sn);

    // For records not yet registered: type, ids, names and picture from the
    // plugged-in USB device of a supported type; nothing otherwise.
    static void setProductInfoFromUsbDevice(VideoDeviceInfo &device);
    // For records not yet registered: index, optionally the type, and the
    // connection state that follows from the type.
    static void updateDeviceStatus(VideoDeviceInfo &device, quint16 index,
                                   std::optional<ConnectedType> type = std::nullopt);

signals:
    void deviceAdded(VideoDeviceInfo device);
    void deviceUpdated(QString deviceKey, VideoDeviceInfo newDevice, VideoDeviceInfo oldDevice);
    // The user removed the camera from the list; its record stays.
    void deviceRemoved(QString deviceKey);
    void sigDeviceIndexUpdated(QString deviceKey, uint deviceIndex);
    void sigVideoDevicesSorted(QList<VideoDeviceInfo> onlineDevices, QList<VideoDeviceInfo> offlineDevices);
    void controlledDeviceChanged(DeviceKeyIndexPair device, DeviceKeyIndexPair oldDevice);
    void networkAdded(WirelessNetworkInfo wirelessNetworkInfo);
    void sigUsbDeviceAdded(QString deviceKey, ConnectedSta sta, ConnectedType connectedType, bool isWirelessDev);
    void sigDeviceConnectedStaChanged(QString deviceKey, ConnectedSta sta, ConnectedType connectedType,
                                      uint deviceIndex);
    void sigDeviceConnectedTypeChanged(QString deviceKey, ConnectedType type, ConnectedSta connectedSta,
                                       uint deviceIndex);
    void sigDeviceConfiguringNetInfoChanged(QString deviceKey, ConfiguringNetInfo info);
    // Declared for its listeners; nothing emits it.
    void sigDeviceConfiguringNetInfoReseted(QString deviceKey);
    void sigDeviceIsSavedChanged(QString deviceKey, bool isSaved);
    void sigDeviceIsSameNetAsComputerChanged(QString deviceKey, bool isSame);
    void sigDeviceIsUsedChanged(QString deviceKey, bool isUsed);
    void sigDeviceIsUvcUsedChanged(QString deviceKey, bool isUsed);
    void sigDeviceIsRistUsedChanged(QString deviceKey, bool isUsed);
    void sigDeviceIsUsbInsertedChanged(QString deviceKey, bool isInserted);
    void sigDeviceSnChanged(QString deviceKey, QString sn, SnType type = SnType::DeviceSn);
    void sigConnectedWifiResult(QString deviceKey, bool isConnected,
                                ConnWifiResultType type = ConnWifiResultType::NoParticularReason);
    void wirelessDeviceAdded(VideoDeviceInfo device);
    void wirelessDeviceRemoved(QString deviceKey);
    void sigConnWifiChanged(QString deviceKey, std::optional<WirelessNetworkInfo> wifiInfo);
    void sigDeviceMacAddressChanged(QString deviceKey, QString address);
    void sigFirewareConfigChanged(QString deviceKey, std::optional<FirmwareConfig> firmwareConfig);
    void sigFirewareVersionChanged(QString deviceKey, QString newFirewareVer);
    void sigNewestFirewareVerChanged(QString deviceKey, QString newFirewareVer);
    void sigMajorVerChanged(QString deviceKey, QString newMajorVer);
    void sigIsNeedUpdateFirewareChanged(QString deviceKey, bool isNeedUpdate);
    void sigDeviceMicInfoChanged(QString deviceKey, std::optional<DeviceMicInfo> info);
    void sigSdCardInfoChanged(QString deviceKey, std::optional<SDCardInfo> info);
    void sigSdCardRecordInfoChanged(QString deviceKey, std::optional<SDCardRecordInfo> info);
    void sigDeviceCtrlConfigChanged(QString deviceKey, std::optional<DeviceCtrlConfig> config);
    void sigCustomDeviceNameChanged(QString deviceKey, QString name);
    void sigSupportRenameChanged(QString deviceKey, bool support);
    void sigSupportWbFineTuneChanged(QString deviceKey, bool support);
    void sigDevicePresetPosListChanged(QString deviceKey, QList<PresetPosConfig> list);
    void sigDeviceBatteryLevelChanged(QString deviceKey, uchar val);
    void sigDeviceIsChargingChanged(QString deviceKey, bool isCharging);
    void sigDevicePullParamChanged(QString deviceKey, QList<PushPullParam> list);

public slots:
    void onNetDeviceAdded(QString deviceModel, QString deviceId, uint index);
    void onNetDeviceRemoved(QString deviceModel, QString deviceId, uint index);
    // HID data of every USB device; takes the Wi-Fi scan entries and connect
    // results, reads no further than the data holds.
    void receiveDataSync(ushort vid, ushort pid, QString sn, QByteArray data, size_t length);

private slots:
    void onUsbDeviceAdded(ushort vid, ushort pid, QString sn, uint index, QString product, ushort realProductId);
    void onUsbDeviceRemoved(ushort vid, ushort pid, QString sn, uint index, ushort realProductId,
                            bool isSigWirelessRemoved);
    void onExcludedUsbDeviceAdded(ushort vid, ushort pid, QString sn);
    void onAllTypeFiltersLoaded(QMap<DeviceType, QList<Filter>> allTypeDefaultFilters);
    void onUvcParamsLoaded(QString deviceKey, QHash<FilterParamKey, FilterParam> uvcParamsMap);
    void onUvcParamChanged(QString deviceKey, FilterParamKey filterParamKey, FilterParam filterParam);
    void onDeviceConnectedStaChanged(QString deviceKey, ConnectedSta sta, ConnectedType connectedType,
                                     uint deviceIndex);
    void onDeviceUpdated(QString deviceKey, VideoDeviceInfo newDevice, VideoDeviceInfo oldDevice);

private:
    VideoDeviceManage();
    void initialize();
    void readSavedList();
    void makeDebouncers();
    void connectDeviceManagers();
    // Registers what the USB and network device managers list now.
    void adoptListedDevices();
    void connectOwnSignals();

    // A new record of a USB camera; connectedType NOT_CONNECTED when none
    // is given.
    VideoDeviceInfo buildUsbDeviceInfo(const QString &deviceKey, quint16 pid, const QString &sn, uint index,
                                       const QString &product, std::optional<ConnectedType> connectedType);
    // The record's current preset from its UVC parameters: the first
    // matching preset, else Custom.
    void matchCurrentFilter(const QString &deviceKey);
    void handleWifiListEntry(const QByteArray &data);
    void handleConnWifiResult(const QString &deviceKey, const QByteArray &data);
    // While the computer is on Wi-Fi, asks the camera for what it knows of
    // that network, after the trace line; false when the computer is not.
    bool sendGetSsidHistoryOnWifi(const QString &deviceKey, const char *trace);

    void realSetControlledDevice(const DeviceKeyIndexPair &device);
    void saveWiressDeviceListToJson(const QString &filePath);

    // Runs `edit` on the first record with the key under the list lock;
    // false when there is none.
    bool editDevice(const QString &deviceKey, const std::function<void(VideoDeviceInfo &)> &edit);

    QList<VideoDeviceInfo> m_devices;
    QStringList m_deviceOrder;
    std::mutex m_listMutex;

    DeviceKeyIndexPair m_controlledDevice{QString(), 0};
    std::mutex m_controlledMutex;
    QPointer<Debouncer> m_controlledDebouncer;
    // The key of the request waiting in the debouncer; only the registry's
    // thread touches it.
    std::optional<QString> m_pendingControlledKey;

    QList<VideoDeviceInfo> m_wirelessDevices;
    QReadWriteLock m_wirelessLock;

    QString m_savedListPath;
    std::mutex m_fileMutex;
    QPointer<Debouncer> m_saveDebouncer;
    // A save was asked for and not written yet: set by any thread as it
    // asks, cleared as the list is written.
    std::atomic<bool> m_savePending{false};
    // The first write of a run first keeps aside a saved list that could
    // not be read; when that fails nothing is written during the run.
    bool m_savedListChecked = false;
    bool m_savedListWritable = true;

    QMap<quint8, QSize> m_sdRecordResolutions;
};
