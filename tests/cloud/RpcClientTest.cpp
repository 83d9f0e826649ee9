/*
 * Exercises RpcClient::call against a local FakeRpcService and checks four things: the JSON
 * envelope and URL it posts, that each kind of reply ends in exactly one success or error
 * callback, which code reaches the error callback, and what it logs. Outcome records every
 * callback, and the call() helper wires both callbacks into an Outcome. Each test issues a call,
 * waits on the event loop for the first callback, then runs settle() so that a second, unwanted
 * callback would still be counted. Transport failures are produced with a port that was opened and
 * then closed, a non-local plain-HTTP host, and a silent service under a shortened ReplyTimeout.
 */
#include "app/code/model/rpc/RpcClient.h"

#include "frameworks/upgrade/network/HttpClient.h"

#include "support/FakeRpcService.h"
#include "support/LogCapture.h"
#include "support/ReplyTimeout.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSysInfo>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using tavro::test::FakeRpcService;
using tavro::test::LogCapture;
using tavro::test::ReplyTimeout;

namespace {

// Every callback a call made.
struct Outcome
{
    // Success and error callbacks are counted separately so tests can tell "one callback" from
    // "one of each".
    int successCalls = 0;
    int errorCalls = 0;
    QByteArray reply;
    int code = 0;
    QString message;

