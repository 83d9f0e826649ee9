#pragma once

// The controlled camera as the device page's information card and status
// views see it: a JSON snapshot of the registry's record, the card's rows,
// battery and charging, the state of an SD-card format request and the
// capability flags the views test. The registry stays the source: every
// change arrives as one of its signals (or the facade's) and patches the
// snapshot key by key.

#include "app/code/DeviceType.h"
#include "app/code/model/device/DeviceCtrlTypes.h"
#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/view_model/global/ListItemData.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class DeviceInfoVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject deviceInfo READ deviceInfo WRITE setDeviceInfo NOTIFY deviceInfoChanged)
    Q_PROPERTY(QList<QJsonObject> infoOptions READ infoOptions NOTIFY infoOptionsChanged)
    Q_PROPERTY(QString displayDeviceName READ displayDeviceName NOTIFY deviceInfoChanged)
    Q_PROPERTY(bool isCharging READ isCharging WRITE setIsCharging NOTIFY isChargingChanged)
    Q_PROPERTY(uchar batteryLevel READ batteryLevel WRITE setBatteryLevel NOTIFY batteryLevelChanged)
    Q_PROPERTY(RequestSta sdFormatReqSta READ sdFormatReqSta WRITE setSdFormatReqSta NOTIFY sdFormatReqStaChanged)
    Q_PROPERTY(bool isSdFormatDlgLoading READ isSdFormatDlgLoading WRITE setIsSdFormatDlgLoading NOTIFY
                   isSdFormatDlgLoadingChanged)
    Q_PROPERTY(
        bool isSdFormatDlgOpen READ isSdFormatDlgOpen WRITE setIsSdFormatDlgOpen NOTIFY isSdFormatDlgOpenChanged)
    Q_PROPERTY(bool isWirelessDevice READ isWirelessDevice WRITE setIsWirelessDevice NOTIFY isWirelessDeviceChanged)
    Q_PROPERTY(
        bool canEditDeviceName READ canEditDeviceName WRITE setCanEditDeviceName NOTIFY canEditDeviceNameChanged)
    Q_PROPERTY(bool isHdrFpsLimited READ isHdrFpsLimited WRITE setIsHdrFpsLimited NOTIFY isHdrFpsLimitedChanged)
    Q_PROPERTY(bool supportsTrackEverything READ supportsTrackEverything WRITE setSupportsTrackEverything NOTIFY
                   supportsTrackEverythingChanged)
    Q_PROPERTY(
        bool supportsRollAxis READ supportsRollAxis WRITE setSupportsRollAxis NOTIFY supportsRollAxisChanged)
    Q_PROPERTY(bool supportsStabilization READ supportsStabilization WRITE setSupportsStabilization NOTIFY
                   supportsStabilizationChanged)
    Q_PROPERTY(bool supportsGestureYes READ supportsGestureYes WRITE setSupportsGestureYes NOTIFY
                   supportsGestureYesChanged)

public:
    explicit DeviceInfoVM(QObject *parent = nullptr);

    QJsonObject deviceInfo() const { return deviceInfo_; }
    // Assigns, normalises the newest version and always announces.
    void setDeviceInfo(const QJsonObject &deviceInfo);
    QList<QJsonObject> infoOptions() const { return infoOptions_; }
    // The alias or device name of the snapshot's device, asked on each read.
    QString displayDeviceName() const;

    bool isCharging() const { return isCharging_; }
    void setIsCharging(bool value);
    uchar batteryLevel() const { return batteryLevel_; }
    void setBatteryLevel(uchar value);
    RequestSta sdFormatReqSta() const { return sdFormatReqSta_; }
    void setSdFormatReqSta(RequestSta value);
    bool isSdFormatDlgLoading() const { return isSdFormatDlgLoading_; }
    void setIsSdFormatDlgLoading(bool value);
    bool isSdFormatDlgOpen() const { return isSdFormatDlgOpen_; }
    void setIsSdFormatDlgOpen(bool value);
    bool isWirelessDevice() const { return isWirelessDevice_; }
    void setIsWirelessDevice(bool value);
    bool canEditDeviceName() const { return canEditDeviceName_; }
    void setCanEditDeviceName(bool value);
    bool isHdrFpsLimited() const { return isHdrFpsLimited_; }
    void setIsHdrFpsLimited(bool value);
    bool supportsTrackEverything() const { return supportsTrackEverything_; }
    void setSupportsTrackEverything(bool value);
    bool supportsRollAxis() const { return supportsRollAxis_; }
    void setSupportsRollAxis(bool value);
    bool supportsStabilization() const { return supportsStabilization_; }
    void setSupportsStabilization(bool value);
    bool supportsGestureYes() const { return supportsGestureYes_; }
    void setSupportsGestureYes(bool value);

    // The record with the key in the page's form, newest version
    // normalised; empty for an empty key or an unknown device.
    Q_INVOKABLE QJsonObject getInfoByKey(const QString &deviceKey) const;
    // The card as "label:value" lines, then an empty line, on the clipboard.
    Q_INVOKABLE bool copyDeviceInfo();
    // An empty key addresses the controlled device.
    Q_INVOKABLE void changeDeviceMode(const QString &deviceKey, int deviceMode);
    Q_INVOKABLE void formatSdCard(const QString &deviceKey);

    // "v" before every non-empty "/"-separated part that lacks a lower-case
    // one: "1.0.3/2.1.0" reads "v1.0.3/v2.1.0".
    static QString withVersionPrefix(const QString &version);

