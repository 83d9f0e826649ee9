/*
 * Holds the shared compositor watcher and chooses how to follow the display from Qt's platform
 * name; the X11 watching itself is done by startOnX11Display. setComposited is where the state
 * changes and the signal fires.
 */
#include "DisplayCompositor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>

DisplayCompositor *DisplayCompositor::getInstance()
{
    // A function-local static, created on the first call.
    static DisplayCompositor instance;
    return &instance;
}

QByteArray DisplayCompositor::selectionName(int screen)
{
    // Example: screen 0 gives "_NET_WM_CM_S0".
    return QByteArrayLiteral("_NET_WM_CM_S") + QByteArray::number(screen);
}

void DisplayCompositor::setComposited(bool composited)
{
    // An unchanged value produces neither a log line nor a signal.
    if (composited_ == composited)
        return;
    composited_ = composited;
    qInfo() << "[Compositor] the display composites the windows:" << composited;
    emit compositedChanged(composited);
}

void DisplayCompositor::start()
{
    startOnPlatform(QGuiApplication::platformName());
}

void DisplayCompositor::startOnPlatform(const QString &platform)
{
    // On X11 only the selection tells: a Wayland session's variables reach
    // programs shown on a plain X server too (a nested or forwarded one).
    if (platform.startsWith(QLatin1String("wayland"))) {
        stop();
        setComposited(true);
        qInfo() << "[Compositor] a Wayland compositor shows the windows";
        return;
    }
    // Any platform other than X11 or Wayland has no display to watch and counts as composited.
    if (platform != QLatin1String("xcb")) {
        stop();
        setComposited(true);
        qInfo() << "[Compositor] no display to watch on the platform" << platform;
        return;
    }
    // stop is tied to quitting only when a watch started; UniqueConnection keeps a repeated start
    // from connecting twice.
    if (startOnX11Display(QByteArray()) && QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &DisplayCompositor::stop,
                Qt::UniqueConnection);
    }
    qInfo() << "[Compositor] the display composites the windows:" << composited_;
}
