#include "app/code/tool/utils/VXNtpServer.h"

#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/ThreadGate.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <thread>

using tavro::test::FakeClock;
using tavro::test::LogCapture;

namespace {

double doubleAt(const QByteArray &bytes, int offset)
{
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData() + offset);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A request whose first 24 bytes are filler and whose last 8 hold the
// device's send time.
QByteArray request(double deviceTime)
{
    QByteArray bytes(24, '\x5a');
    quint64 bits = 0;
    std::memcpy(&bits, &deviceTime, sizeof bits);
    bytes.resize(32);
    qToLittleEndian(bits, bytes.data() + 24);
    return bytes;
}

// A device on a loopback address of its own.
class Device
{
public:
    explicit Device(const QString &address = QStringLiteral("127.0.0.1"))
    {
        m_socket.bind(QHostAddress(address), 0);
    }

    void send(quint16 port, const QByteArray &datagram)
    {
        m_socket.writeDatagram(datagram, QHostAddress::LocalHost, port);
    }

    // The next answer, or nothing after the timeout.
    QByteArray answer()
    {
        if (!QTest::qWaitFor([this] { return m_socket.hasPendingDatagrams(); }, 5000))
            return {};
        return m_socket.receiveDatagram().data();
    }

    // Sends the datagram and returns the answer, or nothing after the timeout.
    QByteArray exchange(quint16 port, const QByteArray &datagram)
    {
        send(port, datagram);
        return answer();
    }

private:
    QUdpSocket m_socket;
};

qint64 utcMs(const char *isoUtc)
{
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

} // namespace

TEST(VXNtpServer, AnswersWithLocalTimeAndEchoesTheDeviceTime)
{
    const qint64 nowMs = 1700000000123;
    LogCapture log;
    VXNtpServer server(VXNtpServer::TimeSource{[=] { return nowMs; }, QTimeZone(8 * 3600)});
    ASSERT_NE(server.localPort(), 0);
    EXPECT_EQ(log.count(QtInfoMsg, "utcOffsetSec_: 28800"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("localPort_: %1").arg(server.localPort())), 1);

    Device device;
    const QByteArray sent = request(1234567.25);
    const QByteArray reply = device.exchange(server.localPort(), sent);
    ASSERT_EQ(reply.size(), 32);

    EXPECT_EQ(reply.mid(8, 8), sent.mid(24, 8));
    const double serverTime = doubleAt(reply, 0);
    EXPECT_EQ(serverTime, nowMs / 1000.0 + 28800);
    EXPECT_EQ(doubleAt(reply, 16), serverTime);
    EXPECT_EQ(doubleAt(reply, 24), serverTime);
}

TEST(VXNtpServer, FollowsADaylightSavingChangeWhileRunning)
{
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    qint64 nowMs = utcMs("2024-03-31T00:59:59.000Z");
    LogCapture log;
    VXNtpServer server(VXNtpServer::TimeSource{[&] { return nowMs; }, berlin});
    Device device;

    struct Step
    {
        const char *utc;
        int offset;
    };
    const Step steps[] = {
        {"2024-03-31T00:59:59.000Z", 3600},
        {"2024-03-31T01:00:00.500Z", 7200}, // clocks went forward
        {"2024-10-27T00:59:59.000Z", 7200},
        {"2024-10-27T01:00:00.000Z", 3600}, // and back
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.utc);
        nowMs = utcMs(step.utc);
        const QByteArray reply = device.exchange(server.localPort(), request(0));
        ASSERT_EQ(reply.size(), 32);
        EXPECT_EQ(doubleAt(reply, 0), nowMs / 1000.0 + step.offset);
    }
    // Logged at start and at each change.
    EXPECT_EQ(log.count(QtInfoMsg, "utcOffsetSec_: 3600"), 2);
    EXPECT_EQ(log.count(QtInfoMsg, "utcOffsetSec_: 7200"), 1);
}

