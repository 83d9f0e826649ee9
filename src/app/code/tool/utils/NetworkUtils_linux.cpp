/*
 * Answers the two Wi-Fi questions on Linux by querying NetworkManager over the D-Bus system bus.
 * Each query makes one NmSession. All its calls share a single deadline, and once the service, the
 * bus or the time is gone it latches lost_, after which every call returns an empty message
 * without touching the bus. connectedWifiName looks for an activated Wi-Fi device and reads the
 * SSID of its access point. wifiEncrypted builds an "Authentication : <method>" report, taking
 * each method from authenticationMethod, and has vx::net judge it.
 */
#include "NetworkUtils.h"
#include "NetworkUtils_linux.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDebug>
#include <QStringList>

#include <atomic>

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kWirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kAccessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

constexpr uint kDeviceTypeWifi = 2;
constexpr uint kDeviceStateActivated = 100;

// NetworkManager's access-point flags and security flags.
constexpr uint kApPrivacy = 0x1;
constexpr uint kKeyMgmt8021x = 0x200;
constexpr uint kKeyMgmtSae = 0x400;
constexpr uint kKeyMgmtEapSuiteB192 = 0x2000;

// The calls of one query against one deadline. A call that finds no
// NetworkManager, no bus or no answer in time loses the whole query; any
// other error only fails that call (a device that went away meanwhile).
class NmSession
{
public:
    NmSession(const QDBusConnection &bus, int timeoutMs)
        : bus_(bus)
        , deadline_(timeoutMs)
    {
        lost_ = !bus_.isConnected();
    }

    bool lost() const { return lost_; }

    std::optional<QList<QDBusObjectPath>> devices()
    {
        const QDBusMessage reply =
            call(QDBusMessage::createMethodCall(kService, kManagerPath, kService, QStringLiteral("GetDevices")));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // Without its device list NetworkManager is no use at all.
            lost_ = true;
            return std::nullopt;
        }
        return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
    }

    // The property's value; invalid when the call failed.
    QVariant property(const QString &path, const QString &interface, const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(kService, path, kPropertiesInterface, QStringLiteral("Get"));
        get << interface << name;
        const QDBusMessage reply = call(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qdbus_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    }

    std::optional<uint> uintProperty(const QString &path, const QString &interface, const QString &name)
    {
        const QVariant value = property(path, interface, name);
        bool ok = false;
        const uint number = value.toUInt(&ok);
        // A missing value and a non-numeric value both give nullopt. Callers compare the result
        // with a constant, nullopt never equals it, and so such a device is skipped.
        if (!value.isValid() || !ok)
            return std::nullopt;
        return number;
    }

    // The device's active access point; empty for none ("/") or a failure.
    QString activeAccessPoint(const QString &devicePath)
    {
        const QVariant value = property(devicePath, kWirelessInterface, QStringLiteral("ActiveAccessPoint"));
        const QString path = value.value<QDBusObjectPath>().path();
        return path == QLatin1String("/") ? QString() : path;
    }

private:
    QDBusMessage call(const QDBusMessage &message)
    {
        if (lost_)
            return {};
        // The deadline covers the whole query. With 2000 ms and a first call that takes 1500 ms,
        // the next call may block for at most 500 ms; once no time is left, the session is lost
        // without a call.
        const qint64 left = deadline_.remainingTime();
        if (left <= 0) {
            lost_ = true;
            return {};
        }
        QDBusMessage reply = bus_.call(message, QDBus::Block, int(left));
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // These error types mean the service, the bus or the time is gone. Any other error,
            // such as an object that has vanished, fails only this call, and the reply is returned
            // for the caller to reject.
            switch (QDBusError(reply).type()) {
            case QDBusError::NoReply:
            case QDBusError::Timeout:
            case QDBusError::TimedOut:
            case QDBusError::ServiceUnknown:
            case QDBusError::Disconnected:
            case QDBusError::NoServer:
            case QDBusError::NoNetwork:
                lost_ = true;
                break;
            default:
                break;
            }
        }
        return reply;
    }

    QDBusConnection bus_;
    QDeadlineTimer deadline_;
    bool lost_ = false;
};

// The Wi-Fi queries run every few seconds, and a machine without
// NetworkManager stays without it: a failure is said once, then not again
// until a query has succeeded.
class FailureNotice
{
public:
    // True for the first failure after a success (or since the start).
    bool isNew() { return !failing_.exchange(true); }
    void clear() { failing_.store(false); }

private:
    // An atomic exchange lets pool threads share one notice: of two failures at the same time,
    // only one sees false and logs.
    std::atomic<bool> failing_{false};
};

FailureNotice handleFailure;
FailureNotice reportFailure;

} // namespace

