// The adapter choice on this machine's real OpenGL, in a process of its own:
//   verify  the selection, a shown window and its measured adapter
//   rhi     the second-level probe
//   egl     the first-level probe on every adapter the system lists
#include "app/code/tool/GpuAdapterSelector.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

void print(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int verify()
{
    GpuAdapterSelector &selector = GpuAdapterSelector::getInstance();
    selector.initialize();
    selector.applyQtAdapter();
    GpuAdapterSelector::installWindowWatcher();

    QQuickWindow window; // no object name: named by its class
    window.resize(200, 100);
    window.show();
    selector.whenActualAdapterReady(
        [&selector](bool measured) {
            print(QStringLiteral("ready %1 %2 %3")
                      .arg(measured)
                      .arg(GpuAdapterSelector::luidToString(selector.actualAdapterLuid()), selector.actualAdapterName()));
            QCoreApplication::quit();
        },
        10000);
    selector.startFirstFrameWatchdog(10000);
    return QGuiApplication::exec();
}

int rhi()
{
    QString reason;
    const bool ok = probeQtRhiOffscreen(&reason);
    print(QStringLiteral("rhi %1 %2").arg(ok).arg(reason));
    return ok ? 0 : 1;
}

int egl()
{
    const std::shared_ptr<GpuPlatform> platform = GpuPlatform::system();
    if (!platform->open()) {
        print(QStringLiteral("no enumeration"));
        return 1;
    }
    int failures = 0;
    for (const std::optional<GpuAdapterInfo> &adapter : platform->enumerateAdapters()) {
        if (!adapter)
            continue;
        QString reason;
        const bool ok = probeD3D11WithTimeout(platform, *adapter, 3, 5000, &reason);
        print(QStringLiteral("egl %1 %2 %3").arg(adapter->description).arg(ok).arg(reason));
        failures += ok ? 0 : 1;
    }
    return failures;
}

} // namespace

int main(int argc, char **argv)
{
    GpuAdapterSelector::pinGraphicsApi();
    QGuiApplication app(argc, argv);
    const char *mode = argc >= 2 ? argv[1] : "";
    if (std::strcmp(mode, "verify") == 0)
        return verify();
    if (std::strcmp(mode, "rhi") == 0)
        return rhi();
    if (std::strcmp(mode, "egl") == 0)
        return egl();
    std::fprintf(stderr, "usage: %s verify | rhi | egl\n", argv[0]);
    return 3;
}
