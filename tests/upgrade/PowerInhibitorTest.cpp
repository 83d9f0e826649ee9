// The login manager's inhibitor lock behind the upgrade's power inhibitor,
// on a private message bus that stands in for the system bus.

#include "frameworks/upgrade/base/PowerInhibitor.h"
#include "support/LogCapture.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using tavro::test::LogCapture;

namespace {

constexpr int kWaitMs = 10000;

// The login manager's Inhibit: hands out the write end of a pipe and keeps
// the read end, which sees the end of the file once every copy of the lock
// is closed.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override
    {
        for (int fd : readEnds)
            ::close(fd);
    }

    QStringList calls;
    QList<int> readEnds;

    // Whether the lock of call n is still held by someone.
    bool held(int n) const
    {
        pollfd p{readEnds.at(n), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        calls.append(QStringList{what, who, why, mode}.join('|'));
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        readEnds.append(fds[0]);
        QDBusUnixFileDescriptor lock(fds[1]); // a copy travels
        ::close(fds[1]);
        return lock;
    }
};

class PowerInhibitorTest : public ::testing::Test
{
protected:
    // A bus of our own; its address becomes the system bus's.
    bool startBus()
    {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!daemon.waitForStarted(kWaitMs) || !daemon.waitForReadyRead(kWaitMs))
            return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        return !address.isEmpty();
    }

    void TearDown() override
    {
        daemon.kill();
        daemon.waitForFinished(kWaitMs);
    }

    QProcess daemon;
    QString address;
    LogCapture log;
};

} // namespace

TEST_F(PowerInhibitorTest, HoldsTheLoginManagersLockUntilReleased)
{
    ASSERT_TRUE(startBus()) << "dbus-daemon";
    QDBusConnection service = QDBusConnection::connectToBus(address, "fake-logind");
    ASSERT_TRUE(service.isConnected());
    FakeLogind logind;
    ASSERT_TRUE(service.registerObject("/org/freedesktop/login1", &logind, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.login1"));

    const std::unique_ptr<PowerInhibitor> inhibitor = createSystemPowerInhibitor();
    inhibitor->hold();
    inhibitor->hold(); // asked for once
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logind.readEnds.isEmpty(); }, kWaitMs));
    EXPECT_EQ(logind.calls, QStringList{"sleep:idle|TAVRO STUDIO|Firmware upgrade|block"});
    // Still held a while later: the inhibitor keeps what the answer brought.
    QTest::qWait(100);
    EXPECT_TRUE(logind.held(0));
    inhibitor->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !logind.held(0); }, kWaitMs));

    // Released before the answer came: the lock it brings is let go at once.
    inhibitor->hold();
    inhibitor->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind.readEnds.size() == 2; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !logind.held(1); }, kWaitMs));

    // Held again, then gone with the inhibitor.
    {
        const std::unique_ptr<PowerInhibitor> other = createSystemPowerInhibitor();
        other->hold();
        ASSERT_TRUE(QTest::qWaitFor([&] { return logind.readEnds.size() == 3; }, kWaitMs));
        QTest::qWait(100);
        EXPECT_TRUE(logind.held(2));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !logind.held(2); }, kWaitMs));
    service.unregisterService("org.freedesktop.login1");
    QDBusConnection::disconnectFromBus("fake-logind");
}

TEST_F(PowerInhibitorTest, WithoutTheLoginManagerOneLineAndNothingElse)
{
    ASSERT_TRUE(startBus()) << "dbus-daemon";
    const std::unique_ptr<PowerInhibitor> inhibitor = createSystemPowerInhibitor();
    inhibitor->hold();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(QtInfoMsg, "no login manager inhibitor") == 1; }, kWaitMs));
    inhibitor->release();
    EXPECT_EQ(log.count(QtInfoMsg, "the computer may sleep during the firmware upgrade"), 1);
}

TEST_F(PowerInhibitorTest, WithoutASystemBusOneLineAndNothingElse)
{
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tavro-bus");
    const std::unique_ptr<PowerInhibitor> inhibitor = createSystemPowerInhibitor();
    inhibitor->hold();
    inhibitor->release();
    EXPECT_EQ(log.count(QtInfoMsg, "no system bus: the computer may sleep during the firmware upgrade"), 1);
}

#include "PowerInhibitorTest.moc"
