/*
 * Tests that HttpAnalyticsReporter turns a list of analytics events into one protobuf-encoded
 * log_report RPC and reports a single delivered flag for the whole list. SetUp routes RPCs to a
 * FakeRpcService, which records each call's user, token and decoded fields and can be given a
 * one-time reply. send hands the reporter a callback that appends to outcomes, waits for the first
 * flag, and then waits 20 ms more so a second flag would be seen. Items are read back from
 * repeated field 2 of the recorded call.
 */
#include "app/code/analytics/HttpAnalyticsReporter.h"
#include "app/code/model/account/auth/AuthManager.h"

#include "AuthTestSupport.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro::test;

namespace {

const QString kMethod = QStringLiteral("log_report.logReport");

// The user, session and event ids are set so the tests can check that none of them reach the item:
// fields 9 to 11 must be absent. The timestamp is in milliseconds.
AnalyticsEvent event(const QString &name, const QJsonObject &properties = QJsonObject(), qint64 timestamp = 5000)
{
    AnalyticsEvent out;
    out.event = name;
    out.properties = properties;
    out.timestamp = timestamp;
    out.userId = "ignored-user";
    out.sessionId = "ignored-session";
    out.eventId = "ignored-id";
    return out;
}

QList<PbFieldMap> itemsOf(const FakeRpcService::Call &call)
{
    QList<PbFieldMap> items;
    // Field 2 repeats; each occurrence is the bytes of one item message.
    for (const QByteArray &bytes : pbBytesList(call.fields, 2))
        items << parsePbFields(bytes);
    return items;
}

// This builds a status reply with the code as varint field 1 and the message as string field 2.
QByteArray statusReply(qint32 code, const QString &message)
{
    QByteArray out;
    writePbVarintField(out, 1, quint32(code));
    writePbStringField(out, 2, message);
    return out;
}

class HttpAnalyticsReporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useFakeService(rpc);
        QCoreApplication::setApplicationVersion(QStringLiteral("3.0.7"));
    }

    // Sends and waits for the outcome; every outcome is recorded.
    void send(const QList<AnalyticsEvent> &events)
    {
        reporter.reportEvents(events, [this](bool delivered) { outcomes << delivered; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, 10000));
        QTest::qWait(20);
    }

    FakeRpcService rpc;
    HttpAnalyticsReporter reporter;
    QList<bool> outcomes;
};

} // namespace

// Timestamps are truncated to seconds: 1999 ms gives 1 and 5000 gives 5, while 999 gives 0, in
// which case field 1 is left out.
TEST_F(HttpAnalyticsReporterTest, EachEventBecomesOneItem)
{
    const struct
    {
        AnalyticsEvent event;
        qint64 seconds;
        QString name;
        QString result;
        QString properties;
    } rows[] = {
        {event("login_success", {}, 1999), 1, "login", "success", R"({"error_code":0,"error_msg":""})"},
        {event("login_success", {{"error_code", 5}}), 5, "login", "success", R"({"error_code":5,"error_msg":""})"},
        {event("register_failure", {{"error_code", 20201}, {"error_msg", "no"}}), 5, "register", "fail",
         R"({"error_code":20201,"error_msg":"no"})"},
        {event("login_attempt", {{"method", "email_pwd"}}), 5, "login", "attempt", R"({"method":"email_pwd"})"},
        {event("app_launch", {}, 999), 0, "app_launch", "", "{}"},
        {event("a_success_success"), 5, "a_success", "success", R"({"error_code":0,"error_msg":""})"},
        {event("login_SUCCESS"), 5, "login_SUCCESS", "", "{}"},
    };
    QList<AnalyticsEvent> events;
    for (const auto &row : rows)
        events << row.event;
    send(events);
    EXPECT_EQ(outcomes, QList<bool>{true});

    // Signed out: no user anywhere.
    ASSERT_EQ(rpc.calls(kMethod).size(), 1);
    const FakeRpcService::Call call = rpc.calls(kMethod).at(0);
    // Signed out, the call goes with user id "0", an empty token and no field 1.
    EXPECT_EQ(call.userId, "0");
    EXPECT_EQ(call.userToken, "");
    EXPECT_FALSE(call.fields.contains(1));

    const QList<PbFieldMap> items = itemsOf(call);
    ASSERT_EQ(items.size(), std::size(rows));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PbFieldMap &item = items[i];
        SCOPED_TRACE(rows[i].event.event.toStdString());
        EXPECT_EQ(item.contains(1), rows[i].seconds != 0);
        EXPECT_EQ(pbInt64(item, 1), rows[i].seconds);
        EXPECT_EQ(pbString(item, 2), rows[i].name);
        // Fields 3 to 7 are the same for every item: the machine id, a fixed app name, the app
        // version set in SetUp, the OS version and the platform string.
        EXPECT_EQ(pbString(item, 3), QString::fromLatin1(QSysInfo::machineUniqueId()));
        EXPECT_EQ(pbString(item, 4), "TAVRO STUDIO");
        EXPECT_EQ(pbString(item, 5), "3.0.7");
        EXPECT_EQ(pbString(item, 6), QSysInfo::productVersion());
        EXPECT_EQ(pbString(item, 7), "windows");
        EXPECT_EQ(pbString(item, 8), rows[i].properties);
        EXPECT_FALSE(item.contains(9) || item.contains(10) || item.contains(11));
        EXPECT_EQ(item.contains(12), !rows[i].result.isEmpty());
        EXPECT_EQ(pbString(item, 12), rows[i].result);
    }
}

