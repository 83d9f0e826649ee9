#pragma once

// A pseudo-terminal pair standing in for a device's serial interface: the
// code under test opens the slave side as its serial port, the test plays
// the device on the master side.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace tavro::test {

// Runs the event loop until the condition holds; false on time-out.
inline bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class PtyPair
{
public:
    PtyPair()
    {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        termios mode{};
        tcgetattr(slave_, &mode);
        cfmakeraw(&mode);
        tcsetattr(slave_, TCSANOW, &mode);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = QString::fromLocal8Bit(name);
    }
    ~PtyPair()
    {
        hangUp();
        if (slave_ >= 0)
            ::close(slave_);
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return master_ >= 0 && !path_.isEmpty(); }
    const QString &path() const { return path_; }

    // The device sends bytes to the host.
    bool send(const QByteArray &bytes)
    {
        return ::write(master_, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    }

    // True once the host side has read everything sent to it.
    bool drained() const
    {
        int queued = 0;
        return ioctl(slave_, FIONREAD, &queued) == 0 && queued == 0;
    }

    // Sends bytes and runs the event loop until the host has read them, so
    // that every call makes one read on the host side.
    bool sendAndWaitRead(const QByteArray &bytes)
    {
        return send(bytes) && spinUntil([this] { return drained(); });
    }

    // What the host wrote, exactly n bytes, running the event loop meanwhile;
    // fewer on time-out.
    QByteArray receive(qsizetype n, int timeoutMs = 5000)
    {
        QByteArray out;
        spinUntil(
            [&] {
                readAvailable(out, n);
                return out.size() >= n;
            },
            timeoutMs);
        return out;
    }

    // Whatever the host wrote and is there now.
    QByteArray receiveAvailable()
    {
        QByteArray out;
        readAvailable(out, 1 << 20);
        return out;
    }

    // The device goes away.
    void hangUp()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    void readAvailable(QByteArray &out, qsizetype limit)
    {
        char buffer[4096];
        while (master_ >= 0 && out.size() < limit) {
            const std::size_t want = std::size_t(std::min<qsizetype>(limit - out.size(), sizeof buffer));
            const ssize_t got = ::read(master_, buffer, want);
            if (got <= 0)
                break;
            out.append(buffer, got);
        }
    }

    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

} // namespace tavro::test
