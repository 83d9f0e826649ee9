#pragma once

// What the program knows about the computer's own network: the Wi-Fi it is
// on, whether it uses Wi-Fi, whether it has a network at all and whether its
// Wi-Fi is encrypted. The Wi-Fi name is refreshed by polling; the other
// values are written by whoever learns them. Lives on the thread that first
// asked for it (the GUI thread at start-up); its values carry no lock.

#include <QObject>
#include <QString>

class QTimer;

class NetworkManage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString hostWifiName READ hostWifiName WRITE setHostWifiName NOTIFY hostWifiNameChanged)
    Q_PROPERTY(bool isComputerUseWifi READ isComputerUseWifi WRITE setIsComputerUseWifi
                   NOTIFY isComputerUseWifiChanged)
    Q_PROPERTY(bool isHasNetwork READ isHasNetwork WRITE setIsHasNetwork NOTIFY isHasNetworkChanged)
    Q_PROPERTY(bool isComputerWifiEncrypt READ isComputerWifiEncrypt WRITE setIsComputerWifiEncrypt
                   NOTIFY isComputerWifiEncryptChanged)

public:
    static constexpr int kPollIntervalMs = 5000;

    // Made on the first call; it then asks for the host's network once and
    // keeps asking every kPollIntervalMs.
    static NetworkManage *getInstance();
    // Points the device registry's host-network hooks at this manager.
    static void installRegistryHooks();
    // Test hook: a manager already made goes back to what its first start
    // leaves (nothing known, the default interval, the host asked at once);
    // answers still queued are dropped. Nothing happens before the first
    // getInstance.
    static void resetForTests();
    ~NetworkManage() override;

    QString hostWifiName() const { return hostWifiName_; }
    bool isComputerUseWifi() const { return isComputerUseWifi_; }
    bool isHasNetwork() const { return isHasNetwork_; }
    bool isComputerWifiEncrypt() const { return isComputerWifiEncrypt_; }

    // Each stores and signals only a different value.
    void setHostWifiName(const QString &value);
    void setIsComputerUseWifi(bool value);
    void setIsHasNetwork(bool value);
    void setIsComputerWifiEncrypt(bool value);

    // Starting a running poll keeps its interval; stopping a stopped one
    // does nothing.
    void startNetworkPolling();
    void stopNetworkPolling();
    // Asks, in the background, for the computer's Wi-Fi name and its
    // encryption; the answers come back through the signal bus.
    void pollHostNetwork();

    // A running poll restarts with the new interval.
    void setPollIntervalForTest(int ms);
    bool isPolling() const;

public slots:
    void onComputerWifiChanged(QString wifiName);
    // Whether the computer has a network and, with one, whether it is the
    // Wi-Fi; without a physical network the Wi-Fi flag stays as it was.
    void updateHostNetworkInfo();

signals:
    void hostWifiNameChanged(QString value);
    void isComputerUseWifiChanged(bool value);
    void isHasNetworkChanged(bool value);
    void isComputerWifiEncryptChanged(bool value);

private:
    NetworkManage() = default;
    void initialize();

    QString hostWifiName_;
    bool isComputerUseWifi_ = false;
    bool isHasNetwork_ = false;
    bool isComputerWifiEncrypt_ = true;
    QTimer *pollTimer_ = nullptr;
};