namespace vx::wlan {

QString connectedWifiName(const QDBusConnection &bus, int timeoutMs)
{
    NmSession session(bus, timeoutMs);
    const std::optional<QList<QDBusObjectPath>> devices = session.devices();
    if (!devices) {
        // Only a failed device list is logged; a session lost later in the loop just ends it with
        // an empty name.
        if (handleFailure.isNew())
            qWarning() << "WlanOpenHandle failed";
        return {};
    }
    handleFailure.clear();
    for (const QDBusObjectPath &device : *devices) {
        const QString path = device.path();
        // Devices are taken in NetworkManager's order; the first activated Wi-Fi device whose
        // access point's Ssid arrives as bytes gives the name.
        if (session.uintProperty(path, kDeviceInterface, QStringLiteral("DeviceType")) != kDeviceTypeWifi
            || session.uintProperty(path, kDeviceInterface, QStringLiteral("State")) != kDeviceStateActivated) {
            // A device whose property call merely failed is skipped, but a lost session ends the
            // walk.
            if (session.lost())
                break;
            continue;
        }
        const QString accessPoint = session.activeAccessPoint(path);
        if (accessPoint.isEmpty())
            continue;
        const QVariant ssid = session.property(accessPoint, kAccessPointInterface, QStringLiteral("Ssid"));
        if (ssid.typeId() == QMetaType::QByteArray)
            return net::decodeSsid(ssid.toByteArray());
    }
    return {};
}

std::optional<QString> authenticationReport(const QDBusConnection &bus, int timeoutMs)
{
    NmSession session(bus, timeoutMs);
    const std::optional<QList<QDBusObjectPath>> devices = session.devices();
    if (!devices)
        return std::nullopt;
    QStringList connected;
    QStringList others;
    for (const QDBusObjectPath &device : *devices) {
        const QString path = device.path();
        if (session.uintProperty(path, kDeviceInterface, QStringLiteral("DeviceType")) != kDeviceTypeWifi)
            continue;
        const QString accessPoint = session.activeAccessPoint(path);
        if (accessPoint.isEmpty())
            continue;
        // State is read after the access point, so a Wi-Fi device that has an access point but is
        // not activated still gives a line, in the second list.
        const bool activated =
            session.uintProperty(path, kDeviceInterface, QStringLiteral("State")) == kDeviceStateActivated;
        const auto flags = session.uintProperty(accessPoint, kAccessPointInterface, QStringLiteral("Flags"));
        const auto wpa = session.uintProperty(accessPoint, kAccessPointInterface, QStringLiteral("WpaFlags"));
        const auto rsn = session.uintProperty(accessPoint, kAccessPointInterface, QStringLiteral("RsnFlags"));
        if (session.lost())
            break;
        if (!flags || !wpa || !rsn)
            continue;
        const QString line = QStringLiteral("Authentication : ") + authenticationMethod(*flags, *wpa, *rsn);
        (activated ? connected : others).append(line);
    }
    // A session lost at any point discards the lines already gathered, so a partial report is
    // never judged.
    if (session.lost())
        return std::nullopt;
    // Activated devices come first, so the line that wifiEncryptedByReport reads belongs to an
    // activated device when there is one. For example, with wlan0 not activated on an open network
    // and wlan1 activated on WPA2, the report starts with WPA2-Personal.
    const QStringList lines = connected + others;
    // With no Wi-Fi device that has an access point, the report is empty rather than missing;
    // wifiEncryptedByReport finds no line in it and returns true.
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool wifiEncrypted(const QDBusConnection &bus, int timeoutMs)
{
    const std::optional<QString> report = authenticationReport(bus, timeoutMs);
    if (!report) {
        if (reportFailure.isNew())
            qWarning() << "timeout";
        // A lost query reads as not encrypted, unlike an empty report, which reads as encrypted.
        return false;
    }
    reportFailure.clear();
    return net::wifiEncryptedByReport(*report);
}

QString authenticationMethod(uint flags, uint wpaFlags, uint rsnFlags)
{
    // The order of the tests decides the result. Open needs no privacy bit and no WPA or RSN
    // flags. The enterprise key-management bits come next, so rsnFlags 0x600, which holds both SAE
    // and 802.1X, gives WPA2-Enterprise. SAE follows, then any other RSN bits, then WPA bits, and
    // the privacy bit alone gives WEP.
    if (!(flags & kApPrivacy) && wpaFlags == 0 && rsnFlags == 0)
        return QStringLiteral("Open");
    if ((wpaFlags | rsnFlags) & (kKeyMgmt8021x | kKeyMgmtEapSuiteB192))
        return QStringLiteral("WPA2-Enterprise");
    if (rsnFlags & kKeyMgmtSae)
        return QStringLiteral("WPA3-Personal");
    if (rsnFlags != 0)
        return QStringLiteral("WPA2-Personal");
    if (wpaFlags != 0)
        return QStringLiteral("WPA-Personal");
    return QStringLiteral("WEP");
}

} // namespace vx::wlan

QString NetworkUtils::getWindowsWifiName()
{
    // kWlanTimeoutMs is the deadline for the whole NmSession, not for each D-Bus call.
    return vx::wlan::connectedWifiName(QDBusConnection::systemBus(), kWlanTimeoutMs);
}

bool NetworkUtils::isWindowsWifiEncrypt()
{
    return vx::wlan::wifiEncrypted(QDBusConnection::systemBus(), kWlanTimeoutMs);
}
