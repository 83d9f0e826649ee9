/*
 * Gives tests a D-Bus of their own and a NetworkManager on it. PrivateMessageBus runs a
 * dbus-daemon child and takes the address it prints, which useAsSystemBus puts in the environment.
 * FakeNetworkManager opens a named connection to a bus address, moves a QDBusVirtualObject to a
 * worker thread and, in start, registers it there under the root path and the service name. The
 * service answers GetDevices and Properties.Get from a device list that the test thread replaces
 * through setters; both sides lock the service's mutex. Device paths are the list indices, and an
 * access point's path reuses its device's index.
 */
#include "FakeNetworkManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>
#include <QTimer>

namespace tavro::test {

namespace {

// Bounds each wait for the daemon to start, print its address or exit.
constexpr int kWaitMs = 10000;

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kRoot = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kDevicePrefix = kRoot + QStringLiteral("/Devices/");
const QString kAccessPointPrefix = kRoot + QStringLiteral("/AccessPoint/");
const QString kDeviceInterface = kService + QStringLiteral(".Device");
const QString kWirelessInterface = kService + QStringLiteral(".Device.Wireless");
const QString kAccessPointInterface = kService + QStringLiteral(".AccessPoint");

// The index after the prefix, or -1.
int indexIn(const QString &path, const QString &prefix)
{
    // "/org/freedesktop/NetworkManager/Devices/3" with the device prefix gives 3; another prefix
    // or a non-number after it gives -1.
    if (!path.startsWith(prefix))
        return -1;
    bool ok = false;
    const int index = path.mid(prefix.size()).toInt(&ok);
    return ok ? index : -1;
}

} // namespace

PrivateMessageBus::~PrivateMessageBus()
{
    // Kills only a running daemon and waits so it has exited before the QProcess goes away.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(kWaitMs);
    }
}

bool PrivateMessageBus::start()
{
    // --nofork keeps the daemon as this QProcess's child, so kill reaches it; --print-address
    // writes its bus address as the first line of its output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(kWaitMs) || !m_daemon.waitForReadyRead(kWaitMs))
        return false;
    // The first line, without its newline, is the address; an empty one counts as failure.
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

void PrivateMessageBus::useAsSystemBus() const
{
    // The environment variable is read when a connection to the system bus is first made.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
}

class FakeNetworkManager::Service : public QDBusVirtualObject
{
public:
    // Calls are answered without any introspection data.
    QString introspect(const QString &) const override { return QString(); }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Held for the whole message, since the test thread may replace the devices or the delay
        // meanwhile.
        QMutexLocker locker(&mutex);
        // Paths are numbered 0 to size-1, the same numbers property() looks up.
        if (message.path() == kRoot && message.member() == QLatin1String("GetDevices")) {
            QList<QDBusObjectPath> paths;
            for (int i = 0; i < devices.size(); ++i)
                paths.append(QDBusObjectPath(kDevicePrefix + QString::number(i)));
            const QDBusMessage reply = message.createReply(QVariant::fromValue(paths));
            // The reply is built now and captured by value, so the delayed answer lists the
            // devices of this moment; the timer has this as context, so it fires on the service
            // thread. Returning true at once marks the call handled while its reply is still
            // pending.
            if (deviceListDelayMs > 0) {
                QTimer::singleShot(deviceListDelayMs, this, [connection, reply] {
                    QDBusConnection(connection).send(reply);
                });
            } else {
                QDBusConnection(connection).send(reply);
            }
            return true;
        }
        // Only Get with its two arguments, interface and property name, is answered; GetAll and
        // Set fall through.
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")
            && message.member() == QLatin1String("Get") && message.arguments().size() == 2) {
            const QVariant value = property(message.path(), message.arguments().at(0).toString(),
                                            message.arguments().at(1).toString());
            // Get returns a variant, hence the QDBusVariant wrapper; an unknown property gets an
            // UnknownProperty error carrying the path.
            QDBusConnection(connection)
                .send(value.isValid() ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                                      : message.createErrorReply(QDBusError::UnknownProperty, message.path()));
            return true;
        }
        // Any other message is reported as not handled.
        return false;
    }

    QVariant property(const QString &path, const QString &interface, const QString &name) const
    {
        const int device = indexIn(path, kDevicePrefix);
        if (device >= 0 && device < devices.size()) {
            const FakeNetDevice &d = devices.at(device);
            if (interface == kDeviceInterface && name == QLatin1String("DeviceType"))
                return d.type;
            if (interface == kDeviceInterface && name == QLatin1String("State"))
                return d.state;
            // Only a Wi-Fi device (type 2) has ActiveAccessPoint; "/" stands for none, otherwise
            // the path ends in the device's own index.
            if (interface == kWirelessInterface && d.type == 2 && name == QLatin1String("ActiveAccessPoint"))
                return QVariant::fromValue(
                    QDBusObjectPath(d.accessPoint ? kAccessPointPrefix + QString::number(device) : QStringLiteral("/")));
            return {};
        }
        const int point = indexIn(path, kAccessPointPrefix);
        // An access point path is valid only when its device exists and holds an access point.
        if (point < 0 || point >= devices.size() || !devices.at(point).accessPoint || interface != kAccessPointInterface)
            return {};
        const FakeAccessPoint &ap = *devices.at(point).accessPoint;
        if (name == QLatin1String("Ssid"))
            return ap.ssid;
        if (name == QLatin1String("Flags"))
            return ap.flags;
        if (name == QLatin1String("WpaFlags"))
            return ap.wpaFlags;
        if (name == QLatin1String("RsnFlags"))
            return ap.rsnFlags;
        return {};
    }

    mutable QMutex mutex;
    QList<FakeNetDevice> devices;
    int deviceListDelayMs = 0;
};

