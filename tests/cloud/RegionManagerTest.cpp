/*
 * Tests the RegionManager singleton. It picks the domestic or global region from the edition and
 * the app configuration, chooses the API host and callback URL, and in production global builds
 * asks an IP-location service for a host. IpCheckService is a local HTTP server that verifies each
 * request's HMAC signature against the shared key and the fake clock, then returns a scripted
 * reply; writeAppConfig rewrites appConfig.json and reloads it. A gtest listener resets the region
 * manager, the cloud settings and the configuration after every test. Parameterised suites cover
 * edition and mode combinations and reply variants. Other tests cover source logging, re-signing,
 * replies dropped in test mode, and region switching and persistence.
 */
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/AppConfig.h"
#include "app/code/model/CloudSettings.h"
#include "app/code/model/account/region/RegionManager.h"

#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tavro::test::FakeClock;
using tavro::test::HttpRequest;
using tavro::test::HttpResponse;
using tavro::test::LocalHttpServer;
using tavro::test::LogCapture;

namespace {

// Also searched for in the log, where it must never appear.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kResolved = QStringLiteral("https://api-eu.tavro.example");

RegionManager &manager()
{
    return *RegionManager::getInstance();
}

// The configuration is read again at once.
void writeAppConfig(bool release, bool useWan)
{
    {
        // The inner scope closes the file before the reload so the reload reads the complete
        // content.
        QFile file(FileStoreManager::getConfigPath() + "appConfig.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"ReleaseMode", release}, {"isTestUseWan", useWan}}).toJson());
    }
    AppConfig::reloadForTests();
}

// Each test meets the region manager, the configuration and the cloud
// settings as a fresh process does. Runs after the configuration folder is
// put back.
class FreshRegion : public ::testing::EmptyTestEventListener
{
    // Runs after every test, including failed ones, so no test inherits the singleton's region,
    // host or settings.
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        RegionManager::resetForTests();
        CloudSettings::resetAll();
        AppConfig::reloadForTests();
    }
};

// Registered once during static initialisation, before any test runs; gtest takes ownership of
// appended listeners.
[[maybe_unused]] const bool s_freshRegion = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRegion);
    return true;
}();

// The IP-location service: checks the request's signature against the
// shared key and the clock, then answers as told.
class IpCheckService
{
public:
    explicit IpCheckService(const FakeClock &clock)
        : m_clock(clock)
    {
        // The reply is read at request time, so answer() can change it between requests.
        m_server.setHandler([this](const HttpRequest &request) {
            verify(request);
            return m_reply;
        });
        CloudSettings::setValue(CloudSetting::IpCheckHost, m_server.url(QString()));
        CloudSettings::setValue(CloudSetting::RegionSigningKey, kKey);
    }

    void answer(const HttpResponse &reply) { m_reply = reply; }
    void answerData(const QJsonObject &object) { m_reply = HttpResponse::json(QJsonDocument(object).toJson()); }

    LocalHttpServer &server() { return m_server; }
    int verified() const { return m_verified; }
    QStringList contents() const { return m_contents; }

private:
    // The expected signature is the base64 HMAC-SHA256, keyed with kKey, of the content followed
    // by the decimal timestamp. The content must be 16 lowercase letters or digits, and the
    // timestamp must equal the fake clock's wall time. The content is recorded even when
    // verification fails, so contents() follows request order.
    void verify(const HttpRequest &request)
    {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QString content = body.value("content").toString();
        const qint64 timestamp = qint64(body.value("timestamp").toDouble());
        const QByteArray expected =
            QMessageAuthenticationCode::hash((content + QString::number(timestamp)).toUtf8(), kKey.toUtf8(),
                                             QCryptographicHash::Sha256)
                .toBase64();
        const bool ok = request.path == "/ip2location/api/v1/ip/check" && request.method == "POST"
                        && QRegularExpression("^[0-9a-z]{16}$").match(content).hasMatch()
                        && timestamp == m_clock.wallNow()
                        && body.value("signature").toString().toLatin1() == expected
                        && request.header("Content-Type") == "application/json; charset=utf-8";
        m_verified += ok ? 1 : 0;
        m_contents << content;
    }

    const FakeClock &m_clock;
    LocalHttpServer m_server;
    // Until answer() is called, every check gets HTTP 500.
    HttpResponse m_reply = HttpResponse::withStatus(500);
    int m_verified = 0;
    QStringList m_contents;
};

QJsonObject okReply(const QString &host)
{
    return QJsonObject{{"code", 0},
                       {"msg", "ok"},
                       {"data", QJsonObject{{"host", host}, {"ip", "203.0.113.5"}, {"country_code", "DE"}}}};
}

