/*
 * Prepares the sound-server setting for the monitor tests: either pointing PulseAudio clients at a
 * socket name in the runtime directory, or spawning a private pulseaudio with a null sink and
 * waiting for its native socket. PulseServer keeps the spawned pid so its destructor can end the
 * process with SIGTERM.
 */
#include "MonitorTestSupport.h"

#include "support/PeerSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace tavro::test::audio {

void withoutSoundServer()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    qputenv("PULSE_SERVER", QByteArray("unix:") + QDir(runtime).filePath("no-sound-server").toLocal8Bit());
}

PulseServer::~PulseServer()
{
    endProcess(pid_, SIGTERM);
}

bool PulseServer::start(std::string *why)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) {
        *why = "pulseaudio is not installed";
        return false;
    }
    // Unsetting the variable set by withoutSoundServer lets clients look for the spawned server at
    // its default socket under the runtime directory.
    qunsetenv("PULSE_SERVER");
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString socket = QDir(runtime).filePath(QStringLiteral("pulse/native"));
    const std::string log = QDir(runtime).filePath(QStringLiteral("pulseaudio.log")).toStdString();
    pid_ = spawnProcess({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
                         "module-null-sink sink_name=null", "-L", "module-native-protocol-unix"},
                        log);
    if (pid_ <= 0) {
        *why = "pulseaudio could not be started";
        return false;
    }
    // 500 polls of 20 ms give the 10 s limit named in the failure message.
    for (int i = 0; i < 500; ++i) {
        if (QFileInfo::exists(socket))
            return true;
        if (processExited(pid_)) {
            // The pid is cleared so the destructor passes -1 to endProcess rather than the pid of
            // the ended process.
            pid_ = -1;
            *why = "pulseaudio ended at start: " + readTextFile(log);
            return false;
        }
        QThread::msleep(20);
    }
    *why = "pulseaudio did not open its socket within 10 s: " + readTextFile(log);
    endProcess(pid_, SIGTERM);
    return false;
}

} // namespace tavro::test::audio
