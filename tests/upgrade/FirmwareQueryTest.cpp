/*
 * Checks the firmware query and release handling of PostDeviceClientSevice and of the per-model
 * Fic760x, Zeff and Orbi services. routeQueriesTo injects the query address into VXUpgradeModule
 * and counts lookups, wallclock::setSource pins the clock, and writeAppConfig rewrites the
 * configuration and reloads AppConfig, so each query test sets these before calling getRemoteInfo.
 * The tests cover the HMAC-SHA256 signature on the POST body and which key signs it, parsing of
 * release JSON by fromJson, and the isNeedUpgrade decisions. They also cover downloadNeedFiles
 * fetching only missing files, local-upgrade mode answering from a folder without the network,
 * failures reaching the callback once, and the per-model part documents and their composed
 * versions.
 */
#include "FirmwareQueryKey.h"
#include "FirmwareReports.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/AppConfig.h"
#include "frameworks/qt/tool/WallClock.h"
#include "frameworks/upgrade/base/Fic760xDeviceClientSevice.h"
#include "frameworks/upgrade/base/PostDeviceClientSevice.h"
#include "frameworks/upgrade/base/VXUpgradeModule.h"
#include "frameworks/upgrade/network/HttpClient.h"
#include "frameworks/upgrade/network/HttpSecurity.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/ReplyTimeout.h"
#include "support/TempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using tavro::test::HttpRequest;
using tavro::test::HttpResponse;
using tavro::test::LocalHttpServer;
using tavro::test::LogCapture;
using tavro::test::ReplyTimeout;
using tavro::test::md5Of;
using tavro::test::Reports;
using tavro::test::TempDir;

namespace {

// Thirty-two lower-case hexadecimal digits, the shape the configuration check accepts.
const QByteArray kTestKey = "0123456789abcdef0123456789abcdef";
// A fixed millisecond clock value, so the timestamp in the signed body is known in advance.
constexpr qint64 kNow = 1765432109876;
const QString kQueryPath = QStringLiteral("/api/v3/firmware/models/Zeff");

qint64 fixedNow()
{
    return kNow;
}

// The application configuration of this process, read again; none removes
// the file.
void writeAppConfig(const std::optional<QJsonObject> &object)
{
    // AppConfig is reloaded after the write or removal so that the next service reads the new
    // setting. If the write fails, the ASSERT returns before the reload.
    const QString path = FileStoreManager::getConfigPath() + "appConfig.json";
    if (object) {
        ASSERT_TRUE(FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(*object)));
    } else {
        QFile::remove(path);
    }
    AppConfig::reloadForTests();
}

// Address lookups since the last routeQueriesTo.
int g_lookups = 0;

// Every device type's query goes to url.
void routeQueriesTo(const QString &url)
{
    // The two empty arguments leave the other factories empty. The address lambda ignores the
    // device type and the flag, and counts each lookup so that local-upgrade tests can show the
    // network was never consulted.
    g_lookups = 0;
    VXUpgradeModule::injectFactories({}, {}, [url](DeviceType, bool) {
        ++g_lookups;
        return url;
    });
}

// Input that is invalid or a JSON array gives an empty object.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// What one getRemoteInfo call handed on.
struct Answer
{
    // The callback captures this, so an Answer must outlive every request it is handed to. info
    // takes ownership of the record, which is null on failure.
    int calls = 0;
    bool ok = false;
    std::unique_ptr<VXDeviceRemoteInfo> info;

    VXDeviceClientSevice::RemoteInfoCallback callback()
    {
        return [this](bool answerOk, VXDeviceRemoteInfo *record) {
            ++calls;
            ok = answerOk;
            info.reset(record);
        };
    }
    bool wait() const
    {
        // Waits up to ten seconds for the first call; calls after that are counted but not
        // awaited.
        return QTest::qWaitFor([this] { return calls > 0; }, 10000);
    }
};

// One group whose version, 1.2.0, becomes the offered version.
const char *const kRelease = R"({"code":0,"data":{"display_version":"1.2.0",
    "firmwares":[{"group":1,"version":"1.2.0","list":[{"name":"a","url":"https://h/a.bin","md5":"00"}]}]}})";

