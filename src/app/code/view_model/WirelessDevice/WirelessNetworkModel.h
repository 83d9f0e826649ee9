#pragma once

// The wireless set-up dialogs' view of Wi-Fi: the networks a USB-attached
// wireless camera reported when asked to scan, one row per SSID in arrival
// order, and the computer's own network state (its Wi-Fi name, whether that
// Wi-Fi is encrypted, whether the computer is on Wi-Fi, whether it has a
// network at all). Two of the host values are mirrored into NetworkManage so
// that the rest of the program reads the same state.

#include "app/code/model/device/WirelessNetworkInfo.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class VideoDeviceManage;

class WirelessNetworkModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool isComputerUseWifi READ isComputerUseWifi WRITE setIsComputerUseWifi NOTIFY computerWifiTypeChanged)
    Q_PROPERTY(bool isComputerWifiEncrypt READ isComputerWifiEncrypt WRITE setIsComputerWifiEncrypt
                   NOTIFY computerWifiEncryptChanged)
    Q_PROPERTY(bool hasNetwork READ hasNetwork WRITE setHasNetwork NOTIFY hasNetworkChanged)
    Q_PROPERTY(QString hostWifiName READ hostWifiName WRITE setHostWifiName NOTIFY hostWifiNameChanged)

public:
    enum Role {
        SsidRole = Qt::UserRole + 1,
        MacAddressRole,
        SignalStrengthRole,
        IsConnectedRole,
        IsEncryptedRole,
    };

    // Whether a real (not virtual, not loopback) interface carries a usable
    // address.
    using PhysicalNetworkTest = std::function<bool()>;
    // Whether the operating system reports the network as online; empty when
    // it cannot say (no network-information backend).
    using ReachabilitySource = std::function<std::optional<bool>()>;

    explicit WirelessNetworkModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(networks_.size()); }
    bool isComputerUseWifi() const { return isComputerUseWifi_; }
    bool isComputerWifiEncrypt() const { return isComputerWifiEncrypt_; }
    bool hasNetwork() const { return hasNetwork_; }
    QString hostWifiName() const { return hostWifiName_; }

    // Each setter does nothing for the value it already holds.
    void setIsComputerUseWifi(bool value);
    void setIsComputerWifiEncrypt(bool value);
    void setHostWifiName(const QString &value);

    // Appends the network unless its SSID (exact text) is already listed;
    // the listed row keeps its values.
    Q_INVOKABLE void addNetwork(WirelessNetworkInfo network);
    Q_INVOKABLE void clearAllNetWork();
    Q_INVOKABLE void setHasNetwork(bool type);
    // Asks NetworkManage for an immediate poll; the answers come back later
    // through the signal bus.
    Q_INVOKABLE void getHostNetwork();
    // The operating system's reachability when it reports one, otherwise
    // the physical-network test: a machine without a network-information
    // service still has a network when a real interface is up.
    Q_INVOKABLE bool isNetworkReachable();

    // The defaults ask the machine; tests put answers of their own in.
    void setPhysicalNetworkTest(PhysicalNetworkTest test);
    void setReachabilitySource(ReachabilitySource source);
    // The system's answer: Qt's network-information backend when one is
    // loaded, empty without one.
    static std::optional<bool> systemReachability();

signals:
    void countChanged();
    void computerWifiTypeChanged();
    void computerWifiEncryptChanged();
    void hasNetworkChanged();
    void hostWifiNameChanged();

private:
    void updateHostNetworkInfo();

    QList<WirelessNetworkInfo> networks_;
    bool isComputerUseWifi_ = false;
    bool isComputerWifiEncrypt_ = true;
    bool hasNetwork_ = false;
    QString hostWifiName_;
    VideoDeviceManage *registry_;
    PhysicalNetworkTest physicalNetworkTest_;
    ReachabilitySource reachabilitySource_;
};
