/*
 * Implements the process-wide bus. Its one instance is made on first use and moved to the GUI
 * thread when an application object exists. Each setter first hands a call from another thread
 * over to the bus's thread through deferToOwnerThread. On that thread it stores the value and
 * announces it through storeAndNotify, but only when the value differs. setSliderManualState and
 * exitSliderManualMode work on the same stored slider flags. openDesktopPath opens a folder
 * through the desktop, shows a file selected through the injected revealer or
 * revealInDesktopShell, and falls back to opening the file's folder.
 */
#include "VXGlobalSignalSlot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

VXGlobalSignalSlot *VXGlobalSignalSlot::getInstance()
{
    // A function-local static is made once, thread-safely, on the first call and lives until
    // program exit; if that call comes before the application object exists, the constructor
    // leaves the bus on the thread that made it.
    static VXGlobalSignalSlot instance;
    return &instance;
}

void VXGlobalSignalSlot::resetForTests()
{
    // Fresh defaults are assigned directly rather than through the setters, so no change signal
    // fires and nothing is queued to another thread.
    m_stored = Stored{};
    m_fileRevealer = {};
}

VXGlobalSignalSlot::VXGlobalSignalSlot()
{
    // The bus belongs to the GUI thread even when a worker happens to reach
    // it first: QML and most listeners live there, and the setters hand
    // foreign writes over to the bus's thread.
    if (QCoreApplication *app = QCoreApplication::instance(); app && app->thread() != thread())
        moveToThread(app->thread());
    qInfo() << "VXGlobalSignalSlot()";
}

VXGlobalSignalSlot::~VXGlobalSignalSlot()
{
    qInfo() << "~VXGlobalSignalSlot()";
}

void VXGlobalSignalSlot::setVXAPPNAME(const QString &value)
{
    // Called from a worker, the lambda is queued and this call returns at once, so that worker may
    // still read the old value right afterwards; the queued call runs on the bus's thread, where
    // deferToOwnerThread answers false and the value is compared and stored.
    if (deferToOwnerThread([this, value] { setVXAPPNAME(value); }))
        return;
    storeAndNotify(m_stored.appName, value, &VXGlobalSignalSlot::VXAPPNAMEChanged);
}

void VXGlobalSignalSlot::setMainWindowShow(bool value)
{
    if (deferToOwnerThread([this, value] { setMainWindowShow(value); }))
        return;
    storeAndNotify(m_stored.mainWindowShow, value, &VXGlobalSignalSlot::mainWindowShowChanged);
}

void VXGlobalSignalSlot::setMainWindowMinimized(bool value)
{
    if (deferToOwnerThread([this, value] { setMainWindowMinimized(value); }))
        return;
    storeAndNotify(m_stored.mainWindowMinimized, value, &VXGlobalSignalSlot::mainWindowMinimizedChanged);
}

void VXGlobalSignalSlot::setMainWindowRect(const QRect &value)
{
    if (deferToOwnerThread([this, value] { setMainWindowRect(value); }))
        return;
    storeAndNotify(m_stored.mainWindowRect, value, &VXGlobalSignalSlot::mainWindowRectChanged);
}

void VXGlobalSignalSlot::setMainWindowWidth(int value)
{
    if (deferToOwnerThread([this, value] { setMainWindowWidth(value); }))
        return;
    storeAndNotify(m_stored.mainWindowWidth, value, &VXGlobalSignalSlot::mainWindowWidthChanged);
}

void VXGlobalSignalSlot::setPreviewScale(float value)
{
    if (deferToOwnerThread([this, value] { setPreviewScale(value); }))
        return;
    storeAndNotify(m_stored.previewScale, value, &VXGlobalSignalSlot::previewScaleChanged);
}

void VXGlobalSignalSlot::setDevicePixelRatio(double value)
{
    if (deferToOwnerThread([this, value] { setDevicePixelRatio(value); }))
        return;
    storeAndNotify(m_stored.devicePixelRatio, value, &VXGlobalSignalSlot::devicePixelRatioChanged);
}

void VXGlobalSignalSlot::setOBSCanvasFPS(int value)
{
    if (deferToOwnerThread([this, value] { setOBSCanvasFPS(value); }))
        return;
    storeAndNotify(m_stored.obsCanvasFps, value, &VXGlobalSignalSlot::OBSCanvasFPSChanged);
}

void VXGlobalSignalSlot::setOBSRenderingMS(double value)
{
    if (deferToOwnerThread([this, value] { setOBSRenderingMS(value); }))
        return;
    storeAndNotify(m_stored.obsRenderingMs, value, &VXGlobalSignalSlot::OBSRenderingMSChanged);
}

void VXGlobalSignalSlot::setOBSFPSInterval(double value)
{
    if (deferToOwnerThread([this, value] { setOBSFPSInterval(value); }))
        return;
    storeAndNotify(m_stored.obsFpsInterval, value, &VXGlobalSignalSlot::OBSFPSIntervalChanged);
}