// Runs the event loop until the log holds the text.
bool waitForLog(const LogCapture &log, const QString &text)
{
    // A line counts whether it was logged as info or as warning.
    return QTest::qWaitFor([&] { return log.count(QtInfoMsg, text) + log.count(QtWarningMsg, text) > 0; }, 10000);
}

} // namespace

struct StartCase
{
    const char *name;
    // Set through setEditionForTesting; true gives the domestic region in every row.
    bool internal;
    bool release;
    bool useWan;
    RegionType region;
    CloudSetting apiHost;
    CloudSetting apiUrl;
    // Must appear exactly once at info level.
    const char *logLine;
};

void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

class RegionStart : public ::testing::TestWithParam<StartCase>
{
};

TEST_P(RegionStart, RegionAndHostFollowEditionAndMode)
{
    const StartCase &c = GetParam();
    writeAppConfig(c.release, c.useWan);
    FakeClock clock;
    IpCheckService ipCheck(clock);
    ipCheck.answerData(okReply(kResolved));
    LogCapture log;
    // The spy exists before initialize so an emission during initialize is not missed.
    QSignalSpy resolved(&manager(), &RegionManager::apiHostResolved);

    RegionManager::setEditionForTesting(c.internal);
    manager().initialize();

    EXPECT_EQ(manager().currentRegion(), c.region);
    ASSERT_NE(manager().provider(), nullptr);
    EXPECT_EQ(manager().provider()->isGlobal(), c.region == RegionType::Global);
    EXPECT_EQ(log.count(QtInfoMsg, c.logLine), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[RegionManager] initialized, region: %1 internal= %2 release= %3")
                                       .arg(int(c.region))
                                       .arg(c.internal ? "true" : "false", c.release ? "true" : "false")),
              1);

    // Only a production non-internal build contacts the IP service; until the reply, apiHost is
    // the global default.
    if (c.release && !c.internal) {
        // Production global: the region default until the check answers.
        EXPECT_EQ(manager().apiHost(), CloudSettings::value(CloudSetting::GlobalApiHost));
        ASSERT_TRUE(resolved.wait(10000));
        EXPECT_EQ(ipCheck.verified(), 1);
        EXPECT_EQ(manager().apiHost(), kResolved);
    } else {
        // Processing events lets any queued check go out before asserting that none did.
        QCoreApplication::processEvents();
        EXPECT_EQ(ipCheck.server().requestCount(), 0);
        EXPECT_EQ(manager().apiHost(), CloudSettings::value(c.apiHost));
    }
    // apiHostResolved fires once in every row except production domestic.
    EXPECT_EQ(resolved.size(), c.release && c.internal ? 0 : 1);
    // Callback addresses never name the test host, but do follow the check.
    EXPECT_EQ(manager().apiUrl(), c.release && !c.internal ? kResolved : CloudSettings::value(c.apiUrl));
}