// The connection is named so the worker thread can find it with QDBusConnection(name).
FakeNetworkManager::FakeNetworkManager(const QString &busAddress)
    : m_connectionName(QStringLiteral("fake-network-manager"))
    , m_thread(std::make_unique<QThread>())
    , m_service(new Service)
{
    // The result is not checked here; start() fails when the connection is not connected.
    QDBusConnection::connectToBus(busAddress, m_connectionName);
    m_thread->setObjectName(QStringLiteral("fake-nm"));
    // Moved before the thread starts, so messages and the delay timers run on the worker.
    m_service->moveToThread(m_thread.get());
    m_thread->start();
}

FakeNetworkManager::~FakeNetworkManager()
{
    const QString name = m_connectionName;
    // Blocks until the worker has unregistered, so no message reaches the service after this; only
    // then is the connection dropped, the thread stopped and the service deleted, in that order.
    QMetaObject::invokeMethod(
        m_service,
        [name] {
            QDBusConnection connection(name);
            connection.unregisterService(kService);
            connection.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
        },
        Qt::BlockingQueuedConnection);
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread->quit();
    m_thread->wait();
    delete m_service;
}

bool FakeNetworkManager::start()
{
    // Registered from the thread the object lives in, which is where the
    // bus's bookkeeping for it must be made.
    bool registered = false;
    const QString name = m_connectionName;
    Service *service = m_service;
    // Capturing registered by reference works because the call blocks until the lambda ends; the
    // name is claimed only after the object registered.
    QMetaObject::invokeMethod(
        m_service,
        [&registered, name, service] {
            QDBusConnection connection(name);
            registered = connection.isConnected()
                         && connection.registerVirtualObject(kRoot, service, QDBusConnection::SubPath)
                         && connection.registerService(kService);
        },
        Qt::BlockingQueuedConnection);
    return registered;
}

void FakeNetworkManager::setDevices(const QList<FakeNetDevice> &devices)
{
    // Takes effect for the next message; a delayed device list already built keeps its old
    // contents.
    QMutexLocker locker(&m_service->mutex);
    m_service->devices = devices;
}

void FakeNetworkManager::setDeviceListDelayMs(int delayMs)
{
    QMutexLocker locker(&m_service->mutex);
    m_service->deviceListDelayMs = delayMs;
}

} // namespace tavro::test
