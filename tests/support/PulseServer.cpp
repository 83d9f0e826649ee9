/*
 * Runs a private PulseAudio server for a test and drives it with the pactl command. start forks
 * the server and then polls for its socket; sinks added through pactl are kept as parallel lists
 * of names and module indices, so removeSink can unload by name. withoutSoundServer instead points
 * clients at a socket path under the runtime folder that nothing serves.
 */
#include "PulseServer.h"

#include "PeerSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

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

bool PulseServer::pactl(const QStringList &arguments, std::string *why, QString *output)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    // Starting and finishing get 20 s each; success needs a normal exit with code 0, and a process
    // still running is killed.
    const bool finished = process.waitForStarted(20000) && process.waitForFinished(20000);
    const bool ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!finished)
        process.kill();
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (!ok && why)
        *why = "pactl " + arguments.join(QLatin1Char(' ')).toStdString() + ": "
               + process.readAllStandardError().toStdString() + process.errorString().toStdString();
    return ok;
}

bool PulseServer::addSink(const QString &name, const QString &description)
{
    QString module;
    // load-module prints the new module's index, which removeSink later passes to unload-module.
    if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                QStringLiteral("sink_properties=device.description=") + description},
               nullptr, &module))
        return false;
    sinkNames_.append(name);
    sinkModules_.append(module);
    return true;
}

bool PulseServer::removeSink(const QString &name)
{
    const qsizetype i = sinkNames_.indexOf(name);
    // An unknown name or a failed unload leaves both lists unchanged.
    if (i < 0 || !pactl({QStringLiteral("unload-module"), sinkModules_.at(i)}))
        return false;
    sinkNames_.removeAt(i);
    sinkModules_.removeAt(i);
    return true;
}

bool PulseServer::setDefaultSink(const QString &name, std::string *why)
{
    return pactl({QStringLiteral("set-default-sink"), name}, why);
}

bool PulseServer::start(std::string *why)
{
    // The set-up installs the server: without it the machine is not set up,
    // which is a failure, not a reason to skip.
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) {
        // ADD_FAILURE marks the test failed without ending it, so the caller still gets false with
        // a reason.
        ADD_FAILURE() << "pulseaudio is not installed, though the set-up installs it (scripts/install-deps.sh)";
        *why = "pulseaudio is not installed";
        return false;
    }
    // This is set before the fork, so neither the server nor later pactl runs inherit
    // PULSE_SERVER; the ScopedEnv puts it back when the server object goes.
    serverVariable_.emplace("PULSE_SERVER", std::nullopt);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString socket = QDir(runtime).filePath(QStringLiteral("pulse/native"));
    const std::string log = QDir(runtime).filePath(QStringLiteral("pulseaudio.log")).toStdString();
    // The server never exits by itself: it goes with the test process even
    // when that is killed.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
                 "module-null-sink sink_name=null", "-L", "module-native-protocol-unix", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    if (pid_ <= 0) {
        *why = "pulseaudio could not be started";
        return false;
    }
    // The 500 tries, 20 ms apart, give the 10 s the message names.
    for (int i = 0; i < 500; ++i) {
        if (QFileInfo::exists(socket))
            return true;
        if (processExited(pid_)) {
            // processExited has reaped the child, so pid_ is cleared and the destructor sends no
            // signal.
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