// One call per list, with the signed-in user, and one outcome for the whole
// list even where only its first hundred events went out.
TEST_F(HttpAnalyticsReporterTest, ALongListSendsItsFirstHundredOnce)
{
    ASSERT_TRUE(signInWithEmail(rpc, {4711, "Nick", "tok-1", 0}));

    QList<AnalyticsEvent> events;
    // 150 events go out as the first 100 in list order, e0 to e99, and the callback still fires
    // once with true.
    for (int i = 0; i < 150; ++i)
        events << event(QStringLiteral("e%1").arg(i));
    send(events);
    EXPECT_EQ(outcomes, QList<bool>{true});
    ASSERT_EQ(rpc.calls(kMethod).size(), 1);
    const FakeRpcService::Call call = rpc.calls(kMethod).at(0);
    EXPECT_EQ(call.userId, "4711");
    EXPECT_EQ(call.userToken, "tok-1");
    // Signed in, field 1 carries the numeric user id.
    EXPECT_EQ(pbInt32(call.fields, 1), 4711);
    const QList<PbFieldMap> items = itemsOf(call);
    ASSERT_EQ(items.size(), 100);
    EXPECT_EQ(pbString(items.first(), 2), "e0");
    EXPECT_EQ(pbString(items.last(), 2), "e99");
}

TEST_F(HttpAnalyticsReporterTest, TheReplyDecidesDelivery)
{
    const struct
    {
        const char *name;
        FakeRpcService::Reply reply;
        bool delivered;
        QString warning;
    } rows[] = {
        {"accepted", FakeRpcService::Reply::ok(statusReply(0, "")), true, {}},
        {"empty reply", FakeRpcService::Reply::ok(), true, {}},
        {"refused", FakeRpcService::Reply::ok(statusReply(3, "quota")), false,
         "[HttpAnalyticsReporter] backend error_code: 3 , error_msg: quota"},
        {"envelope error", FakeRpcService::Reply::error(20601, "insert"), false,
         "[HttpAnalyticsReporter] rpc failed: 20601 insert"},
        {"HTTP error", FakeRpcService::Reply::http(503), false, "[HttpAnalyticsReporter] rpc failed: 503"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        outcomes.clear();
        // The reply applies to the next call only, so each row sets its own.
        rpc.replyOnce(kMethod, row.reply);
        LogCapture log;
        send({event("app_exit")});
        EXPECT_EQ(outcomes, QList<bool>{row.delivered});
        EXPECT_EQ(log.count(QtWarningMsg, "[HttpAnalyticsReporter]"), row.warning.isEmpty() ? 0 : 1);
        if (!row.warning.isEmpty()) {
            EXPECT_EQ(log.count(QtWarningMsg, row.warning), 1);
        }
    }
}

TEST_F(HttpAnalyticsReporterTest, AnEmptyListIsDeliveredAtOnce)
{
    EXPECT_EQ(reporter.name(), "HttpAnalyticsReporter");
    reporter.reportEvents({}, [this](bool delivered) { outcomes << delivered; });
    // The flag is checked right after the call, without waiting, so an empty list is answered
    // synchronously and no RPC is made.
    EXPECT_EQ(outcomes, QList<bool>{true});
    QTest::qWait(50);
    EXPECT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(rpc.calls().isEmpty());
}
