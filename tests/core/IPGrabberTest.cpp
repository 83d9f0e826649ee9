// The public-IP lookup against a local server that plays both the IP-echo
// and the IP-geolocation service.

#include "app/code/model/CloudSettings.h"
#include "app/code/tool/utils/IPGrabber.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tavro::test::HttpResponse;
using tavro::test::LocalHttpServer;
using tavro::test::LogCapture;

namespace {

// Upper bound for each wait on a signal or log line. The waits return as soon as their condition
// holds, so this only matters when something fails.
constexpr int kWaitMs = 10000;

class IPGrabberTest : public ::testing::Test
{
protected:
    // Points both hosts at the local server. The echo host is the server root, and the grabber's
    // request lands on /ip. The geolocation host is /geo, which the grabber extends with the
    // echoed address and /json, as the routes below show.
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        CloudSettings::setValue(CloudSetting::IpEchoHost, server.url(QString()));
        CloudSettings::setValue(CloudSetting::IpGeolocationHost, server.url(QStringLiteral("/geo")));
    }
    // Undoes the host overrides so the next test does not reach this test's server.
    void TearDown() override { CloudSettings::resetAll(); }

    // Polls the captured log for a matching debug line. Used where no signal is emitted that could
    // be waited on.
    bool loggedDebug(const QString &text)
    {
        return QTest::qWaitFor([&] { return log.count(QtDebugMsg, text) > 0; }, kWaitMs);
    }

    LocalHttpServer server;
    LogCapture log;
};

} // namespace

TEST_F(IPGrabberTest, ReportsTheCountryOrTheGeolocationError)
{
    const struct
    {
        const char *what;
        HttpResponse geo;
        bool successful;
        const char *country; // null: the error text, not empty
    } cases[] = {
        {"country",
         HttpResponse::json(R"({"ip":"203.0.113.7","city":"Leiden","region":"South Holland","country":"NL",)"
                            R"("org":"AS64500 Example"})"),
         true, "NL"},
        {"no country", HttpResponse::json(R"({"city":"Leiden","country":7})"), true, ""},
        {"not JSON", HttpResponse::text("<html>busy</html>"), true, ""},
        {"error", HttpResponse::withStatus(503), false, nullptr},
    };
    server.on(QStringLiteral("/ip"), HttpResponse::text("203.0.113.7"));
    // The echo route stays fixed while each case swaps the geolocation reply. The spy is attached
    // after construction and still catches the single signal, so the lookup completes
    // asynchronously.
    for (const auto &c : cases) {
        server.on(QStringLiteral("/geo/203.0.113.7/json"), c.geo);
        log.clear();
        IPGrabber grabber;
        QSignalSpy responses(&grabber, &IPGrabber::sigIPGrabberResp);
        ASSERT_TRUE(responses.wait(kWaitMs)) << c.what;
        ASSERT_EQ(responses.size(), 1) << c.what;
        // The first signal argument is success. On success the second is the country, empty when
        // the body is not JSON or country is not a string. On failure it is a non-empty error
        // text.
        EXPECT_EQ(responses.at(0).at(0).toBool(), c.successful) << c.what;
        const QString second = responses.at(0).at(1).toString();
        if (c.country) {
            EXPECT_EQ(second, QString::fromLatin1(c.country)) << c.what;
            EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("国家: ")), 1) << c.what;
        } else {
            EXPECT_FALSE(second.isEmpty());
            EXPECT_EQ(log.matching(QtDebugMsg, QStringLiteral("查询出错: ")).size(), 1) << c.what;
        }
    }
    // The last request went to the path built from the echoed body, so that body was used as the
    // address.
    EXPECT_EQ(server.lastRequest().target, QByteArray("/geo/203.0.113.7/json"));
}

TEST_F(IPGrabberTest, TheSuccessLogsEachValue)
{
    server.on(QStringLiteral("/ip"), HttpResponse::text("203.0.113.7"));
    server.on(QStringLiteral("/geo/203.0.113.7/json"),
              HttpResponse::json(R"({"city":"Leiden","region":"South Holland","country":"NL","org":"AS64500"})"));
    IPGrabber grabber;
    QSignalSpy responses(&grabber, &IPGrabber::sigIPGrabberResp);
    ASSERT_TRUE(responses.wait(kWaitMs));
    // Each field of the reply is logged once on its own line, the value quoted as qDebug prints a
    // QString.
    const QStringList lines = {"IP地址:  \"203.0.113.7\"", "城市:  \"Leiden\"", "地区:  \"South Holland\"",
                               "国家:  \"NL\"", "运营商/组织:  \"AS64500\""};
    for (const QString &line : lines)
        EXPECT_EQ(log.count(QtDebugMsg, line), 1) << line.toStdString();
}

TEST_F(IPGrabberTest, EchoFailureReportsNothing)
{
    server.on(QStringLiteral("/ip"), HttpResponse::withStatus(500));
    IPGrabber grabber;
    QSignalSpy responses(&grabber, &IPGrabber::sigIPGrabberResp);
    // An echo failure emits no signal, so the test waits on the logged error. It then drains
    // pending events and checks that nothing was reported. A request count of 1 means only the
    // echo service was asked.
    ASSERT_TRUE(loggedDebug(QStringLiteral("Error:")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(IPGrabberTest, EchoOverPlainHttpOffThisHostIsNotAsked)
{
    // A non-loopback plain-http echo host is refused inside the constructor: the error is logged
    // before any event is processed.
    CloudSettings::setValue(CloudSetting::IpEchoHost, QStringLiteral("http://192.0.2.1"));
    IPGrabber grabber;
    QSignalSpy responses(&grabber, &IPGrabber::sigIPGrabberResp);
    // Refused before anything is sent.
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("Error:")), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(responses.isEmpty());
}

TEST_F(IPGrabberTest, TheEchoedAddressStaysOnePathSegment)
{
    server.on(QStringLiteral("/ip"), HttpResponse::text("../admin?x=1#y"));
    IPGrabber grabber;
    QSignalSpy responses(&grabber, &IPGrabber::sigIPGrabberResp);
    ASSERT_TRUE(responses.wait(kWaitMs));
    EXPECT_FALSE(responses.at(0).at(0).toBool()); // no such route
    // The echoed text is percent-encoded as one path segment, so slash, ? and # cannot leave /geo
    // or add a query or fragment.
    EXPECT_EQ(server.lastRequest().target, QByteArray("/geo/..%2Fadmin%3Fx%3D1%23y/json"));
}