// Asks through a service with the given key in the configuration (none:
// no setting) and checks the request the server got was signed with
// expectedKey; no log line may show either key.
void expectQuerySignedWith(const std::optional<QString> &configuredKey, const QByteArray &expectedKey,
                           int malformedKeyWarnings = 0)
{
    writeAppConfig(configuredKey ? std::optional<QJsonObject>(QJsonObject{{"firmwareQueryKey", *configuredKey}})
                                 : std::nullopt);
    vx::wallclock::setSource(&fixedNow);
    LocalHttpServer server;
    server.on("POST", kQueryPath, HttpResponse::json(kRelease));
    routeQueriesTo(server.url(kQueryPath));
    LogCapture log;

    // A null manager and multiGroup false; the request must still reach the routed server.
    PostDeviceClientSevice service(DeviceType(0x00C8), true, nullptr, false);
    Answer answer;
    ASSERT_TRUE(service.getRemoteInfo(answer.callback()));
    ASSERT_TRUE(answer.wait());
    EXPECT_TRUE(answer.ok);
    ASSERT_NE(answer.info, nullptr);
    EXPECT_EQ(answer.info->version, "1.2.0");

    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "POST");
    // Content is 16 digits from 0 to 8, the timestamp is decimal, and the signature is base64 of
    // the 32-byte SHA-256 MAC: 32 bytes make 11 groups of three, padded, so 44 characters ending
    // in a single '='.
    static const QRegularExpression body(QRegularExpression::anchoredPattern(
        QString::fromLatin1(R"re(\{"content":"([0-8]{16})","signature":"([A-Za-z0-9+/]{43}=)","timestamp":(\d+)\})re")));
    const QRegularExpressionMatch match = body.match(QString::fromLatin1(request.body));
    ASSERT_TRUE(match.hasMatch()) << request.body.constData();
    EXPECT_EQ(match.captured(3).toLongLong(), kNow);
    // The MAC covers the content text followed directly by the timestamp text, with no separator,
    // keyed by expectedKey.
    const QByteArray signature = QMessageAuthenticationCode::hash(
        match.captured(1).toLatin1() + match.captured(3).toLatin1(), expectedKey, QCryptographicHash::Sha256);
    EXPECT_EQ(match.captured(2).toLatin1(), signature.toBase64());

    // The program adds only the content type; the rest is Qt's own.
    EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
    // Header names are compared in lower case, so any header outside this list fails.
    const QList<QByteArray> qtOwn = {"host", "content-type", "content-length", "connection",
                                     "accept-encoding", "accept-language", "user-agent"};
    for (const auto &header : request.headers)
        EXPECT_TRUE(qtOwn.contains(header.first.toLower())) << header.first.constData();

    // The expected key, the configured key when it is non-empty, and the signature must appear in
    // no log line, of any level.
    for (const auto &entry : log.entries()) {
        EXPECT_FALSE(entry.text.contains(QString::fromLatin1(expectedKey))) << entry.text.toStdString();
        if (configuredKey && !configuredKey->isEmpty()) {
            EXPECT_FALSE(entry.text.contains(*configuredKey)) << entry.text.toStdString();
        }
        EXPECT_FALSE(entry.text.contains(match.captured(2))) << "signature logged";
    }
    // The body is logged exactly once at debug level, and the loop above shows that its signature
    // was kept out of it.
    EXPECT_EQ(log.count(QtDebugMsg, "请求体："), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "firmwareQueryKey is not 32 lower-case hexadecimal digits"),
              malformedKeyWarnings);
    // Resets the clock source so later tests read the real time again.
    vx::wallclock::setSource(nullptr);
}

} // namespace

TEST(FirmwareQuery, TheConfiguredKeySignsTheRequest)
{
    // A well-formed configured key replaces the build key.
    expectQuerySignedWith(QString::fromLatin1(kTestKey), kTestKey);
}

TEST(FirmwareQuery, WithoutTheSettingTheBuildKeySigns)
{
    // With no configuration file, the key built into VXDeviceUpgrade signs the request.
    expectQuerySignedWith(std::nullopt, VXDeviceUpgrade::kFirmwareQueryKey);
}

