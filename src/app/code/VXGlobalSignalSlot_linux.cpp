#include "VXGlobalSignalSlot.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>

namespace {
const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
} // namespace

// Desktop file managers select a file in its folder through the shared
// FileManager1 interface on the session bus. The request is sent without
// waiting for an answer, like starting a detached shell process: only a
// missing bus or file manager counts as a failure.
bool VXGlobalSignalSlot::revealInDesktopShell(const QString &nativePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon)
        return false;
    const bool running = daemon->isServiceRegistered(kFileManagerService).value();
    if (!running && !daemon->activatableServiceNames().value().contains(kFileManagerService))
        return false;

    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath,
                                                       kFileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(nativePath).toString()} << QString();
    return bus.send(call);
}
