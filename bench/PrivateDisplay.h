#pragma once

// An Xvfb server of its own for a benchmark's child, so that each side draws
// on the same kind of screen and nothing else on the display wakes it; the
// current display when Xvfb is not installed.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <chrono>
#include <string>

#include <fcntl.h>
#include <unistd.h>

class PrivateDisplay
{
public:
    ~PrivateDisplay()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished(5000);
            }
        }
    }

    // The server's process, 0 when the current display is used.
    qint64 pid() const { return server_.state() == QProcess::Running ? server_.processId() : 0; }

    // The DISPLAY value to use; empty when neither Xvfb nor a display exists.
    QString start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return qEnvironmentVariable("DISPLAY");
        int fds[2];
        if (pipe(fds) != 0)
            return qEnvironmentVariable("DISPLAY");
        // The server writes its display number to the pipe once it accepts
        // connections.
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.setChildProcessModifier([fds] { ::close(fds[0]); });
        server_.start(xvfb, {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
        ::close(fds[1]);
        QString display;
        if (server_.waitForStarted(5000)) {
            std::string number;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            fcntl(fds[0], F_SETFL, O_NONBLOCK);
            while (std::chrono::steady_clock::now() < deadline) {
                char c = 0;
                const ssize_t got = ::read(fds[0], &c, 1);
                if (got == 1) {
                    if (c == '\n')
                        break;
                    number.push_back(c);
                } else if (got == 0) {
                    break;
                } else {
                    QThread::msleep(20);
                }
            }
            if (!number.empty())
                display = QStringLiteral(":") + QString::fromStdString(number);
        }
        ::close(fds[0]);
        return display.isEmpty() ? qEnvironmentVariable("DISPLAY") : display;
    }

private:
    QProcess server_;
};
