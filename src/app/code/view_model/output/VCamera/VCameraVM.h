#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class RunGuardBase;

// The QML face of the virtual devices: `running` switches the virtual camera
// and the virtual microphone on and off together. Also restarts the program
// on request. The hooks of a camera-extension approval flow report that no
// approval is needed here. GUI thread only.
class VCameraVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QString vCameraName READ vCameraName WRITE setVCameraName NOTIFY vCameraNameChanged)
    Q_PROPERTY(bool openRestartApp READ openRestartApp WRITE setOpenRestartApp NOTIFY openRestartAppChanged)

public:
    static VCameraVM *getInstance();

    bool running() const { return m_running; }
    QString vCameraName() const { return m_vCameraName; }
    bool openRestartApp() const { return m_openRestartApp; }
    void setRunning(bool value);
    void setVCameraName(const QString &value);
    void setOpenRestartApp(bool value);

    // The program's single-instance guard, released before a restart; not
    // owned.
    void setRunGuard(RunGuardBase *guard) { m_runGuard = guard; }

    Q_INVOKABLE bool openVirtualCameraNotOpenDlg();
    Q_INVOKABLE void openVirtualCameraSystemSetting();
    Q_INVOKABLE QString getMacOsBundleIdentifier();
    Q_INVOKABLE void restartApp();
    Q_INVOKABLE void startTimer();

    // Tests: how the restart starts the new process (true when it started)
    // and quits this one; empty: the real ones.
    using ProcessStarter = std::function<bool(const QString &program)>;
    void setRestartHooksForTesting(ProcessStarter start, std::function<void()> quit);

signals:
    void runningChanged(bool value);
    void vCameraNameChanged(QString value);
    void openRestartAppChanged(bool value);

private slots:
    void on_RunningChanged(bool running);

private:
    VCameraVM();

    bool m_running = false;
    QString m_vCameraName;
    bool m_openRestartApp = false;
    QTimer m_pollTimer;
    int m_pollCount = 0;
    RunGuardBase *m_runGuard = nullptr;
    ProcessStarter m_startProcess;
    std::function<void()> m_quit;
};