// The test rows differ from production in apiHost, which uses LanTestHost or WanTestHost from
// useWan, while apiUrl stays on the region's regular host.
INSTANTIATE_TEST_SUITE_P(
    Editions, RegionStart,
    ::testing::Values(
        StartCase{"ProductionDomestic", true, true, true, RegionType::Domestic, CloudSetting::DomesticApiHost,
                  CloudSetting::DomesticApiHost,
                  "[RegionManager] skip resolveApiHostByIp: production domestic app, use provider default host"},
        StartCase{"ProductionGlobal", false, true, true, RegionType::Global, CloudSetting::GlobalApiHost,
                  CloudSetting::GlobalApiHost, "[RegionManager] dispatch resolveApiHostByIp: production global app"},
        StartCase{"TestDomesticLan", true, false, false, RegionType::Domestic, CloudSetting::LanTestHost,
                  CloudSetting::DomesticApiHost,
                  "[RegionManager] skip resolveApiHostByIp: test mode, use fixed test host instead"},
        StartCase{"TestGlobalWan", false, false, true, RegionType::Global, CloudSetting::WanTestHost,
                  CloudSetting::GlobalApiHost,
                  "[RegionManager] skip resolveApiHostByIp: test mode, use fixed test host instead"}),
    [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

// Each host change is logged once with its source, however often apiHost is read: once before
// initialize, once after, once after the check, three lines in all.
TEST(RegionManager, ApiHostNamesItsSourceOncePerChange)
{
    writeAppConfig(true, true);
    FakeClock clock;
    IpCheckService ipCheck(clock);
    ipCheck.answerData(okReply(kResolved));
    CloudSettings::setValue(CloudSetting::GlobalApiHost, QStringLiteral("https://api.example.org"));
    LogCapture log;

    const auto lines = [&](const QString &host, const char *source) {
        return log.count(QtInfoMsg, QStringLiteral("[RegionManager] apiHost -> %1 (source: %2 )").arg(host, source));
    };

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(manager().apiHost(), "https://api.example.org");
    EXPECT_EQ(lines("https://api.example.org", "fallback-apiasia"), 1);

    RegionManager::setEditionForTesting(false);
    manager().initialize();
    for (int i = 0; i < 3; ++i)
        manager().apiHost();
    EXPECT_EQ(lines("https://api.example.org", "region-default"), 1);

    QSignalSpy resolved(&manager(), &RegionManager::apiHostResolved);
    ASSERT_TRUE(resolved.wait(10000));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(manager().apiHost(), kResolved);
    EXPECT_EQ(lines(kResolved, "ip-resolved"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[RegionManager] apiHost ->"), 3);
    // Outside test mode callback addresses use the resolved host too.
    EXPECT_EQ(manager().apiUrl(), kResolved);
}

struct CheckCase
{
    const char *name;
    HttpResponse reply;
    bool taken;
    const char *logLine;
};

void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.name;
}

class IpCheckReply : public ::testing::TestWithParam<CheckCase>
{
};

// Every reply variant must still come from one correctly signed request. A taken reply installs
// data.host as both apiHost and apiUrl; otherwise both stay on the global default.
TEST_P(IpCheckReply, OnlyAGoodReplyInstallsItsHost)
{
    const CheckCase &c = GetParam();
    writeAppConfig(true, true);
    FakeClock clock;
    IpCheckService ipCheck(clock);
    ipCheck.answer(c.reply);
    LogCapture log;

    RegionManager::setEditionForTesting(false);
    manager().initialize();
    ASSERT_TRUE(waitForLog(log, c.logLine)) << c.name;
    EXPECT_EQ(ipCheck.verified(), 1);

    // Reads the host straight back out of the scripted reply body.
    const QString expected =
        c.taken ? QJsonDocument::fromJson(c.reply.body).object()["data"].toObject()["host"].toString()
                : CloudSettings::value(CloudSetting::GlobalApiHost);
    EXPECT_EQ(manager().apiHost(), expected);
    EXPECT_EQ(manager().apiUrl(), expected);
}

HttpResponse jsonReply(const QJsonObject &object)
{
    return HttpResponse::json(QJsonDocument(object).toJson());
}

// A loopback plain-http host is accepted, while plain http to another address or a non-address is
// refused. A reply without a code logs code -1.
INSTANTIATE_TEST_SUITE_P(
    Replies, IpCheckReply,
    ::testing::Values(
        CheckCase{"Ok", jsonReply(okReply(kResolved)), true,
                  "[RegionManager] resolveApiHostByIp OK: host= https://api-eu.tavro.example ip= 203.0.113.5 "
                  "country= DE"},
        CheckCase{"LoopbackPlainHttp", jsonReply(okReply("http://127.0.0.1:9")), true,
                  "[RegionManager] resolveApiHostByIp OK:"},
        CheckCase{"MissingCode", jsonReply(QJsonObject{{"msg", "no"}, {"data", okReply(kResolved)["data"]}}), false,
                  "[RegionManager] resolveApiHostByIp FAIL: server returned code= -1 msg= no"},
        CheckCase{"EmptyHost", jsonReply(okReply(QString())), false,
                  "[RegionManager] resolveApiHostByIp FAIL: server returned empty host. ip= 203.0.113.5 country= DE"},
        CheckCase{"PlainHttpOffThisHost", jsonReply(okReply("http://198.51.100.7:8080")), false,
                  "[RegionManager] resolveApiHostByIp FAIL: refused host"},
        CheckCase{"NotAnAddress", jsonReply(okReply("javascript:alert(1)")), false,
                  "[RegionManager] resolveApiHostByIp FAIL: refused host"},
        CheckCase{"NotJson", HttpResponse::text("gateway says no"), false,
                  "[RegionManager] resolveApiHostByIp FAIL: invalid JSON response, raw= gateway says no"},
        CheckCase{"ServerError", HttpResponse::withStatus(500), false,
                  "[RegionManager] resolveApiHostByIp FAIL: qtErr= 401"}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

// Both checks get a failing reply. Advancing the clock one step between them means the second
// signature must match the new timestamp, and the content must differ.
TEST(RegionManager, EachCheckIsSignedAfresh)
{
    writeAppConfig(true, true);
    FakeClock clock;
    IpCheckService ipCheck(clock);
    ipCheck.answer(HttpResponse::withStatus(503));
    LogCapture log;

    RegionManager::setEditionForTesting(false);
    manager().initialize();
    ASSERT_TRUE(ipCheck.server().waitForRequests(1, 10000));
    clock.advance(1);
    manager().initialize();
    ASSERT_TRUE(ipCheck.server().waitForRequests(2, 10000));

    EXPECT_EQ(ipCheck.verified(), 2);
    EXPECT_NE(ipCheck.contents()[0], ipCheck.contents()[1]);
    for (const LogCapture::Entry &entry : log.entries())
        EXPECT_FALSE(entry.text.contains(kKey));
}

// The check goes out only when the event loop runs, so switching to test mode and initialising
// again comes first. The late reply is then dropped: apiHost keeps the LAN test host and apiUrl
// stays on the global default.
TEST(RegionManager, AReplyArrivingInTestModeIsDropped)
{
    writeAppConfig(true, false);
    FakeClock clock;
    IpCheckService ipCheck(clock);
    ipCheck.answerData(okReply(kResolved));
    CloudSettings::setValue(CloudSetting::LanTestHost, QStringLiteral("http://127.0.0.1:4321"));
    LogCapture log;

    // The check goes out with the event loop, after the switch to test mode.
    RegionManager::setEditionForTesting(false);
    manager().initialize();
    RegionManager::setReleaseModeForTesting(false);
    manager().initialize();

    ASSERT_TRUE(waitForLog(log, "[RegionManager] resolveApiHostByIp DROP: response arrived but test mode is now "
                                "active, keeping test host. server-host= " + kResolved));
    EXPECT_EQ(manager().apiHost(), "http://127.0.0.1:4321");
    EXPECT_EQ(manager().apiUrl(), CloudSettings::value(CloudSetting::GlobalApiHost));
}

// Switching to the current region emits nothing and writes no file. A real switch emits
// regionWillChange(old, new) and regionDidChange(new), then writes the region number to
// region.json.
TEST(RegionManager, SwitchingRegionsPersistsAndAnnounces)
{
    writeAppConfig(true, true);
    RegionManager::setEditionForTesting(true);
    manager().initialize();
    const QString file = FileStoreManager::getConfigPath() + "region.json";
    QSignalSpy willChange(&manager(), &RegionManager::regionWillChange);
    QSignalSpy didChange(&manager(), &RegionManager::regionDidChange);

    manager().switchRegion(RegionType::Domestic);
    EXPECT_EQ(willChange.size() + didChange.size(), 0);
    EXPECT_FALSE(QFile::exists(file));

    manager().switchRegion(RegionType::Global);
    ASSERT_EQ(willChange.size(), 1);
    EXPECT_EQ(willChange[0][0].value<RegionType>(), RegionType::Domestic);
    EXPECT_EQ(willChange[0][1].value<RegionType>(), RegionType::Global);
    ASSERT_EQ(didChange.size(), 1);
    EXPECT_EQ(didChange[0][0].value<RegionType>(), RegionType::Global);
    EXPECT_TRUE(manager().provider()->isGlobal());
    EXPECT_EQ(manager().apiHost(), CloudSettings::value(CloudSetting::GlobalApiHost));

    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "{\"region\":1}");
    EXPECT_EQ(RegionManager::loadPersistedRegion(), RegionType::Global);
    manager().switchRegion(RegionType::Domestic);
    EXPECT_EQ(RegionManager::loadPersistedRegion(), RegionType::Domestic);
}

// Only an integer region of 0 or 1 is honoured; a string, another number, a missing key, the wrong
// JSON shape, text or no file all give Global.
TEST(RegionManager, PersistedRegionReadsGlobalUnlessItIsZeroOrOne)
{
    const QString path = FileStoreManager::getConfigPath() + "region.json";
    const struct
    {
        QByteArray content; // empty: no file
        RegionType region;
    } cases[] = {
        {"{\"region\":0}", RegionType::Domestic},
        {"{\"region\":1}", RegionType::Global},
        {"{\"region\":\"0\"}", RegionType::Global},
        {"{\"region\":7}", RegionType::Global},
        {"{}", RegionType::Global},
        {"[0]", RegionType::Global},
        {"region 0", RegionType::Global},
        {"", RegionType::Global},
    };
    for (const auto &c : cases) {
        // Removed first so an empty content row really means no file.
        QFile::remove(path);
        if (!c.content.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        EXPECT_EQ(RegionManager::loadPersistedRegion(), c.region) << c.content.toStdString();
    }
}