void VXGlobalSignalSlot::setOBSFPSStatistics(double value)
{
    if (deferToOwnerThread([this, value] { setOBSFPSStatistics(value); }))
        return;
    storeAndNotify(m_stored.obsFpsStatistics, value, &VXGlobalSignalSlot::OBSFPSStatisticsChanged);
}

void VXGlobalSignalSlot::setSliderManualMode(bool value)
{
    if (deferToOwnerThread([this, value] { setSliderManualMode(value); }))
        return;
    storeAndNotify(m_stored.sliderManualMode, value, &VXGlobalSignalSlot::sliderManualModeChanged);
}

void VXGlobalSignalSlot::setSliderManualExpanded(bool value)
{
    if (deferToOwnerThread([this, value] { setSliderManualExpanded(value); }))
        return;
    storeAndNotify(m_stored.sliderManualExpanded, value, &VXGlobalSignalSlot::sliderManualExpandedChanged);
}

void VXGlobalSignalSlot::setDeviceName(const QString &value)
{
    if (deferToOwnerThread([this, value] { setDeviceName(value); }))
        return;
    storeAndNotify(m_stored.deviceName, value, &VXGlobalSignalSlot::deviceNameChanged);
}

void VXGlobalSignalSlot::setActiveMenu(const QString &activeKey)
{
    if (deferToOwnerThread([this, activeKey] { setActiveMenu(activeKey); }))
        return;
    // Bypasses storeAndNotify, so no comparison is made before the signal.
    m_stored.activeMenu = activeKey;
    emit activeMenuChanged(activeKey);
}

void VXGlobalSignalSlot::setOBSCanvasResolution(const std::pair<int, int> &resolution)
{
    if (deferToOwnerThread([this, resolution] { setOBSCanvasResolution(resolution); }))
        return;
    storeAndNotify(m_stored.obsCanvasResolution, resolution, &VXGlobalSignalSlot::OBSCanvasResolutionChanged);
}

void VXGlobalSignalSlot::requestMainWindowWidthChange(int widthDelta)
{
    // Neither deferred nor stored: the signal is emitted on the caller's thread, and each listener
    // receives it according to its connection type.
    emit sigMainWindowWidthChange(widthDelta);
}

void VXGlobalSignalSlot::setSliderManualState(bool isManual, bool isExpanded)
{
    // Both flags move together on the bus's thread, so their notifications
    // always arrive mode first, then expanded.
    if (deferToOwnerThread([this, isManual, isExpanded] { setSliderManualState(isManual, isExpanded); }))
        return;
    // On the bus's thread the inner setters do not defer again, so each flag is compared on its
    // own and only a changed one is announced.
    setSliderManualMode(isManual);
    setSliderManualExpanded(isExpanded);
}

void VXGlobalSignalSlot::exitSliderManualMode()
{
    if (deferToOwnerThread([this] { exitSliderManualMode(); }))
        return;
    // Already off: nothing is stored or announced, the same outcome as setSliderManualMode(false).
    if (!m_stored.sliderManualMode)
        return;
    m_stored.sliderManualMode = false;
    emit sliderManualModeChanged(false);
}

void VXGlobalSignalSlot::setFileRevealer(FileRevealer revealer)
{
    // Unlike the property setters, this assigns on the calling thread without handing the call
    // over to the bus's thread.
    m_fileRevealer = std::move(revealer);
}

void VXGlobalSignalSlot::openDesktopPath(const QString &path)
{
    // An empty path does nothing and logs nothing.
    if (path.isEmpty())
        return;

    // Collapses duplicate separators and "." or ".." parts before the existence check, e.g.
    // "/tmp//a/../b" becomes "/tmp/b".
    const QString cleanPath = QDir::cleanPath(path);
    const QFileInfo info(cleanPath);
    if (!info.exists()) {
        qWarning() << "VXGlobalSignalSlot: Path does not exist:" << cleanPath;
        return;
    }

    if (info.isDir()) {
        // A folder is opened itself rather than shown selected inside its parent.
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
        return;
    }

    // Something that exists but is neither a folder nor a regular file is skipped without a
    // warning.
    if (!info.isFile())
        return;

    // On Windows "C:/x/y.txt" becomes "C:\x\y.txt"; with forward-slash platforms the path is
    // unchanged.
    const QString nativePath = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
    qInfo() << "nativePath = " << nativePath;
    // An injected revealer takes precedence over the platform one, and its answer alone decides
    // whether the fallback below runs.
    const bool revealed = m_fileRevealer ? m_fileRevealer(nativePath) : revealInDesktopShell(nativePath);
    if (!revealed) {
        qWarning() << "Failed to open explorer on Windows.";
        // The fallback opens the file's containing folder without selecting the file.
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
    }
}