TEST(FirmwareQuery, AMalformedKeySettingIsIgnoredUnseen)
{
    // Upper-case digits fail the lower-case rule, so the build key signs instead and exactly one
    // warning names the setting without showing its value.
    expectQuerySignedWith(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), VXDeviceUpgrade::kFirmwareQueryKey, 1);
}

TEST(FirmwareQuery, ReadsReleaseDescriptions)
{
    using Check = std::function<void(const PostDeviceRemoteInfo &)>;
    // multiGroup is passed to the constructor, and isLocal tells fromJson that the object is the
    // release itself rather than wrapped in data. In the table, a single group replaces the
    // display version even without the flag, so a group with no version gives the empty version in
    // the eight-bit row, where group 257 keeps 257 mod 256 = 1. Several groups are sorted by
    // number and joined with '/' only under the flag. Platform entries must be named exactly
    // Windows. Ranges with min above max are dropped while empty bounds stay, rules with no ranges
    // end the walk, and each later entry replaces both lists.
    const struct
    {
        const char *what;
        const char *json;
        bool multiGroup;
        bool isLocal;
        const char *version; // nullptr: no record
        Check check;
    } cases[] = {
        {"no code, valid data", R"({"data":{"display_version":"1.0.0"}})", false, false, "1.0.0", {}},
        {"refusing code", R"({"code":1,"msg":"no such model","data":{"display_version":"1.0.0"}})", false, false,
         nullptr, {}},
        {"empty display version", R"({"data":{"display_version":""}})", false, false, nullptr, {}},
        {"no data", R"({"code":0})", false, false, nullptr, {}},
        {"local file is the release itself", R"({"display_version":"3.0.0"})", false, true, "3.0.0", {}},
        {"one group overrides the display version",
         R"({"data":{"display_version":"9.9.9","firmwares":[{"group":4,"version":"1.0.1","list":[]}]}})", true, false,
         "1.0.1", {}},
        {"groups sorted and joined",
         R"({"data":{"display_version":"x","firmwares":[{"group":2,"version":"1.0.3","list":[]},
             {"group":1,"version":"2.1.0","list":[{"name":"n","url":"u","md5":"m"}]}]}})",
         true, false, "2.1.0/1.0.3",
         [](const PostDeviceRemoteInfo &info) {
             ASSERT_EQ(info.firmwares.size(), 2);
             EXPECT_EQ(info.firmwares[0].group, 1);
             ASSERT_EQ(info.firmwares[0].list.size(), 1);
             EXPECT_EQ(info.firmwares[0].list[0].name, "n");
             EXPECT_EQ(info.firmwares[0].list[0].url, "u");
             EXPECT_EQ(info.firmwares[0].list[0].md5, "m");
         }},
        {"several groups without the flag keep the display version and their order",
         R"({"data":{"display_version":"x","firmwares":[{"group":2,"version":"1.0.3"},{"group":1,"version":"2.1.0"}]}})",
         false, false, "x", [](const PostDeviceRemoteInfo &info) { EXPECT_EQ(info.firmwares[0].group, 2); }},
        {"group number cut to eight bits", R"({"data":{"display_version":"1","firmwares":[{"group":257}]}})", false,
         false, "", [](const PostDeviceRemoteInfo &info) { EXPECT_EQ(info.firmwares[0].group, 1); }},
        {"release notes by lower-case key, strings only",
         R"({"data":{"display_version":"1","release_notes_i18n":{"ZH-cn":"a","en":"b","fr":7}}})", false, false, "1",
         [](const PostDeviceRemoteInfo &info) {
             EXPECT_EQ(info.releaseNotes, (QMap<QString, QString>{{"zh-cn", "a"}, {"en", "b"}}));
         }},
        {"gray release",
         R"({"data":{"display_version":"1","gray_release":{"enabled":true,"sns":["A1","b2"]}}})", false, false, "1",
         [](const PostDeviceRemoteInfo &info) {
             EXPECT_TRUE(info.grayReleaseEnabled);
             EXPECT_EQ(info.graySns, (QStringList{"A1", "b2"}));
         }},
        {"platform rules: other names skipped, bad ranges dropped, empty rules end the walk",
         R"({"data":{"display_version":"1","platforms":[
             {"platform":"windows","rules":{"allow_ranges":[{"min":"0.0.1","max":"0.0.2"}]}},
             {"platform":"Windows","rules":{"allow_ranges":[{"min":"2.0.0","max":"1.0.0"},{"min":"","max":"2.0.4"}],
                                             "deny_ranges":[{"min":"1.0.0","max":""}]}},
             {"platform":"Windows","rules":{}},
             {"platform":"Windows","rules":{"allow_ranges":[{"min":"5.0.0","max":"6.0.0"}]}}]}})",
         false, false, "1",
         [](const PostDeviceRemoteInfo &info) {
             EXPECT_EQ(info.allowRanges, (QList<QPair<QString, QString>>{{"", "2.0.4"}}));
             EXPECT_EQ(info.denyRanges, (QList<QPair<QString, QString>>{{"1.0.0", ""}}));
         }},
        {"a later entry replaces the lists, even with nothing kept",
         R"({"data":{"display_version":"1","platforms":[
             {"platform":"Windows","rules":{"allow_ranges":[{"min":"1.0.0","max":"2.0.0"}]}},
             {"platform":"Windows","rules":{"allow_ranges":[{"min":"3.0.0","max":"1.0.0"}]}}]}})",
         false, false, "1", [](const PostDeviceRemoteInfo &info) { EXPECT_TRUE(info.allowRanges.isEmpty()); }},
    };
    // Each case gets a fresh service and its own log capture.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        PostDeviceClientSevice service(DeviceType(0x00C8), true, nullptr, c.multiGroup);
        std::unique_ptr<PostDeviceRemoteInfo> info(service.fromJson(parse(c.json), c.isLocal));
        if (!c.version) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->version, c.version);
        if (c.check)
            c.check(*info);
    }
    // A refusing code without data gives no record and one critical line that carries both code
    // and msg.
    LogCapture log;
    PostDeviceClientSevice service(DeviceType(0x00C8), true, nullptr, false);
    EXPECT_EQ(service.fromJson(parse(R"({"code":1,"msg":"no such model"})"), false), nullptr);
    EXPECT_EQ(log.count(QtCriticalMsg, "code= 1 , msg= no such model"), 1);
}