signals:
    void deviceInfoChanged();
    void infoOptionsChanged();
    void deviceInfoOptionsChanged();
    void isChargingChanged(bool value);
    void batteryLevelChanged(uchar value);
    void sdFormatReqStaChanged(RequestSta value);
    void isSdFormatDlgLoadingChanged(bool value);
    void isSdFormatDlgOpenChanged(bool value);
    void isWirelessDeviceChanged(bool value);
    void canEditDeviceNameChanged(bool value);
    void isHdrFpsLimitedChanged(bool value);
    void supportsTrackEverythingChanged(bool value);
    void supportsRollAxisChanged(bool value);
    void supportsStabilizationChanged(bool value);
    void supportsGestureYesChanged(bool value);
    void sigShowResetResultDlg(bool isSuccess, bool isRestart);

public slots:
    void retranslateOptions();
    // The arguments are not read: the registry is asked.
    void onControlledDeviceChanged(DeviceKeyIndexPair device, DeviceKeyIndexPair oldDevice = {QString(), 0});
    // Refreshes the rows' values from the snapshot.
    void onDeviceInfoChanged();
    void onShowResetFactoryResult(bool isSuccessed, bool isRestart);

    // For the snapshot's device.
    void onDeviceSnChanged(QString deviceKey, QString sn, SnType type);
    void onDeviceConnectedTypeChanged(QString deviceKey, ConnectedType type, ConnectedSta connectedSta,
                                      uint deviceIndex);
    void onDeviceConnectedStaChanged(QString deviceKey, ConnectedSta sta, ConnectedType connectedType,
                                     uint deviceIndex);
    void onConnWifiChanged(QString deviceKey, std::optional<WirelessNetworkInfo> wifiInfo);
    void onFirewareVersionChanged(QString deviceKey, QString newFirewareVer);
    void onMajorVerChanged(QString deviceKey, QString newMajorVer);
    void onNewestFirewareVerChanged(QString deviceKey, QString newVer);
    void onIsNeedUpdateFirewareChanged(QString deviceKey, bool isNeedUpdate);
    void onSdCardInfoChanged(QString deviceKey, std::optional<SDCardInfo> sdCardInfo);
    void onSdFormatted(QString deviceKey, RequestSta sta);

    // For the controlled device.
    void onCustomDeviceNameChanged(QString deviceKey, QString name);
    void onDeviceBatteryLevelChanged(QString deviceKey, uchar val);
    void onDeviceIsChargingChanged(QString deviceKey, bool isCharging);
    void onDeviceMacAddressChanged(QString deviceKey, QString macAddress);
    void onDeviceIsUsbInsertedChanged(QString deviceKey, bool isInserted);
    void onSupportRenameChanged(QString deviceKey, bool support);
    void onDeviceCtrlConfigChanged(QString deviceKey, std::optional<DeviceCtrlConfig> config);

private:
    void initInfoOptions(std::optional<DeviceType> type = std::nullopt);
    void setDeviceInfoOptions(const QList<ListItemData> &options);
    void setInfoOptions(const QList<QJsonObject> &options);
    static void normalizeNewestVersion(QJsonObject &object);

    bool isSnapshotDevice(const QString &deviceKey) const;
    static bool isControlledDevice(const QString &deviceKey);
    // Writes one key of the snapshot and announces the change.
    void patchDeviceInfo(const QString &key, const QJsonValue &value);

    bool isCharging_ = false;
    uchar batteryLevel_ = 0;
    RequestSta sdFormatReqSta_ = RequestSta::None;
    bool isSdFormatDlgLoading_ = false;
    bool isSdFormatDlgOpen_ = false;
    bool isWirelessDevice_ = false;
    bool canEditDeviceName_ = false;
    bool isHdrFpsLimited_ = false;
    bool supportsTrackEverything_ = false;
    bool supportsRollAxis_ = false;
    bool supportsStabilization_ = false;
    bool supportsGestureYes_ = false;
    QList<ListItemData> deviceInfoOptions_;
    QJsonObject deviceInfo_;
    QList<QJsonObject> infoOptions_;
};
