#pragma once

// The wireless set-up of battery-powered wireless cameras for QML: the
// wireless cameras the registry announced, the group of those attached over
// USB right now, the connecting and disconnecting states the loading
// dialogs follow, and the registry's Wi-Fi connect results turned into what
// the device page shows. Device work is done by the registry and the
// configuration managers; their answers come back as signals.

#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/model/device/WirelessNetworkInfo.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

class WirelessDeviceModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY deviceCountChanged)
    Q_PROPERTY(QVariantList deviceGroupData READ getDeviceGroupData NOTIFY deviceListChanged)
    Q_PROPERTY(QString hostWifiName READ hostWifiName WRITE setHostWifiName NOTIFY hostWifiNameChanged)
    Q_PROPERTY(bool isWirelessConnDlgLoading READ isWirelessConnDlgLoading WRITE setIsWirelessConnDlgLoading
                   NOTIFY isWirelessConnDlgLoadingChanged)
    Q_PROPERTY(QString currentConnectingDeviceKey READ currentConnectingDeviceKey WRITE setCurrentConnectingDeviceKey
                   NOTIFY currentConnectingDeviceKeyChanged)
    Q_PROPERTY(bool isWirelessDisconnDlgLoading READ isWirelessDisconnDlgLoading WRITE setIsWirelessDisconnDlgLoading
                   NOTIFY isWirelessDisconnDlgLoadingChanged)
    Q_PROPERTY(QString currentDisconnectingDeviceKey READ currentDisconnectingDeviceKey
                   WRITE setCurrentDisconnectingDeviceKey NOTIFY currentDisconnectingDeviceKeyChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        TypeRole,
        NameRole,
        VersionRole,
        ImgUrlRole,
        BatteryLevelRole,
        IsSavedRole,
    };

    // The reason of a failed set-up as the retry dialog names it:
    // "noLocalNetwork", "notOnUsb", "tooLong", "notSent", or empty where the
    // camera or the search gave no more than the failure.
    static QString failureReason(ConnWifiResultType type);

    explicit WirelessDeviceModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int deviceCount() const;
    QString hostWifiName() const { return hostWifiName_; }
    bool isWirelessConnDlgLoading() const { return isWirelessConnDlgLoading_; }
    QString currentConnectingDeviceKey() const { return currentConnectingDeviceKey_; }
    bool isWirelessDisconnDlgLoading() const { return isWirelessDisconnDlgLoading_; }
    QString currentDisconnectingDeviceKey() const { return currentDisconnectingDeviceKey_; }

    // Each setter signals only a changed value.
    void setHostWifiName(const QString &value);
    void setIsWirelessConnDlgLoading(bool value);
    void setCurrentConnectingDeviceKey(const QString &value);
    void setIsWirelessDisconnDlgLoading(bool value);
    void setCurrentDisconnectingDeviceKey(const QString &value);

    Q_INVOKABLE void removeDevice(QString key);
    // A copy of the listed camera's record; invalid when none has the key.
    Q_INVOKABLE QVariant getDevice(QString key);
    Q_INVOKABLE void clearAllDevices();
    // The registry's cameras that completed a Wi-Fi connection this run.
    Q_INVOKABLE void loadFromManage();
    Q_INVOKABLE void scanWifi(QString key);
    // The pass phrase goes to the camera and to the result; never to a log.
    Q_INVOKABLE void connectedNetwork(QString key, QString ssid, QString bssid, QString psk, bool isEncrypted = false,
                                      bool isSaved = false);
    Q_INVOKABLE void connectedWithUsb(QString key);
    Q_INVOKABLE void scanNetDevice();
    // One map per wireless camera attached over USB, in the USB device
    // manager's order.
    Q_INVOKABLE QVariantList getDeviceGroupData();
    Q_INVOKABLE void checkConnStaByProductName(QString productName);
    Q_INVOKABLE void connectedNetworkWithoutPwd(QString deviceKey);
    Q_INVOKABLE bool generateIsSameNetAsComputer(QString deviceKey);
    Q_INVOKABLE void updateDeviceIsSameNetAsComputer(QString deviceKey, bool isSaved);
    Q_INVOKABLE void refreshIsSameNetAsComputer(QString deviceKey);
    // Ends the connecting state here and the camera's set-up mark in the
    // registry; the camera is not told, and a later result is still handled.
    Q_INVOKABLE void cancelConnectWireless(QString deviceKey);
    Q_INVOKABLE void cancelDisconnect(QString deviceKey);
    Q_INVOKABLE void toShowConfigWifiDlg(QString deviceKey, QString deviceName, QString deviceImgUrl);

    void onConnectedWifiResult(const QString &deviceKey, bool isConnected, const ConnWifiResultType &type);

public slots:
    void onDeviceBatteryLevelChanged(QString deviceKey, uchar val);
    void onDeviceIsChargingChanged(QString deviceKey, bool isCharging);
    void onDeviceIsUsedChanged(QString deviceKey, bool isUsed);
    void onWirelessDeviceAdded(VideoDeviceInfo device);
    void onWirelessDeviceRemoved(QString deviceKey);
    void onComputerWifiChanged(QString wifiName);
    void onDeviceConfiguringNetInfoChanged(QString deviceKey, ConfiguringNetInfo info);
    void onDeviceConfiguringNetInfoReseted();

signals:
    void deviceCountChanged();
    void deviceListChanged();
    void hostWifiNameChanged(QString value);
    void isWirelessConnDlgLoadingChanged(bool value);
    void currentConnectingDeviceKeyChanged(QString value);
    void isWirelessDisconnDlgLoadingChanged(bool value);
    void currentDisconnectingDeviceKeyChanged(QString value);

    // A connect attempt ended; on failure the device page offers a retry
    // with this network and says why when the reason is known
    // (failureReason).
    void sigConnectedResult(QString deviceKey, bool isConnected, QString wiFiSsid = QString(),
                            QString wiFiPwd = QString(), bool wiFiIsEncrypted = false, QString reason = QString());
    void sigShowConfigWifiDlg(QString deviceKey, QString deviceName, QString deviceImgUrl);
    void sigShowWirelessReconnectFailedToast();

private:
    void onDeviceIsSameNetAsComputerChanged(const QString &deviceKey, bool isSame);
    void onStartDisconnecting(const QString &deviceKey);
    void onFinishDisconnecting(const QString &deviceKey);
    void enterConnecting(const QString &deviceKey);
    void leaveConnecting();
    // Runs `edit` on the first listed camera with the key and announces the
    // change; nothing for a key not listed.
    void editListed(const QString &deviceKey, const std::function<void(VideoDeviceInfo &)> &edit);
    void appendDevice(const VideoDeviceInfo &device);

    QString hostWifiName_;
    bool isWirelessConnDlgLoading_ = false;
    QString currentConnectingDeviceKey_;
    bool isWirelessDisconnDlgLoading_ = false;
    QString currentDisconnectingDeviceKey_;
    QList<VideoDeviceInfo> devices_;
    VideoDeviceManage *registry_;
};