// The application's own version is 2.0.4.
TEST(FirmwareQuery, DecidesWhichDevicesAreOffered)
{
    using Ranges = QList<QPair<QString, QString>>;
    // The device serial is SN-1. The local display version is compared before the version, and
    // with neither the offer counts as newer. With gray release on and a non-empty list, the
    // serial must match exactly, case included. Empty range bounds are open. Since the application
    // is 2.0.4, the allow bound 2.0.4 admits it, deny 2.0.0 to 2.0.9 refuses it even when allowed,
    // and deny from 2.0.5 does not reach it.
    const struct
    {
        const char *what;
        bool grayEnabled;
        QStringList graySns;
        Ranges allow;
        Ranges deny;
        const char *displayVersion;
        const char *version;
        const char *offered;
        bool need;
    } cases[] = {
        {"newer offer", false, {}, {}, {}, "1.0.0", "", "1.0.1", true},
        {"same version", false, {}, {}, {}, "1.0.1", "", "1.0.1", false},
        {"device newer", false, {}, {}, {}, "1.1.0", "", "1.0.9", false},
        {"display version before version", false, {}, {}, {}, "1.0.0", "9.9.9", "1.0.1", true},
        {"version when no display version", false, {}, {}, {}, "", "1.0.1", "1.0.1", false},
        {"no local versions", false, {}, {}, {}, "", "", "0.0.1", true},
        {"gray release off admits all", false, {"OTHER"}, {}, {}, "", "", "1.0.0", true},
        {"gray release with empty list", true, {}, {}, {}, "", "", "1.0.0", true},
        {"gray release lists the device", true, {"SN-1"}, {}, {}, "", "", "1.0.0", true},
        {"gray release lacks the device", true, {"SN-2"}, {}, {}, "", "", "1.0.0", false},
        {"gray release in another case", true, {"sn-1"}, {}, {}, "", "", "1.0.0", false},
        {"deny wins over allow", false, {}, {{"", "2.0.4"}}, {{"2.0.0", "2.0.9"}}, "", "", "1.0.0", false},
        {"allow bound inclusive", false, {}, {{"", "2.0.4"}}, {}, "", "", "1.0.0", true},
        {"no allow range matches", false, {}, {{"3.0.0", "4.0.0"}, {"1.0.0", "2.0.3"}}, {}, "", "", "1.0.0", false},
        {"deny elsewhere", false, {}, {}, {{"2.0.5", ""}}, "", "", "1.0.0", true},
    };
    PostDeviceClientSevice service(DeviceType(0x00C8), true, nullptr, false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PostDeviceRemoteInfo info;
        info.version = c.offered;
        info.grayReleaseEnabled = c.grayEnabled;
        info.graySns = c.graySns;
        info.allowRanges = c.allow;
        info.denyRanges = c.deny;
        VXDeviceLocalInfo local;
        local.sn = "SN-1";
        local.displayVersion = c.displayVersion;
        local.version = c.version;
        EXPECT_EQ(service.isNeedUpgrade(&info, local), c.need);
    }
    LogCapture log;
    Fic760xDeviceRemoteInfo foreign;
    foreign.version = "9.9.9";
    // A record of another service's type is treated like a null one, and each of the two calls
    // logs one line.
    EXPECT_FALSE(service.isNeedUpgrade(&foreign, VXDeviceLocalInfo()));
    EXPECT_FALSE(service.isNeedUpgrade(nullptr, VXDeviceLocalInfo()));
    EXPECT_EQ(log.count(QtDebugMsg, "remoteInfo is null"), 2);
}

