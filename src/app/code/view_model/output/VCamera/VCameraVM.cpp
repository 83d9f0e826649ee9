/*
 * Holds the virtual-camera state that QML binds to and restarts the program on request. One
 * instance lives for the process, made on the first call to getInstance. Its constructor wires
 * runningChanged to on_RunningChanged, so a change of running that emits the signal goes on to
 * AvDeviceManager, and it seeds the camera name with the application name. restartApp releases the
 * single-instance guard given through setRunGuard, starts a new copy of the executable, and quits
 * this one after a delay; tests can replace both the start and the quit.
 */
#include "VCameraVM.h"

#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/tool/RunGuardBase.h"
#include "app/code/view_model/account/NotifyingSetter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>

namespace {

constexpr int kPollIntervalMs = 1000;
// Time for the new process to start before this one quits.
constexpr int kQuitDelayMs = 500;

} // namespace

VCameraVM *VCameraVM::getInstance()
{
    // A function-local static is built on the first call, thread-safely under C++11, and destroyed
    // at program exit.
    static VCameraVM instance;
    return &instance;
}

VCameraVM::VCameraVM()
{
    // Device switching lives in the slot, so every path that emits runningChanged reaches
    // AvDeviceManager the same way.
    connect(this, &VCameraVM::runningChanged, this, &VCameraVM::on_RunningChanged);
    setVCameraName(QCoreApplication::applicationName());
}

void VCameraVM::setRunning(bool value)
{
    setNotifying(this, m_running, value, &VCameraVM::runningChanged);
}

void VCameraVM::setVCameraName(const QString &value)
{
    setNotifying(this, m_vCameraName, value, &VCameraVM::vCameraNameChanged);
}

void VCameraVM::setOpenRestartApp(bool value)
{
    setNotifying(this, m_openRestartApp, value, &VCameraVM::openRestartAppChanged);
}

void VCameraVM::on_RunningChanged(bool running)
{
    AvDeviceManager::getInstance()->enableVirtualDevice(running);
}

// The virtual camera here needs no approval by the user.
bool VCameraVM::openVirtualCameraNotOpenDlg()
{
    return false;
}

void VCameraVM::openVirtualCameraSystemSetting()
{
}

QString VCameraVM::getMacOsBundleIdentifier()
{
    // Returns the application name, not an identifier read from any bundle.
    return QCoreApplication::applicationName();
}

void VCameraVM::startTimer()
{
    // Resets the count so that each call polls from zero; QTimer::start also restarts a timer that
    // is already running, with a 1000 ms interval.
    m_pollCount = 0;
    m_pollTimer.start(kPollIntervalMs);
}

void VCameraVM::setRestartHooksForTesting(ProcessStarter start, std::function<void()> quit)
{
    m_startProcess = std::move(start);
    m_quit = std::move(quit);
}

void VCameraVM::restartApp()
{
    // The new process must not find this one's guard held.
    if (m_runGuard)
        m_runGuard->release();
    const QString appPath = QCoreApplication::applicationFilePath();
    qInfo().noquote() << QStringLiteral("appPath:%1").arg(appPath);
    // An empty hook means QProcess::startDetached, which leaves the new process independent of
    // this one.
    const bool started = m_startProcess ? m_startProcess(appPath)
                                        : QProcess::startDetached(appPath, QStringList(), QString());
    if (!started) {
        // Quitting now would leave the user with no program at all.
        qWarning().noquote()
            << QStringLiteral("[VCameraVM] restartApp: could not start %1, keeps running").arg(appPath);
        // Takes the guard back, since it was released above for a process that never started.
        if (m_runGuard)
            m_runGuard->tryToRun();
        return;
    }
    // The quit goes through the event loop, so restartApp returns to QML first; m_quit stands in
    // for QCoreApplication::quit in tests.
    QTimer::singleShot(kQuitDelayMs, this, [this] {
        if (m_quit)
            m_quit();
        else
            QCoreApplication::quit();
    });
}