TEST(VXNtpServer, LogsTheGapSinceThePeersLastExchangeAndTheDeviceClockLag)
{
    FakeClock clock;
    const qint64 nowMs = 1700000000000;
    const double serverTime = nowMs / 1000.0 + 3600;
    VXNtpServer server(VXNtpServer::TimeSource{[=] { return nowMs; }, QTimeZone(3600)});
    Device first;
    Device second(QStringLiteral("127.0.0.2"));

    struct Case
    {
        Device *device;
        qint64 advanceMs;
        double deviceTime;
        const char *line;
    };
    const Case cases[] = {
        {&first, 0, serverTime - 1.5, "exchange with 127.0.0.1 | sinceLastMs=-1 | deviceClockDiffMs=1500"},
        {&first, 2000, serverTime + 1.5, "exchange with 127.0.0.1 | sinceLastMs=2000 | deviceClockDiffMs=-1500"},
        {&second, 10, serverTime, "exchange with 127.0.0.2 | sinceLastMs=-1 | deviceClockDiffMs=0"},
        {&first, 40, std::numeric_limits<double>::quiet_NaN(),
         "exchange with 127.0.0.1 | sinceLastMs=50 | deviceClockDiffMs=invalid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        clock.advance(c.advanceMs);
        ASSERT_EQ(c.device->exchange(server.localPort(), request(c.deviceTime)).size(), 32);
        // The line follows the reply, on the server's thread.
        ASSERT_TRUE(log.waitFor("[NTP-SYNC]", 1, 5000));
        const QStringList lines = log.matching(QtInfoMsg, "[NTP-SYNC]");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first(), QStringLiteral("[NTP-SYNC] ") + QString::fromLatin1(c.line));
    }
}

TEST(VXNtpServer, DropsRequestsTooShortToAnswer)
{
    VXNtpServer server(VXNtpServer::TimeSource{[] { return qint64(0); }, QTimeZone(0)});
    Device device;
    // Datagrams on loopback arrive in order: an answer to the short request
    // would be the first to come back.
    device.send(server.localPort(), QByteArray(31, '\1'));
    const QByteArray answer = device.exchange(server.localPort(), request(7.0));
    ASSERT_EQ(answer.size(), 32);
    EXPECT_EQ(doubleAt(answer, 8), 7.0);
}

TEST(VXNtpServer, AnswersWhileTheThreadThatMadeItIsBusy)
{
    VXNtpServer server(VXNtpServer::TimeSource{[] { return qint64(0); }, QTimeZone(0)});
    ASSERT_NE(server.localPort(), 0);
    // A device on a thread of its own; this thread, which made the server
    // as the GUI thread does, runs no event loop meanwhile.
    std::promise<QByteArray> answered;
    std::thread device([&] {
        QUdpSocket socket;
        socket.bind(QHostAddress::LocalHost, 0);
        socket.writeDatagram(request(3.5), QHostAddress::LocalHost, server.localPort());
        answered.set_value(socket.waitForReadyRead(3000) ? socket.receiveDatagram().data() : QByteArray());
    });
    std::future<QByteArray> answer = answered.get_future();
    const bool inTime = answer.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    device.join();
    ASSERT_TRUE(inTime);
    const QByteArray reply = answer.get();
    ASSERT_EQ(reply.size(), 32);
    EXPECT_EQ(doubleAt(reply, 8), 3.5);
}

// The server goes while its thread is held in a request: the thread is left
// behind, and still answers that request in full, from what the server had,
// after the server has gone.
TEST(VXNtpServer, AThreadLeftBehindInARequestStillAnswersIt)
{
    // Both outlive the thread left behind.
    static tavro::test::ThreadGate gate;
    static std::atomic<bool> holdRequests{false};
    const qint64 nowMs = 1700000000000;
    LogCapture log;
    auto server = std::make_unique<VXNtpServer>(VXNtpServer::TimeSource{[=] {
                                                                            if (holdRequests)
                                                                                gate.arrive();
                                                                            return nowMs;
                                                                        },
                                                                        QTimeZone(3600)});
    const quint16 port = server->localPort();
    ASSERT_NE(port, 0);
    gate.shut();
    holdRequests = true;
    // The gate counts for the whole process.
    const int arrived = gate.arrivals();
    Device device;
    device.send(port, request(2.5));
    ASSERT_TRUE(gate.waitForArrivals(arrived + 1, std::chrono::seconds(5)));

    server->setThreadEndDeadline(std::chrono::milliseconds(100));
    server.reset();
    EXPECT_EQ(log.count(QtCriticalMsg, "VXNtpServer: its thread did not end in 100 ms, left behind"), 1);

    holdRequests = false;
    gate.open();
    const QByteArray reply = device.answer();
    ASSERT_EQ(reply.size(), 32);
    EXPECT_EQ(doubleAt(reply, 0), nowMs / 1000.0 + 3600);
    EXPECT_EQ(doubleAt(reply, 8), 2.5);
    EXPECT_TRUE(log.waitFor("[NTP-SYNC] exchange with 127.0.0.1 | sinceLastMs=-1", 1, 5000));
}
