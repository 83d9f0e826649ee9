#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QRunnable>
#include <QString>

// What the computer itself knows about its network: the name of the Wi-Fi
// it is connected to, whether that Wi-Fi is encrypted and whether a real
// (not virtual) network interface carries an address. The Wi-Fi questions
// are slow, so they also have forms that run on the global thread pool and
// answer through the signal bus (wifiNameReady, wifiEncryptReady).
class NetworkUtils : public QObject
{
    Q_OBJECT
public:
    static NetworkUtils *getInstance();

    // The SSID of the connected Wi-Fi, empty when there is none. Blocks.
    QString getWifiName();
    // Whether the connected Wi-Fi is encrypted. Blocks for up to
    // kWlanTimeoutMs; no answer in that time reads as not encrypted.
    bool isWifiEncrypt();
    // Whether an interface that is up, running and not virtual has an
    // address that is not link-local. Quick.
    bool hasPhysicalNetwork();

    Q_INVOKABLE void asyncGetWifiName();
    Q_INVOKABLE void asyncCheckWifiEncrypt();

    // The platform's answers behind getWifiName and isWifiEncrypt.
    static QString getWindowsWifiName();
    static bool isWindowsWifiEncrypt();

    static constexpr int kWlanTimeoutMs = 2000;

private:
    NetworkUtils();
};

// One query of NetworkUtils on a pool thread, answered on the signal bus.
class NetworkTask : public QRunnable
{
public:
    enum Kind : qint32 {
        WifiName = 0,
        WifiEncrypt = 1,
    };

    explicit NetworkTask(qint32 kind);
    void run() override;

private:
    qint32 kind_;
};

namespace vx::net {

// Whether the wireless interface report (one "Authentication : <method>"
// line per interface, in English or in the Chinese localisation) says the
// first interface's network is encrypted: only an open one is not, and a
// report without such a line counts as encrypted.
bool wifiEncryptedByReport(const QString &report);

// SSID bytes as text: UTF-8 when they are valid UTF-8, otherwise the
// locale's 8-bit encoding.
QString decodeSsid(const QByteArray &ssid);

// What hasPhysicalNetwork sees of one interface.
struct InterfaceRecord
{
    QString name; // the system's name ("eth0"), not the human-readable one
    QString hardwareAddress;
    bool up = false;
    bool running = false;
    bool loopback = false;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    QList<QHostAddress> addresses;
};

QList<InterfaceRecord> systemInterfaces();
// True when an interface that is not skipped (down, not running, loopback,
// virtual or unknown type, a Hyper-V hardware address, a virtual-looking
// name) has an IPv4 or IPv6 address that is not link-local.
bool hasPhysicalNetwork(const QList<InterfaceRecord> &interfaces);

} // namespace vx::net