TEST(FirmwareQuery, DownloadsOnlyWhatIsMissing)
{
    LocalHttpServer server;
    server.on("/files/b.bin", HttpResponse::bytes("bbbb"));
    TempDir dir;
    dir.write("a.bin", "aaaa");
    const QString folder = dir.path() + "/";

    PostDeviceRemoteInfo info;
    // a.bin already holds content that matches its digest. The c entry's URL hides a parent-folder
    // step behind %2F and is refused without a request, so only b.bin is fetched.
    info.firmwares = {{1, "1.0.0", {{"a", server.url("/files/a.bin"), md5Of("aaaa")}}},
                      {2, "2.0.0", {{"b", server.url("/files/b.bin"), md5Of("bbbb")},
                                    {"c", server.url("/files/..%2Fescape.bin"), md5Of("c")}}}};
    PostDeviceClientSevice service(DeviceType(0x00C8), true, nullptr, true);
    Reports reports;
    // multiGroup is true, and the reports arrive in list order: a, then the refused c, then b when
    // its download ends.
    ASSERT_TRUE(service.downloadNeedFiles(folder, &info, reports.callback()));
    // The present file and the refused name are reported before the call returns.
    ASSERT_EQ(reports.finals().size(), 2);
    EXPECT_EQ(reports.finals()[0].path, folder + "a.bin");
    EXPECT_EQ(reports.finals()[0].state, DownloadDone);
    EXPECT_EQ(reports.finals()[1].state, DownloadFailed);
    EXPECT_EQ(reports.finals()[1].percent, 0);
    ASSERT_TRUE(reports.wait(3));
    EXPECT_EQ(reports.finals()[2].path, folder + "b.bin");
    EXPECT_EQ(reports.finals()[2].state, DownloadDone);
    EXPECT_EQ(dir.read("b.bin"), "bbbb");
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.lastRequest().path, "/files/b.bin");

    PostDeviceRemoteInfo empty;
    Reports none;
    // A record without firmwares succeeds and reports nothing.
    EXPECT_TRUE(service.downloadNeedFiles(folder, &empty, none.callback()));
    EXPECT_TRUE(none.all.isEmpty());
    // Without a callback the call fails.
    EXPECT_FALSE(service.downloadNeedFiles(folder, &info, {}));

    // Outside developer builds a plain-HTTP address to another host is reported as failed at once
    // and is not fetched.
    if (!vx::http::isDeveloperBuild()) {
        SCOPED_TRACE("plain HTTP off this host");
        PostDeviceRemoteInfo remote;
        remote.firmwares = {{1, "1", {{"d", "http://192.0.2.1/d.bin", md5Of("d")}}}};
        Reports refused;
        ASSERT_TRUE(service.downloadNeedFiles(folder, &remote, refused.callback()));
        ASSERT_EQ(refused.finals().size(), 1);
        EXPECT_EQ(refused.finals()[0].state, DownloadFailed);
    }
}

