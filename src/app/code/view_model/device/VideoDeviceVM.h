#pragma once

// The camera list of the device page: the registry's listed cameras as card
// records in the user's order, the key of the controlled camera, and the
// user's connection actions (disconnect, remove, switching between USB and
// Wi-Fi, reconnecting a wireless camera after a scan of the network).

#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/model/device/VideoDeviceManage.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>

class QTimer;

class VideoDeviceVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY deviceCountChanged)
    Q_PROPERTY(QList<QJsonObject> deviceGroupData READ getDeviceGroupData NOTIFY deviceListChanged)
    Q_PROPERTY(QString controlledDeviceKey READ controlledDeviceKey NOTIFY deviceKeyChanged)

public:
    // How long a reconnect waits for the camera after starting a scan.
    static constexpr int kRefreshGuardMs = 15000;

    explicit VideoDeviceVM(QObject *parent = nullptr);
    ~VideoDeviceVM() override;

    int deviceCount() const;
    QString controlledDeviceKey() const { return controlledDeviceKey_; }
    // The user's order of online cameras for this run.
    QStringList runtimeOrder() const { return runtimeOrder_; }

    // Tests shorten the reconnect guard.
    void setRefreshGuardIntervalForTest(int ms) { refreshGuardMs_ = ms; }

    Q_INVOKABLE void changeControlledDeviceKey(const QString &key);
    Q_INVOKABLE void removeDevice(const QString &key);
    // Puts the moving camera directly before the reference camera; an empty
    // reference means after the last online camera.
    Q_INVOKABLE void moveDeviceBefore(const QString &movingKey, const QString &referenceKey);
    Q_INVOKABLE void toggleConnectedType(const QString &deviceKey);
    Q_INVOKABLE void toggleToWireless(const QString &deviceKey, ConnectedType connectedType);
    Q_INVOKABLE bool sureSwitchToUsb(const QString &deviceKey);
    Q_INVOKABLE void refreshConnect(const QString &deviceKey);
    Q_INVOKABLE void disConnect(const QString &deviceKey);
    Q_INVOKABLE QList<QJsonObject> getDeviceGroupData();
    Q_INVOKABLE bool findDeviceIsNetConfiged(const QString &deviceKey);
    Q_INVOKABLE bool findIsComputerUseWifi();

signals:
    void deviceCountChanged();
    void deviceListChanged();
    void deviceKeyChanged();
    void sigShowUsbNotConnectedDlg(QString deviceKey);
    void sigShowUsbConnectedDlg(QString deviceKey);
    void sigShowWirelessConnectTipsDlg(QString deviceKey);

private slots:
    void onDeviceListSizeChanged();
    void onControlledDeviceChanged(DeviceKeyIndexPair controlledDevice,
                                   DeviceKeyIndexPair oldDevice = DeviceKeyIndexPair());
    void onIsNeedUpdateFirewareChanged(QString deviceKey, bool isNeedUpdate);
    void onUsbDeviceAdded(QString deviceKey, ConnectedSta sta, ConnectedType connectedType, bool isWirelessDev);
    void onRefreshScanEnd(qulonglong tid, bool autoFlag);
    void onRefreshGuardTimeout();

private:
    // Listed cameras: online ones in the user's order, then offline ones.
    QList<VideoDeviceInfo> displayOrder();
    static QJsonObject cardRecord(const VideoDeviceInfo &device);
    // Breaks a camera's connection by its type; its record stays listed.
    void disconnectDevice(const VideoDeviceInfo &device);
    void reportWifiFailure(const QString &deviceKey, ConnWifiResultType type);
    void scanThenConnect(const QString &deviceKey, ConnectedType connectedType);
    void resetRefresh();

    VideoDeviceManage *registry_;
    QString controlledDeviceKey_;
    QStringList runtimeOrder_;
    QString refreshDeviceKey_;
    ConnectedType refreshConnectedType_ = ConnectedType::NOT_CONNECTED;
    QMetaObject::Connection refreshScanConnection_;
    QTimer *refreshGuardTimer_;
    int refreshGuardMs_ = kRefreshGuardMs;
};
