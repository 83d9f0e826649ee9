#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

class QThread;

namespace tavro::test {

// A message bus of the test's own (a dbus-daemon child), gone with the
// object.
class PrivateMessageBus
{
public:
    PrivateMessageBus() = default;
    ~PrivateMessageBus();

    PrivateMessageBus(const PrivateMessageBus &) = delete;
    PrivateMessageBus &operator=(const PrivateMessageBus &) = delete;

    bool start();
    QString address() const { return m_address; }
    // Makes it the process's system bus; before the system bus is first used.
    void useAsSystemBus() const;

private:
    QProcess m_daemon;
    QString m_address;
};

struct FakeAccessPoint
{
    QByteArray ssid;
    uint flags = 0;    // 0x1: privacy
    uint wpaFlags = 0; // key management and ciphers of WPA
    uint rsnFlags = 0; // the same of RSN (WPA2/WPA3)
};

struct FakeNetDevice
{
    uint type = 0;  // 1 Ethernet, 2 Wi-Fi
    uint state = 0; // 100 activated
    std::optional<FakeAccessPoint> accessPoint;
};

// NetworkManager's device list and the devices' and access points'
// properties on a bus, under NetworkManager's service name. It answers from a
// thread of its own, so a caller that blocks in the test's thread gets its
// answers.
class FakeNetworkManager
{
public:
    explicit FakeNetworkManager(const QString &busAddress);
    ~FakeNetworkManager();

    FakeNetworkManager(const FakeNetworkManager &) = delete;
    FakeNetworkManager &operator=(const FakeNetworkManager &) = delete;

    // Takes NetworkManager's name on the bus.
    bool start();
    void setDevices(const QList<FakeNetDevice> &devices);
    // The device list is answered this late (0: at once).
    void setDeviceListDelayMs(int delayMs);

    class Service;

private:
    QString m_connectionName;
    std::unique_ptr<QThread> m_thread;
    Service *m_service = nullptr;
};

} // namespace tavro::test
