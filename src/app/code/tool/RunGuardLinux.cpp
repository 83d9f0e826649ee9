/*
 * Allows one running copy per key by holding a QLockFile in the user's runtime folder, with the
 * file named from a SHA-1 of the key. tryToRun takes the lock without waiting and keeps it until
 * release or destruction. Any failure other than a lock held elsewhere lets the program run
 * unguarded. When another copy holds the lock, showAlreadyRunningMessage writes the notice to
 * stderr and, if a display looks usable, shows a QML message box, creating its own QGuiApplication
 * when none exists. The GPU restart notice uses createMessageBox as well.
 */
#include "RunGuardLinux.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Appended to the key before hashing, so the lock file name depends on both.
const QByteArray kNameSuffix = QByteArrayLiteral("_runGuardMutex");

void writeToStderr(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// The guard decides before any screen or log exists; a headless platform
// has nobody to close a box, which would hold the process forever.
bool screenAvailable()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QString platform = QGuiApplication::platformName();
        return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    }
    // A platform whose display is missing would end the process instead.
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        return x11 || wayland;
    for (const QByteArray &platform : platforms.split(';')) {
        if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
            continue;
        if (platform.startsWith("xcb")) {
            if (x11)
                return true;
        } else if (platform.startsWith("wayland")) {
            if (wayland)
                return true;
        } else {
            return true;
        }
    }
    return false;
}

// A dialog window that needs boxTitle and boxText. The OK button, Return or Enter closes it, which
// hides the window and ends the caller's event loop. The message is shown as plain text.
const char kMessageBoxQml[] = R"(
import QtQuick
import QtQuick.Controls

Window {
    id: box
    required property string boxTitle
    required property string boxText
    title: boxTitle
    flags: Qt.Dialog | Qt.WindowStaysOnTopHint
    modality: Qt.ApplicationModal
    width: Math.max(360, content.implicitWidth + 48)
    height: content.implicitHeight + 48
    visible: true

    Column {
        id: content
        anchors.centerIn: parent
        spacing: 20
        Row {
            spacing: 14
            Rectangle {
                width: 32
                height: 32
                radius: 16
                color: "#2f7bf6"
                Text {
                    anchors.centerIn: parent
                    text: "i"
                    color: "white"
                    font.bold: true
                    font.pixelSize: 20
                }
            }
            Text {
                objectName: "messageText"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: box.boxText
            }
        }
        Button {
            anchors.right: parent.right
            text: "OK"
            focus: true
            onClicked: box.close()
            Keys.onReturnPressed: box.close()
            Keys.onEnterPressed: box.close()
        }
    }
}
)";

} // namespace

RunGuardLinux::RunGuardLinux(const QString &key)
    : RunGuardBase(key)
{
    // The same key always maps to the same file name: 40 hex characters followed by ".lock".
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8() + kNameSuffix, QCryptographicHash::Sha1).toHex();
    const QString runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder the path stays empty, and tryToRun then lets the program run
    // unguarded.
    if (!runtimeFolder.isEmpty())
        m_lockFilePath = QStringLiteral("%1/%2.lock").arg(runtimeFolder, QString::fromLatin1(digest));
}

RunGuardLinux::~RunGuardLinux()
{
    release();
}

bool RunGuardLinux::tryToRun()
{
    // Holding the lock already counts as success, so repeated calls take no new lock.
    if (m_lock)
        return true;
    if (m_lockFilePath.isEmpty()) {
        writeToStderr(QStringLiteral("[RunGuard] CreateMutexW failed, run without single-instance guard"));
        return true;
    }

    auto lock = std::make_unique<QLockFile>(m_lockFilePath);
    // A running first copy may be busy for any length of time; only a lock
    // whose process has gone counts as stale.
    lock->setStaleLockTime(0);
    // A zero timeout means the check never waits for the other copy.
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return true;
    }
    // LockFailedError means another process holds the lock. Other errors, such as an unwritable
    // folder, fall through to running unguarded.
    if (lock->error() == QLockFile::LockFailedError) {
        writeToStderr(QStringLiteral("[RunGuard] another instance is running, exit silently"));
        return false;
    }
    writeToStderr(QStringLiteral("[RunGuard] CreateMutexW failed, run without single-instance guard"));
    return true;
}

void RunGuardLinux::release()
{
    // Dropping the lock object after unlocking lets a later tryToRun take the lock again. The
    // destructor calls this as well.
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

QString RunGuardLinux::shippedInternalJsonPath()
{
    // Resolved through /proc so the path names the real executable and not a symlink used to start
    // it.
    const QFileInfo executable(QStringLiteral("/proc/self/exe"));
    const QString path = executable.canonicalFilePath();
    if (path.isEmpty())
        return QString();
    return QFileInfo(path).absolutePath() + QStringLiteral("/config/internal.json");
}

QString RunGuardLinux::alreadyRunningText(const QString &key, const QString &internalJsonPath)
{
    // The Chinese text is the default. Only a readable file whose top-level "internal" is a JSON
    // bool can change it, and false selects English.
    bool domestic = true;
    QFile file(internalJsonPath);
    if (!internalJsonPath.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        const QJsonValue internal = document.object().value(QStringLiteral("internal"));
        if (document.isObject() && internal.isBool())
            domestic = internal.toBool();
    }
    return key + (domestic ? QStringLiteral(" 已在运行中，请勿重复启动。") : QStringLiteral(" is already running."));
}

QQuickWindow *RunGuardLinux::createMessageBox(QQmlEngine &engine, const QString &title, const QString &text)
{
    QQmlComponent component(&engine);
    // The URL only names the inline QML in error messages; nothing is loaded from it.
    component.setData(QByteArray(kMessageBoxQml), QUrl(QStringLiteral("qrc:/RunGuardMessageBox.qml")));
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("boxTitle"), title}, {QStringLiteral("boxText"), text}});
    // The caller owns the returned window. On a QML error, each error goes to stderr and null is
    // returned.
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        for (const QQmlError &error : component.errors())
            writeToStderr(error.toString());
        delete object;
        return nullptr;
    }
    return window;
}

void RunGuardLinux::showAlreadyRunningMessage()
{
    const QString text = alreadyRunningText(key(), shippedInternalJsonPath());
    writeToStderr(text);
    if (!screenAvailable())
        return;

    // No application object exists this early: the box brings its own.
    std::unique_ptr<QGuiApplication> ownApplication;
    // These are static because QGuiApplication keeps referring to argc and argv for its whole
    // life.
    static int argc = 1;
    static char name[] = "TAVRO STUDIO";
    static char *argv[] = {name, nullptr};
    // ownApplication is declared before engine and box, so it is destroyed after them.
    if (!QCoreApplication::instance())
        ownApplication = std::make_unique<QGuiApplication>(argc, argv);
    // An existing non-GUI application can't show windows, so the stderr text is all the user gets.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> box(createMessageBox(engine, key(), text));
    if (!box)
        return;
    QEventLoop loop;
    QObject::connect(box.get(), &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible)
            loop.quit();
    });
    box->raise();
    box->requestActivate();
    loop.exec();
}
