/*
 * Implements the Wi-Fi and interface queries of the NetworkUtils singleton. The Wi-Fi answers come
 * from the platform functions getWindowsWifiName and isWindowsWifiEncrypt. The async forms queue a
 * NetworkTask on blockingTaskPool; its run calls back into the singleton and emits the answer on
 * the VXGlobalSignalSlot bus from the pool thread. The vx::net helpers parse an authentication
 * report, decode SSID bytes and, working only from InterfaceRecord snapshots, judge whether a
 * physical interface has a usable address.
 */
#include "NetworkUtils.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/tool/thread/ThreadUtils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThreadPool>

NetworkUtils *NetworkUtils::getInstance()
{
    static NetworkUtils instance;
    return &instance;
}

NetworkUtils::NetworkUtils()
{
    // Invokable from QML and queued calls: it must live on a thread with an
    // event loop even when a pool thread reaches it first.
    if (QCoreApplication *app = QCoreApplication::instance(); app && app->thread() != thread())
        moveToThread(app->thread());
}

QString NetworkUtils::getWifiName()
{
    return getWindowsWifiName();
}

bool NetworkUtils::isWifiEncrypt()
{
    return isWindowsWifiEncrypt();
}

bool NetworkUtils::hasPhysicalNetwork()
{
    return vx::net::hasPhysicalNetwork(vx::net::systemInterfaces());
}

void NetworkUtils::asyncGetWifiName()
{
    blockingTaskPool().start(new NetworkTask(NetworkTask::WifiName));
}

void NetworkUtils::asyncCheckWifiEncrypt()
{
    blockingTaskPool().start(new NetworkTask(NetworkTask::WifiEncrypt));
}

NetworkTask::NetworkTask(qint32 kind)
    : kind_(kind)
{
    // With auto-delete on, the pool deletes the task once run returns, so the caller keeps no
    // pointer to it.
    setAutoDelete(true);
}

void NetworkTask::run()
{
    // The pool runs tasks on threads it started itself, so each task installs the signal stack
    // here; later calls on the same thread return at once.
    installThreadSignalStack();
    switch (kind_) {
    case WifiName: {
        const QString ssid = NetworkUtils::getInstance()->getWifiName();
        qInfo() << "computer connectedWifiName:" << ssid;
        // This is emitted from the pool thread, so Qt's automatic connection queues it for
        // receivers that live on other threads.
        emit VXGlobalSignalSlot::getInstance()->wifiNameReady(ssid);
        break;
    }
    case WifiEncrypt:
        emit VXGlobalSignalSlot::getInstance()->wifiEncryptReady(NetworkUtils::getInstance()->isWifiEncrypt());
        break;
    // An unknown kind does nothing and emits nothing.
    default:
        break;
    }
}

namespace vx::net {

bool wifiEncryptedByReport(const QString &report)
{
    static const QRegularExpression authLine(
        QStringLiteral("^\\s*(身份验证|Authentication)\\s*:\\s*(.+)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = authLine.match(report);
    // MultilineOption lets ^ and $ match at each line, and match stops at the first such line, so
    // only that line is judged. For example, "Authentication : Open" gives false and
    // "Authentication : WPA2-Personal" gives true.
    if (!match.hasMatch())
        return true;
    const QString method = match.captured(2).trimmed();
    return !method.contains(QStringLiteral("开放式"), Qt::CaseInsensitive)
           && !method.contains(QLatin1String("Open"), Qt::CaseInsensitive);
}

QString decodeSsid(const QByteArray &ssid)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(ssid);
    // hasError reports an invalid sequence anywhere in the bytes, such as a lone 0xFF; the whole
    // array is then decoded again as local 8-bit text.
    if (!utf8.hasError())
        return text;
    return QString::fromLocal8Bit(ssid);
}

// Copies out of QNetworkInterface only what hasPhysicalNetwork needs, so that check runs on the
// records alone.
QList<InterfaceRecord> systemInterfaces()
{
    QList<InterfaceRecord> records;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    records.reserve(interfaces.size());
    for (const QNetworkInterface &interface : interfaces) {
        InterfaceRecord record;
        record.name = interface.name();
        record.hardwareAddress = interface.hardwareAddress();
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        record.up = flags.testFlag(QNetworkInterface::IsUp);
        record.running = flags.testFlag(QNetworkInterface::IsRunning);
        record.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        record.type = interface.type();
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            record.addresses.append(entry.ip());
        records.append(record);
    }
    return records;
}

namespace {

bool skipped(const InterfaceRecord &interface)
{
    if (!interface.up || !interface.running || interface.loopback
        || interface.type == QNetworkInterface::Virtual || interface.type == QNetworkInterface::Unknown)
        return true;
    // Hyper-V's virtual adapters.
    if (interface.hardwareAddress.toLower().startsWith(QLatin1String("00:15:5d")))
        return true;
    const QString name = interface.name.toLower();
    // This is a substring test on the lower-cased name, so "virbr0", "Docker0" and "veth12" are
    // all skipped.
    for (const char *marker : {"vir", "docker", "veth", "vmnet"}) {
        if (name.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

} // namespace

bool hasPhysicalNetwork(const QList<InterfaceRecord> &interfaces)
{
    for (const InterfaceRecord &interface : interfaces) {
        if (skipped(interface))
            continue;
        for (const QHostAddress &address : interface.addresses) {
            const QAbstractSocket::NetworkLayerProtocol protocol = address.protocol();
            // Link-local addresses such as 169.254.x.x or fe80:: do not count; the first address
            // that passes returns true.
            if ((protocol == QAbstractSocket::IPv4Protocol || protocol == QAbstractSocket::IPv6Protocol)
                && !address.isLinkLocal())
                return true;
        }
    }
    return false;
}

} // namespace vx::net