    int calls() const { return successCalls + errorCalls; }
    // Spins the event loop until either callback has run; it returns false on timeout, which the
    // tests turn into an ASSERT failure.
    bool wait(int timeoutMs = 10000) const
    {
        return QTest::qWaitFor([this] { return calls() > 0; }, timeoutMs);
    }
};

// Both lambdas capture the Outcome by reference, so it must outlive the call; every test keeps it
// alive until after wait() and settle().
void call(Outcome &outcome, const QString &host, const QString &method = QStringLiteral("user.getUserInfo"),
          const QString &userId = QString(), const QString &token = QString(),
          const QByteArray &body = QByteArray())
{
    RpcClient::call(
        host, method, userId, token, body,
        [&outcome](const QByteArray &reply) {
            ++outcome.successCalls;
            outcome.reply = reply;
        },
        [&outcome](int code, const QString &message) {
            ++outcome.errorCalls;
            outcome.code = code;
            outcome.message = message;
        });
}

// Lets whatever else might still arrive arrive.
void settle()
{
    // Five rounds of at most 10 ms each give queued or late signals a chance to fire, so a
    // duplicate callback shows up in the counts.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(RpcClient, PostsTheCompactEnvelopeToTheMethodsAddress)
{
    // Fixes the version so the expected client_version member is known.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.4.0"));
    FakeRpcService service;

    struct Case
    {
        QString userId;
        QString token;
        QByteArray body;
        QString sentUserId;
        QByteArray reqBody;
    };
    // The first case sends no user, so the URL carries userid=0, and an empty body gives an empty
    // req_body; the second case's req_body is the base64 of its two body bytes.
    const Case cases[] = {
        {QString(), QString(), QByteArray(), "0", ""},
        {"42", "tok", QByteArray::fromHex("082a"), "42", "CCo="},
    };
    for (const Case &c : cases) {
        Outcome outcome;
        call(outcome, service.host(), QStringLiteral("user.getUserInfo"), c.userId, c.token, c.body);
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.successCalls, 1);

        const FakeRpcService::Call received = service.lastCall();
        EXPECT_EQ(received.request.target,
                  "/api/v1?rpc_method=user.getUserInfo&userid=" + c.sentUserId.toLatin1());
        EXPECT_EQ(received.request.header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_TRUE(received.request.header("Authorization").isEmpty());
        // Compact, members in key order, nothing else.
        const QByteArray expected = "{\"client_type\":3,\"client_version\":\"2.0.4.0\",\"device_name\":"
                                    + QJsonDocument(QJsonObject{{"n", RpcClient::deviceName()}})
                                          .toJson(QJsonDocument::Compact)
                                          .mid(5)
                                          .chopped(1)
                                    + ",\"req_body\":\"" + c.reqBody + "\",\"user_token\":\"" + c.token.toUtf8()
                                    + "\"}";
        EXPECT_EQ(received.request.body, expected);
        EXPECT_EQ(received.body, c.body);
    }
    EXPECT_FALSE(RpcClient::deviceName().isEmpty());
    // A machine without a host name still yields some non-empty device name, so the match is only
    // checked when a host name exists.
    if (!QSysInfo::machineHostName().isEmpty()) {
        EXPECT_EQ(RpcClient::deviceName(), QSysInfo::machineHostName());
    }
}

TEST(RpcClient, EachKindOfReplyEndsInExactlyOneCallback)
{
    FakeRpcService service;
    using Reply = FakeRpcService::Reply;
    // An error reply with its code member left out, which the client reports as -1.
    FakeRpcService::Reply noCode = Reply::error(0, QStringLiteral("no code"));
    noCode.withErrorCode = false;

    struct Case
    {
        const char *name;
        Reply reply;
        bool success;
        QByteArray data;
        int code;
        QString message; // null: not compared
    };
    const Case cases[] = {
        {"data", Reply::ok(QByteArray::fromHex("08 01 12 00")), true, QByteArray::fromHex("08011200"), 0, {}},
        {"no data", Reply::ok(), true, QByteArray(), 0, {}},
        {"service error", Reply::error(20105, QStringLiteral("token expired")), false, {}, 20105, "token expired"},
        {"no error code", noCode, false, {}, -1, "no code"},
        {"not JSON", Reply::raw("<html>oops</html>"), false, {}, -1, "Invalid JSON response"},
        {"a JSON array", Reply::raw("[0]"), false, {}, -1, "Invalid JSON response"},
        {"HTTP 500", Reply::http(500), false, {}, 500, {}},
        {"HTTP 401", Reply::http(401), false, {}, 401, {}},
    };
    for (const Case &c : cases) {
        // The same method name is reused and re-armed with each case's reply, so one service
        // covers every case.
        service.reply(QStringLiteral("m"), c.reply);
        Outcome outcome;
        call(outcome, service.host(), QStringLiteral("m"));
        ASSERT_TRUE(outcome.wait()) << c.name;
        // settle() runs before counting, because a second callback arriving after wait() returned
        // would be the failure this test looks for.
        settle();
        EXPECT_EQ(outcome.calls(), 1) << c.name;
        EXPECT_EQ(outcome.successCalls == 1, c.success) << c.name;
        if (c.success) {
            EXPECT_EQ(outcome.reply, c.data) << c.name;
        } else {
            EXPECT_EQ(outcome.code, c.code) << c.name;
            if (!c.message.isNull()) {
                EXPECT_EQ(outcome.message, c.message) << c.name;
            }
        }
    }
}

// An answer's HTTP status is the code, also where Qt's error number for it
// would be another; without an answer Qt's error number is.
TEST(RpcClient, FailedAnswersReportTheirHttpStatusAndFailuresWithoutOneQtsNumber)
{
    FakeRpcService service;
    using Reply = FakeRpcService::Reply;
    // Binding to port 0 picks a free port; closing it at once leaves a port that refuses
    // connections.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString refusingHost = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();

    const struct
    {
        const char *name;
        Reply reply;
        QString host; // empty: the service
        int code;
        QString log;
        QString key;
    } cases[] = {
        {"HTTP 404", Reply::http(404), {}, 404, "httpStatus: 404 networkError: 203", {}},
        {"HTTP 502", Reply::http(502), {}, 502, "httpStatus: 502 networkError: 499", "AccountErrBadGateway"},
        {"HTTP 503", Reply::http(503), {}, 503, "httpStatus: 503 networkError: 403", "AccountErrServiceUnavailable"},
        {"HTTP 504", Reply::http(504), {}, 504, "httpStatus: 504 networkError: 499", "AccountErrGatewayTimeout"},
        {"refused connection", Reply::ok(), refusingHost, int(QNetworkReply::ConnectionRefusedError),
         "httpStatus: 0 networkError: 1", {}},
        {"time-out", Reply::silence(), {}, int(QNetworkReply::OperationCanceledError),
         "httpStatus: 0 networkError: 5", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.reply(QStringLiteral("m"), c.reply);
        LogCapture log;
        Outcome outcome;
        {
            // Short only where the service stays silent.
            const ReplyTimeout timeout(c.reply.silent ? 300 : HttpClient::replyTimeoutMs());
            call(outcome, c.host.isEmpty() ? service.host() : c.host, QStringLiteral("m"));
        }
        ASSERT_TRUE(outcome.wait());
        settle();
        EXPECT_EQ(outcome.errorCalls, 1);
        EXPECT_EQ(outcome.successCalls, 0);
        EXPECT_EQ(outcome.code, c.code);
        // The warning line carries both the HTTP status and Qt's error number, while the callback
        // gets only the one chosen code.
        EXPECT_EQ(log.count(QtWarningMsg, c.log), 1);
        // Only the gateway and availability statuses map to an account error key; 404 and the Qt
        // numbers map to an empty key.
        EXPECT_EQ(accountErrorKey(outcome.code), c.key);
    }
}

TEST(RpcClient, TransportFailuresReportQtsErrorNumberLater)
{
    // A port that refuses: taken, then closed again.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    Outcome refused;
    // Nothing listens on the closed port, so the connection is refused and the callback gets
    // QNetworkReply's error number.
    call(refused, QStringLiteral("http://127.0.0.1:%1").arg(port));
    ASSERT_TRUE(refused.wait());
    settle();
    EXPECT_EQ(refused.calls(), 1);
    EXPECT_EQ(refused.errorCalls, 1);
    EXPECT_EQ(refused.code, 1); // connection refused

    // Plain HTTP off this host is refused before anything is sent; the
    // callback still comes from the event loop, not from inside the call.
    Outcome insecure;
    call(insecure, QStringLiteral("http://192.0.2.10"));
    // No callback may run inside call() itself; the error must wait until the event loop runs.
    EXPECT_EQ(insecure.calls(), 0);
    ASSERT_TRUE(insecure.wait());
    settle();
    EXPECT_EQ(insecure.calls(), 1);
    EXPECT_EQ(insecure.code, -1);
}

TEST(RpcClient, CallsWithoutCallbacksStillGoOut)
{
    FakeRpcService service;
    LogCapture log;
    // Both callbacks are empty, and the request must still be sent and its reply processed.
    RpcClient::call(service.host(), QStringLiteral("login.loginOut"), QStringLiteral("7"), QStringLiteral("t"),
                    QByteArray::fromHex("0807"), {}, {});
    ASSERT_TRUE(service.waitForCalls(1));
    EXPECT_EQ(service.lastCall().method, "login.loginOut");
    EXPECT_EQ(service.lastCall().userId, "7");
    EXPECT_EQ(service.lastCall().userToken, "t");
    // The answer is taken in without a callback to hand it to.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.count(QtDebugMsg, "[RpcClient] response:") == 1; }, 10000));
}

TEST(RpcClient, LogsNeitherTheTokenNorTheBodies)
{
    FakeRpcService service;
    const QByteArray secretBody = "password-in-the-body";
    const QByteArray secretReply = "token-in-the-reply";
    service.reply(QStringLiteral("login.loginWithEmailPwd"), FakeRpcService::Reply::ok(secretReply));

    LogCapture log;
    Outcome outcome;
    call(outcome, service.host(), QStringLiteral("login.loginWithEmailPwd"), {}, QStringLiteral("user-secret-token"),
         secretBody);
    ASSERT_TRUE(outcome.wait());

    EXPECT_EQ(log.count(QtInfoMsg, "[RpcClient] POST"), 1);
    EXPECT_EQ(log.count(QtDebugMsg, "[RpcClient] body:"), 1);
    // Bodies are logged only as byte counts: the request body is 20 bytes long and the reply body
    // 18.
    EXPECT_EQ(log.count(QtDebugMsg, "<20 bytes>"), 1);
    EXPECT_EQ(log.count(QtDebugMsg, "[RpcClient] response:"), 1);
    EXPECT_EQ(log.count(QtDebugMsg, "<18 bytes>"), 1);
    for (const LogCapture::Entry &entry : log.entries()) {
        EXPECT_FALSE(entry.text.contains("user-secret-token")) << entry.text.toStdString();
        // The envelope carries bodies in base64, so their base64 forms are also checked for leaks.
        EXPECT_FALSE(entry.text.contains(QString::fromLatin1(secretBody.toBase64()))) << entry.text.toStdString();
        EXPECT_FALSE(entry.text.contains(QString::fromLatin1(secretReply.toBase64()))) << entry.text.toStdString();
    }
}

TEST(RpcClient, AccountErrorKeys)
{
    // Each key string is compared exactly as accountErrorKey returns it.
    EXPECT_EQ(accountErrorKey(20110), "AccountErrUdserTokenInvalid");
    EXPECT_EQ(accountErrorKey(20104), "AccountErrUserTokenInvalid");
    EXPECT_EQ(accountErrorKey(20105), "AccountErrTokenExpired");
    EXPECT_EQ(accountErrorKey(21004), "AccountErrKuaishouStopLiveError");
    // Codes without an entry, including 0, yield an empty key.
    EXPECT_TRUE(accountErrorKey(501).isEmpty());
    EXPECT_TRUE(accountErrorKey(0).isEmpty());
}