TEST(FirmwareQuery, LocalUpgradeReadsTheFolderAndNeverTheNetwork)
{
    TempDir dir;
    dir.write("fw.bin", "firmware");
    // The local file is the release itself, with no data wrapper. Its single group gives version
    // 1.0.5, and its URLs only name files in the folder. fw.bin matches its digest, while gone.bin
    // does not exist.
    dir.write("release.json", R"({"display_version":"1.0.0","firmwares":[{"group":1,"version":"1.0.5","list":[
        {"name":"fw","url":"https://fw.example.test/x/fw.bin","md5":")" + md5Of("firmware") + R"("},
        {"name":"gone","url":"https://fw.example.test/x/gone.bin","md5":"00"}]}]})");
    dir.write("broken.json", "{");
    // This address must never be looked up, as the g_lookups check at the end shows.
    routeQueriesTo(QStringLiteral("https://fw.example.test/never"));

    PostDeviceClientSevice service(DeviceType(0x00C8), true, nullptr, false);
    service.setLocalUpgrade(dir.path(), "release.json");
    Answer answer;
    EXPECT_TRUE(service.getRemoteInfo(answer.callback()));
    // In local mode the answer arrives before getRemoteInfo returns.
    ASSERT_EQ(answer.calls, 1); // before the call returned
    EXPECT_TRUE(answer.ok);
    ASSERT_NE(answer.info, nullptr);
    EXPECT_EQ(answer.info->version, "1.0.5");

    Reports reports;
    ASSERT_TRUE(service.downloadNeedFiles(dir.path() + "/", answer.info.get(), reports.callback()));
    ASSERT_EQ(reports.finals().size(), 2);
    EXPECT_EQ(reports.finals()[0].state, DownloadDone);
    // gone.bin is reported as failed instead of being fetched, because local mode never downloads.
    EXPECT_EQ(reports.finals()[1].state, DownloadFailed);

    LogCapture log;
    PostDeviceClientSevice broken(DeviceType(0x00C8), true, nullptr, false);
    broken.setLocalUpgrade(dir.path(), "broken.json");
    Answer failed;
    // An unreadable local file makes the call return false and still calls the callback once with
    // ok false.
    EXPECT_FALSE(broken.getRemoteInfo(failed.callback()));
    EXPECT_EQ(failed.calls, 1);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(log.count(QtCriticalMsg, "local upgrade json parse error!"), 1);
    EXPECT_EQ(g_lookups, 0);
}

TEST(FirmwareQuery, FailuresReachTheCallbackOnce)
{
    LocalHttpServer server;
    server.on("/silent", HttpResponse::silent());
    server.on("/missing", HttpResponse::withStatus(404));
    server.on("/garbage", HttpResponse::text("{not json"));
    server.on("/refused", HttpResponse::json(R"({"code":1,"msg":"no"})"));
    using Make = std::function<std::shared_ptr<VXDeviceClientSevice>()>;
    // Both services get the same server answers, so the two query paths log the same failure
    // lines.
    const Make post = [] { return std::make_shared<PostDeviceClientSevice>(DeviceType(0x00C8), true, nullptr, true); };
    const Make perModel = [] { return std::make_shared<ZeffDeviceClientSevice>(DeviceType(0x00E1), true, nullptr); };
    // returned is what getRemoteInfo returns. With no address it returns false but still calls
    // back. A refusing code counts as a delivered answer, so ok is true, yet no record comes back
    // in any row.
    const struct
    {
        const char *what;
        Make make;
        QString url;
        bool returned;
        bool ok;
        const char *line;
    } cases[] = {
        {"no answer", post, server.url("/silent"), true, false, "get device upgrade json error!"},
        {"404", post, server.url("/missing"), true, false, "get device upgrade json error!"},
        {"not JSON", post, server.url("/garbage"), true, false, "json error!"},
        {"server refuses", post, server.url("/refused"), true, true, "code= 1 , msg= no"},
        {"no address", post, QString(), false, false, "url is null!"},
        {"per-model: 404", perModel, server.url("/missing"), true, false, "get device upgrade json error!"},
        {"per-model: not JSON", perModel, server.url("/garbage"), true, false, "json error!"},
        {"per-model: no address", perModel, QString(), false, false, "url is null!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        routeQueriesTo(c.url);
        LogCapture log;
        auto service = c.make();
        Answer answer;
        {
            // Short only where the server stays silent.
            const ReplyTimeout timeout(c.url.endsWith(QLatin1String("/silent")) ? 300 : HttpClient::replyTimeoutMs());
            EXPECT_EQ(service->getRemoteInfo(answer.callback()), c.returned);
        }
        ASSERT_TRUE(answer.wait());
        // Gives any second callback time to arrive before the call count is checked.
        QTest::qWait(20);
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.info, nullptr);
        EXPECT_EQ(log.count(QtCriticalMsg, c.line), 1);

        log.clear();
        // A null callback is refused at once and logged.
        EXPECT_FALSE(c.make()->getRemoteInfo({}));
        EXPECT_EQ(log.count(QtCriticalMsg, "callback is null!"), 1);
    }
}

TEST(FirmwareModelDocument, ReadsPartsAndComposesTheOfferedVersion)
{
    // Each part exists only when its <name>_url key is present, so cp without a URL is left out.
    // Parts always come in the order fic760x, ap, mcu, kernel, and a non-string version reads as
    // empty. Each applyRemoteVer call overwrites version on the same record. With every part
    // present, Zeff joins the fic760x and ap versions as 1.0.3/2.1.0 and Orbi adds mcu for
    // 1.0.3/2.1.0/0.9; the rows with parts missing show where separators remain.
    const struct
    {
        const char *what;
        const char *json;
        QStringList parts;
        const char *fic;
        const char *zeff;
        const char *orbi;
    } cases[] = {
        {"camera chip only", R"({"fic760x_url":"u","fic760x_md5":"m","fic760x_version":"1.0.3"})", {"fic760x"},
         "1.0.3", "1.0.3/", "1.0.3/"},
        {"kernel only", R"({"kernel_url":"u","kernel_version":"4.1"})", {"kernel"}, "4.1", "", ""},
        {"no url, no part", R"({"cp_md5":"m","cp_version":"1","ap_url":"u","ap_version":"2.1.0"})", {"ap"}, "",
         "2.1.0", "2.1.0/"},
        {"number as version", R"({"fic760x_url":"u","fic760x_version":5})", {"fic760x"}, "", "/", "/"},
        {"fixed part order",
         R"({"kernel_url":"k","kernel_version":"9","mcu_url":"m","mcu_version":"0.9","ap_url":"a","ap_version":"2.1.0",
             "fic760x_url":"f","fic760x_version":"1.0.3"})",
         {"fic760x", "ap", "mcu", "kernel"}, "1.0.3", "1.0.3/2.1.0", "1.0.3/2.1.0/0.9"},
        {"no audio chip", R"({"fic760x_url":"f","fic760x_version":"1.0.3","mcu_url":"m","mcu_version":"0.9"})",
         {"fic760x", "mcu"}, "1.0.3", "1.0.3/", "1.0.3/0.9"},
    };
    Fic760xDeviceClientSevice fic(DeviceType(0x00E1), true, nullptr);
    ZeffDeviceClientSevice zeff(DeviceType(0x00E1), true, nullptr);
    OrbiDeviceClientSevice orbi(DeviceType(0x00E1), true, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Fic760xDeviceRemoteInfo> info(Fic760xDeviceClientSevice::fromJson(parse(c.json)));
        QStringList names;
        for (const Fic760xPartInfo &part : info->parts)
            names.append(part.name);
        EXPECT_EQ(names, c.parts);
        fic.applyRemoteVer(info.get());
        EXPECT_EQ(info->version, c.fic);
        zeff.applyRemoteVer(info.get());
        EXPECT_EQ(info->version, c.zeff);
        orbi.applyRemoteVer(info.get());
        EXPECT_EQ(info->version, c.orbi);
    }

    std::unique_ptr<Fic760xDeviceRemoteInfo> info(Fic760xDeviceClientSevice::fromJson(
        parse(R"({"isAllowAllVersionUpgradeOnly":true,"fic760x_url":"u","fic760x_md5":"m","fic760x_version":"1.0.3"})")));
    // The flag is read from isAllowAllVersionUpgradeOnly, and the part keeps its URL and digest.
    EXPECT_TRUE(info->allowAllVersionUpgradeOnly);
    ASSERT_EQ(info->parts.size(), 1);
    EXPECT_EQ(info->parts[0].url, "u");
    EXPECT_EQ(info->parts[0].md5, "m");
    info->version = "1.0.3/2.1.0";
    VXDeviceLocalInfo local;
    local.version = "1.0.3/2.0.9";
    // Composed versions are compared: 2.0.9 against 2.1.0 in the second place makes the offer
    // newer, while equal versions offer nothing.
    EXPECT_TRUE(zeff.isNeedUpgrade(info.get(), local));
    local.version = "1.0.3/2.1.0";
    EXPECT_FALSE(zeff.isNeedUpgrade(info.get(), local));
    PostDeviceRemoteInfo foreign;
    // A record of the Post service's type is never offered by the Zeff service.
    EXPECT_FALSE(zeff.isNeedUpgrade(&foreign, local));
    EXPECT_TRUE(checkByAppVerLimit(nullptr));
}

TEST(FirmwareModelDocument, FetchedFromTheServerAndItsPartsDownloaded)
{
    LocalHttpServer server;
    // The model document is fetched with GET, and its part URLs point back at this server.
    server.on("GET", "/models/cam.json",
              HttpResponse::json(R"({"fic760x_url":")" + server.url("/files/fic.bin").toUtf8()
                                 + R"(","fic760x_md5":")" + md5Of("fic") + R"(","fic760x_version":"1.0.3",
                                  "ap_url":")" + server.url("/files/ap.bin").toUtf8() + R"(","ap_md5":")"
                                 + md5Of("ap") + R"(","ap_version":"2.1.0"})"));
    server.on("/models/array.json", HttpResponse::json("[1,2]"));
    server.on("/files/ap.bin", HttpResponse::bytes("ap"));
    routeQueriesTo(server.url("/models/cam.json"));

    ZeffDeviceClientSevice service(DeviceType(0x00E1), true, nullptr);
    Answer answer;
    ASSERT_TRUE(service.getRemoteInfo(answer.callback()));
    ASSERT_TRUE(answer.wait());
    EXPECT_TRUE(answer.ok);
    ASSERT_NE(answer.info, nullptr);
    EXPECT_EQ(answer.info->version, "1.0.3/2.1.0");
    EXPECT_EQ(server.lastRequest().method, "GET");

    TempDir dir;
    dir.write("fic.bin", "fic");
    Reports reports;
    ASSERT_TRUE(service.downloadNeedFiles(dir.path() + "/", answer.info.get(), reports.callback()));
    // fic.bin is already present and matches its digest, so it is reported before the call returns
    // and never requested. The two requests are the model document and ap.bin.
    ASSERT_EQ(reports.finals().size(), 1); // the present part, at once
    EXPECT_EQ(reports.finals()[0].path, dir.path() + "/fic.bin");
    ASSERT_TRUE(reports.wait(2));
    EXPECT_EQ(reports.finals()[1].state, DownloadDone);
    EXPECT_EQ(dir.read("ap.bin"), "ap");
    EXPECT_EQ(server.requestCount(), 2);

    routeQueriesTo(server.url("/models/array.json"));
    Answer array;
    // A JSON array still counts as a delivered answer: the record has the Fic760x type but no
    // parts and an empty version.
    ASSERT_TRUE(service.getRemoteInfo(array.callback()));
    ASSERT_TRUE(array.wait());
    EXPECT_TRUE(array.ok);
    auto *parts = dynamic_cast<Fic760xDeviceRemoteInfo *>(array.info.get());
    ASSERT_NE(parts, nullptr);
    EXPECT_TRUE(parts->parts.isEmpty());
    EXPECT_EQ(parts->version, "");
}
