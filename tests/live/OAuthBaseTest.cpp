/*
 * Tests OAuthBase through PlatformStub, covering: the token and stream records and their JSON
 * form; how loadToken chooses a state from the auth file; the Authorizing timeout; how saves merge
 * into the shared file and logout removes from it; the file's protection and its refusal to
 * replace a path it cannot read; splitPushUrl; and the request helpers' headers, bodies,
 * plain-HTTP refusal and same-origin redirect rule. Time-dependent tests create a FakeClock before
 * reading nowSecs, so expiry comparisons are exact. All platforms share one auth file keyed by the
 * lowercase platform name, so tests that depend on its contents first remove or rewrite it.
 */
#include "LiveTestSupport.h"

#include "app/code/controller/live/OAuthBase.h"
#include "frameworks/qt/tool/WallClock.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMetaType>
#include <QNetworkReply>
#include <QTimer>

#include <sys/stat.h>

#include <functional>

using namespace tavro::test;
using LivePlatform::OAuthState;
using LivePlatform::PlatformToken;
using LivePlatform::StreamInfo;

namespace {

// broadcastId is optional and stays empty unless given.
StreamInfo streamOf(const QString &rtmpUrl, const QString &key, const QString &broadcastId = QString())
{
    StreamInfo info;
    info.rtmpUrl = rtmpUrl;
    info.streamKey = key;
    info.broadcastId = broadcastId;
    return info;
}

QTimer *authTimerOf(const LivePlatform::OAuthBase &login)
{
    // The timer is found as a child with the object name authTimer; a null result means no such
    // child exists, which the test asserts against.
    return login.findChild<QTimer *>(QStringLiteral("authTimer"));
}

} // namespace

TEST(LiveOAuthBase, RecordsAndTypes)
{
    // The clock is fixed before now is read, so the token checks compare against the same instant.
    FakeClock clock;
    const qint64 now = vx::wallclock::nowSecs();
    // Reading the rows: a token expiring exactly now is invalid; one second ahead is valid but due
    // for refresh; 300 s ahead no longer needs a refresh while 299 s still does, which places the
    // refresh margin between them; an empty access token is invalid regardless of expiry.
    const struct
    {
        qint64 expiresAt;
        const char *access;
        bool valid;
        bool needsRefresh;
    } cases[] = {
        {now, "a", false, true},
        {now + 1, "a", true, true},
        {now + 1000, "", false, false},
        {now + 300, "a", true, false},
        {now + 299, "a", true, true},
    };
    for (const auto &c : cases) {
        // The trace shows the row's offset from now, in seconds.
        SCOPED_TRACE(c.expiresAt - now);
        const PlatformToken token = tokenOf(c.access, "r", c.expiresAt);
        EXPECT_EQ(token.isValid(), c.valid);
        EXPECT_EQ(token.needsRefresh(), c.needsRefresh);
    }

    const PlatformToken token = tokenOf("a", "r", 1234567890123, "id", "name");
    const QJsonObject json = token.toJson();
    // QJsonObject returns its keys sorted, so this list is in alphabetical order rather than field
    // order.
    EXPECT_EQ(json.keys(), QStringList({"accessToken", "expiresAt", "refreshToken", "userId", "userName"}));
    // expiresAt is stored as a JSON number; this value exceeds 32 bits yet round-trips exactly,
    // because a double holds integers of this size without loss.
    EXPECT_TRUE(json.value("expiresAt").isDouble());
    EXPECT_EQ(PlatformToken::fromJson(json).expiresAt, 1234567890123);
    // A numeric string is also accepted, and a missing member gives 0.
    EXPECT_EQ(PlatformToken::fromJson(QJsonObject{{"expiresAt", "77"}}).expiresAt, 77);
    EXPECT_EQ(PlatformToken::fromJson(QJsonObject{}).expiresAt, 0);
    // A stream target is valid only with a non-empty key.
    EXPECT_TRUE(streamOf("rtmp://h/app", "k").isValid());
    EXPECT_FALSE(streamOf("rtmp://h/app", "").isValid());
    EXPECT_EQ(StreamInfo::fromJson(streamOf("u", "k", "b").toJson()).broadcastId, "b");

    PlatformStub login("YouTube");
    EXPECT_EQ(login.state(), OAuthState::NotLoggedIn);
    // These types are registered by name, which lets QVariant and QSignalSpy carry them, as the
    // state test's value<OAuthState>() needs.
    EXPECT_TRUE(QMetaType::fromName("LivePlatform::OAuthState").isValid());
    EXPECT_TRUE(QMetaType::fromName("LivePlatform::StreamInfo").isValid());
    QSignalSpy refreshFailed(&login, &LivePlatform::OAuthBase::tokenRefreshFailed);
    // The base implementation does no refresh and only reports failure through the signal.
    login.refreshToken();
    // value(0).value(0) is the first argument of the first emission.
    EXPECT_EQ(refreshFailed.value(0).value(0).toString(), "Token refresh not implemented for this platform");
}

TEST(LiveOAuthBase, LoadTokenRestoresWhatTheFileHolds)
{
    FakeClock clock;
    const qint64 now = vx::wallclock::nowSecs();
    // Each row arranges the file, then a freshly constructed stub, which loads in its constructor,
    // must show the given state and fields.
    const struct
    {
        const char *name;
        std::function<void()> arrange;
        OAuthState state;
        const char *access;
        const char *userName;
        const char *streamKey;
    } cases[] = {
        {"expiry is now", [&] { storeLogin("YouTube", tokenOf("at", "rt", now, "u", "Ann")); },
         OAuthState::TokenExpired, "at", "Ann", ""},
        {"expiry ahead", [&] { storeLogin("YouTube", tokenOf("at", "rt", now + 1, "u", "Ann")); },
         OAuthState::LoggedIn, "at", "Ann", ""},
        {"empty access token", [&] { storeLogin("YouTube", tokenOf("", "rt", now + 100, "u", "Ann")); },
         OAuthState::NotLoggedIn, "", "Ann", ""},
        {"stream target alone",
         [&] { PlatformStub("YouTube", false).setStreamInfo(streamOf("rtmp://h/app", "sk")); },
         OAuthState::NotLoggedIn, "", "", "sk"},
        {"another platform only", [&] { storeLogin("Twitch", tokenOf("at", "rt", now + 100, "u", "Ann")); },
         OAuthState::NotLoggedIn, "", "", ""},
        {"a token stored in the clear",
         [&] {
             // Written without the form setToken uses, the access token is not taken as-is: the
             // state stays NotLoggedIn and the access token empty, while the plain userName still
             // loads.
             writeAuthFile(QJsonDocument(QJsonObject{{"youtube", QJsonObject{{"accessToken", "at"},
                                                                             {"expiresAt", now + 100},
                                                                             {"userName", "Ann"}}}})
                               .toJson());
         },
         OAuthState::NotLoggedIn, "", "Ann", ""},
        {"not JSON", [&] { writeAuthFile("{\"youtube\": "); }, OAuthState::NotLoggedIn, "", "", ""},
        {"no file", [] {}, OAuthState::NotLoggedIn, "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from no file, so an earlier row's data cannot leak in.
        QFile::remove(LivePlatform::OAuthBase::authFilePath());
        c.arrange();
        PlatformStub login("YouTube");
        EXPECT_EQ(login.state(), c.state);
        EXPECT_EQ(login.token().accessToken, c.access);
        EXPECT_EQ(login.token().userName, c.userName);
        EXPECT_EQ(login.streamInfo().streamKey, c.streamKey);
    }

    // A member without a stream target leaves the one in memory alone.
    QFile::remove(LivePlatform::OAuthBase::authFilePath());
    PlatformStub login("YouTube");
    login.setStreamInfo(streamOf("rtmp://h/app", "sk"));
    // Saving another platform leaves this platform's member untouched.
    storeLogin("Twitch", tokenOf("at", "rt", now + 100));
    // Rewrites the whole file so that this platform's member has no streamInfo.
    writeAuthFile(QJsonDocument(QJsonObject{{"youtube", QJsonObject{{"userName", "Bob"}}}}).toJson());
    // The reload replaces the token fields but keeps the stream target already in memory.
    login.loadToken();
    EXPECT_EQ(login.token().userName, "Bob");
    EXPECT_EQ(login.streamInfo().streamKey, "sk");
}

TEST(LiveOAuthBase, StateChangesAndTheAuthorisationTimeOut)
{
    PlatformStub login("Twitch");
    LoginSpies spies(login);
    LogCapture log;

    // startLogin has already entered Authorizing, so the repeated setState emits no second
    // stateChanged and starts no second timer.
    login.startLogin();
    login.setState(OAuthState::Authorizing);
    EXPECT_EQ(spies.state.count(), 1);
    // The default auth timeout is 60 s.
    EXPECT_EQ(log.count(QtInfoMsg, "[OAuthBase] Started auth timeout timer ( 60 s) for Twitch"), 1);
    QTimer *timer = authTimerOf(login);
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 60000);

    // Leaving early stops it; a time-out in another state does nothing.
    login.setState(OAuthState::LoggedIn);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(log.count(QtInfoMsg, "[OAuthBase] Stopped auth timeout timer for Twitch"), 1);
    // invokeMethod by name calls the slot as if the timer had fired after the state had already
    // left Authorizing.
    QMetaObject::invokeMethod(&login, "onAuthTimeout");
    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    EXPECT_EQ(spies.failed.count(), 0);
    // The two changes are Authorizing and then LoggedIn.
    EXPECT_EQ(spies.state.count(), 2);
    EXPECT_EQ(spies.state.value(1).value(0).value<OAuthState>(), OAuthState::LoggedIn);

    // Fires in Authorizing: Failed, with the text for the user.
    LivePlatform::OAuthBase::setAuthTimeoutForTesting(20);
    login.startLogin();
    ASSERT_TRUE(waitForSignal(spies.failed));
    LivePlatform::OAuthBase::setAuthTimeoutForTesting(std::nullopt);
    EXPECT_EQ(login.state(), OAuthState::Failed);
    EXPECT_EQ(spies.failed.value(0).value(0).toString(), "Authorization timed out. Please try again.");
    EXPECT_EQ(login.lastError(), "Authorization timed out. Please try again.");
    EXPECT_EQ(log.count(QtWarningMsg, "[OAuthBase] Auth timeout for Twitch"), 1);

    // Logout keeps the last error.
    login.logout();
    EXPECT_EQ(login.state(), OAuthState::NotLoggedIn);
    EXPECT_EQ(login.lastError(), "Authorization timed out. Please try again.");
}

TEST(LiveOAuthBase, SavesMergeWithWhatTheFileHolds)
{
    // An expiry far in the future, so the token counts as valid when reloaded.
    const PlatformToken token = tokenOf("at", "rt", 4102444800, "u-1", "Ann");
    const StreamInfo stream = streamOf("rtmp://h/app", "sk", "b-1");
    // Members belonging to no known platform, and other platforms' members, must survive a save
    // unchanged.
    const QJsonObject unknown{{"future", QJsonObject{{"keep", true}}}, {"twitch", QJsonObject{{"userName", "Tim"}}}};
    // Both save orders are tried, so neither write may drop what the other one stored.
    for (const bool tokenFirst : {true, false}) {
        SCOPED_TRACE(tokenFirst);
        QJsonObject start = unknown;
        // The existing member has an unknown field that must be kept and a userName that the save
        // overwrites.
        start.insert("youtube", QJsonObject{{"extra", 7}, {"userName", "old"}});
        writeAuthFile(QJsonDocument(start).toJson());

        PlatformStub login("YouTube");
        if (tokenFirst) {
            login.setToken(token);
            login.setStreamInfo(stream);
        } else {
            login.setStreamInfo(stream);
            login.setToken(token);
        }

        const QJsonObject root = authFile();
        EXPECT_EQ(root.value("future"), unknown.value("future"));
        EXPECT_EQ(root.value("twitch"), unknown.value("twitch"));
        const QJsonObject member = root.value("youtube").toObject();
        EXPECT_EQ(member.value("extra").toInt(), 7);
        EXPECT_EQ(member.value("userName").toString(), "Ann");
        EXPECT_EQ(member.value("expiresAt").toInteger(), 4102444800);
        EXPECT_EQ(member.value("streamInfo").toObject().value("broadcastId").toString(), "b-1");

        // A fresh load reads the secrets back in clear form, whatever form they take on disk.
        PlatformStub reloaded("YouTube");
        EXPECT_EQ(reloaded.token().accessToken, "at");
        EXPECT_EQ(reloaded.token().refreshToken, "rt");
        EXPECT_EQ(reloaded.streamInfo().streamKey, "sk");
        EXPECT_EQ(reloaded.streamInfo().rtmpUrl, "rtmp://h/app");
    }

    // A file that is not JSON is replaced by this platform's member.
    writeAuthFile("not json");
    PlatformStub("Twitch").setToken(token);
    // Only the saving platform's member remains after the unparsable content is replaced.
    EXPECT_EQ(authFile().keys(), QStringList({"twitch"}));
}

TEST(LiveOAuthBase, TheFileKeepsSecretsFromOtherEyes)
{
    PlatformStub login("Trovo");
    login.setToken(tokenOf("access-secret", "refresh-secret", 4102444800, "u", "Ann"));
    login.setStreamInfo(streamOf("rtmp://h/live", "stream-secret"));

    // The raw bytes are checked, not the parsed JSON, so any form a secret takes in the file is
    // caught.
    const QByteArray bytes = authFileBytes();
    ASSERT_FALSE(bytes.isEmpty());
    // Each secret is absent both in plain text and in base64.
    for (const char *secret : {"access-secret", "refresh-secret", "stream-secret"}) {
        EXPECT_FALSE(bytes.contains(secret)) << secret;
        EXPECT_FALSE(bytes.contains(QByteArray(secret).toBase64())) << secret;
    }
    // The push address is not a secret and is stored readably.
    EXPECT_TRUE(bytes.contains("rtmp://h/live"));
    EXPECT_TRUE(bytes.contains("\n    ")); // indented
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(LivePlatform::OAuthBase::authFilePath()).constData(), &info), 0);
    // The permission bits must be owner read and write only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(LiveOAuthBase, AFileThatCannotBeReadIsNeverReplaced)
{
    // A folder where the file belongs: there, and unreadable as a file, also
    // for root. It is neither replaced nor set aside.
    const QString path = LivePlatform::OAuthBase::authFilePath();
    QFile::remove(path);
    // A child directory keeps the path a non-empty folder that cannot be removed as if it were a
    // file.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/kept")));
    PlatformStub login("Trovo");
    login.setToken(tokenOf("access-secret", "refresh-secret", 4102444800, "u", "Ann"));
    // Each of these calls tries to write the file; none of them may disturb the folder.
    login.setToken(tokenOf("other", "other", 1));
    login.setStreamInfo(streamOf("rtmp://x/y", "z"));
    login.logout();
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/kept")).isDir());
    // No sibling with a .bad suffix is created to hold the unreadable content.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".bad")));
    // The tests after this one find no folder where the file belongs.
    QDir(path).removeRecursively();
}

TEST(LiveOAuthBase, LogoutForgetsOnlyThisPlatform)
{
    // No file: nothing is written, and the state still ends NotLoggedIn.
    {
        PlatformStub login("YouTube");
        // The state is set by hand, without any token behind it.
        login.setState(OAuthState::LoggedIn);
        // The file is removed after construction, so logout finds nothing to edit.
        QFile::remove(LivePlatform::OAuthBase::authFilePath());
        login.logout();
        EXPECT_EQ(login.state(), OAuthState::NotLoggedIn);
        EXPECT_FALSE(QFile::exists(LivePlatform::OAuthBase::authFilePath()));
    }

    // Another platform's login, which this platform's logout must leave alone.
    storeLogin("Twitch", tokenOf("t-at", "t-rt", 4102444800, "t", "Tim"));
    PlatformStub login("YouTube");
    login.setToken(tokenOf("at", "rt", 4102444800, "u", "Ann"));
    login.setStreamInfo(streamOf("rtmp://h/app", "sk"));
    QJsonObject withUnknown = authFile();
    // Adds an unknown top-level member that logout must keep.
    withUnknown.insert("future", 1);
    writeAuthFile(QJsonDocument(withUnknown).toJson());
    // Reloading confirms the saved token is read back as LoggedIn before logout is tested.
    login.loadToken();
    ASSERT_EQ(login.state(), OAuthState::LoggedIn);

    login.logout();
    EXPECT_EQ(login.state(), OAuthState::NotLoggedIn);
    EXPECT_TRUE(login.token().accessToken.isEmpty());
    EXPECT_EQ(login.token().expiresAt, 0);
    EXPECT_TRUE(login.streamInfo().streamKey.isEmpty());
    const QJsonObject root = authFile();
    // Only this platform's member is gone; the keys come back sorted.
    EXPECT_EQ(root.keys(), QStringList({"future", "twitch"}));
    EXPECT_EQ(PlatformStub("Twitch").token().accessToken, "t-at");
}

TEST(LiveOAuthBase, SplitPushUrl)
{
    // Per the rows: the last path segment plus the query forms the key and the rest is the
    // address. Credentials and the fragment are dropped. The key's path part is percent-decoded
    // (key%20one becomes key one) while the query stays encoded (%2F is kept). A trailing slash
    // with no query leaves the address as it is and the key empty.
    const struct
    {
        const char *push;
        const char *address;
        const char *key;
    } cases[] = {
        {"rtmp://push.example:1935/stage/abc?k=v", "rtmp://push.example:1935/stage", "abc?k=v"},
        {"rtmp://push.example/stage/abc?k=v", "rtmp://push.example/stage", "abc?k=v"},
        {"rtmp://push.example/abc", "rtmp://push.example", "abc"},
        // Without a stream in the path the query is the key: the address
        // keeps none of it, and joined with '/' the two give the push URL.
        {"rtmp://push.example/stage/?k=v", "rtmp://push.example/stage", "?k=v"},
        {"rtmp://push.example:1935/?k=v", "rtmp://push.example:1935", "?k=v"},
        {"rtmp://push.example?k=v", "rtmp://push.example", "?k=v"},
        {"rtmp://push.example/stage/", "rtmp://push.example/stage/", ""},
        {"rtmp://user:pw@push.example/live/key%20one#frag", "rtmp://push.example/live", "key one"},
        {"rtmps://push.example:443/live/a/b?x=1&y=%2F", "rtmps://push.example:443/live/a", "b?x=1&y=%2F"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.push);
        // splitPushUrl is called statically, with no login state involved.
        const StreamInfo info = PlatformStub::splitPushUrl(c.push);
        EXPECT_EQ(info.rtmpUrl, c.address);
        EXPECT_EQ(info.streamKey, c.key);
        EXPECT_TRUE(info.broadcastId.isEmpty());
    }
}

TEST(LiveOAuthBase, RequestsCarryTheirHeadersAndBodies)
{
    LocalHttpServer server;
    // Every path gets an empty JSON object, so only the outgoing request is under test.
    server.setHandler([](const HttpRequest &) { return HttpResponse::json("{}"); });
    PlatformStub login("YouTube");
    const QMap<QString, QString> headers{{"X-Second", "2"}, {"Authorization", "Bearer t"}};

    const struct
    {
        const char *name;
        std::function<QNetworkReply *()> send;
        const char *method;
        const char *contentType;
        QByteArray body;
    } cases[] = {
        {"get", [&] { return login.sendGet(server.url("/g?q=1"), headers); }, "GET", "", ""},
        {"json", [&] { return login.sendPostJson(server.url("/j"), "{\"a\":1}", headers); }, "POST",
         "application/json", "{\"a\":1}"},
        {"form",
         [&] {
             // Values are percent-encoded (+ becomes %2B, a space %20, & %26, = %3D, % %25, while
             // / is left as is), and the fields come out in key order.
             return login.sendPostForm(server.url("/f"),
                                       {{"refresh_token", "a+b c&d=%/"}, {"client_id", "id"}}, headers);
         },
         "POST", "application/x-www-form-urlencoded", "client_id=id&refresh_token=a%2Bb%20c%26d%3D%25/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Counting before each send makes sure each helper sends exactly one request.
        const int before = server.requestCount();
        QNetworkReply *reply = c.send();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        // deleteLater, so the reply stays readable for the rest of this iteration.
        reply->deleteLater();
        ASSERT_EQ(server.requestCount(), before + 1);
        const HttpRequest request = server.lastRequest();
        EXPECT_EQ(request.method, c.method);
        // Every helper adds the same User-Agent alongside the caller's headers.
        EXPECT_EQ(request.header("User-Agent"), "TAVRO Studio/1.0");
        EXPECT_EQ(request.header("Authorization"), "Bearer t");
        EXPECT_EQ(request.header("X-Second"), "2");
        // A GET carries no Content-Type at all.
        EXPECT_EQ(request.header("Content-Type"), c.contentType);
        EXPECT_EQ(request.body, c.body);
    }
    // The server decodes the form back to the original value, so the encoding loses nothing.
    EXPECT_EQ(server.lastRequest().formValue("refresh_token"), "a+b c&d=%/");

    // Plain HTTP leaves this machine never: the reply fails on its own.
    QNetworkReply *refused = login.sendGet("http://192.0.2.7/x");
    // finished has not been emitted when the call returns, so a spy attached right afterwards
    // still catches it once the event loop runs.
    QSignalSpy finished(refused, &QNetworkReply::finished);
    EXPECT_EQ(finished.count(), 0);
    ASSERT_TRUE(waitForSignal(finished));
    EXPECT_NE(refused->error(), QNetworkReply::NoError);
    EXPECT_TRUE(refused->errorString().startsWith("Plain HTTP is refused")) << refused->errorString().toStdString();
    EXPECT_TRUE(refused->readAll().isEmpty());
    // Deleted directly, since nothing else holds the reply.
    delete refused;
}

// Every request of a login stays with the origin it was sent to, whatever
// it carries: a token exchange, a bearer GET, and a poll whose state is what
// the portal hands the authorisation code out for. A redirect elsewhere is
// refused and the other server hears nothing; one within the origin is
// followed.
TEST(LiveOAuthBase, EveryRequestKeepsToItsOrigin)
{
    LocalHttpServer server;
    LocalHttpServer elsewhere;
    // The other server would hand out a code, so a redirect that was followed would leak data to
    // it.
    elsewhere.setHandler([](const HttpRequest &) { return HttpResponse::json(R"({"code":"c-elsewhere"})"); });
    PlatformStub login("YouTube");
    LogCapture log;
    // The expected warning names both origins, each derived the same way the check derives them.
    const QString refusal = QStringLiteral("Redirect to another origin refused for a request carrying a body or "
                                           "credentials: %1 -> %2")
                                .arg(vx::http::originOf(QUrl(server.url())), vx::http::originOf(QUrl(elsewhere.url())));
    // Waits for each reply and schedules its deletion; the caller can still read the reply until
    // events are next processed.
    const auto finish = [](QNetworkReply *reply) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        reply->deleteLater();
        return reply;
    };
    const struct
    {
        const char *name;
        std::function<QNetworkReply *(const QString &url)> send;
    } requests[] = {
        {"token exchange",
         [&](const QString &url) {
             return login.sendPostForm(url, {{"code", "c-1"}, {"grant_type", "authorization_code"}});
         }},
        {"bearer GET", [&](const QString &url) { return login.sendGet(url, {{"Authorization", "Bearer at-1"}}); }},
        {"poll with its state", [&](const QString &url) { return login.sendGet(url + "?state=s-1"); }},
    };
    for (const auto &request : requests) {
        // Both a 302 and a 307 are tried: the first may turn a POST into a GET, the second keeps
        // the method and body.
        for (int status : {302, 307}) {
            SCOPED_TRACE(std::string(request.name) + " " + std::to_string(status));
            server.on("/moved", HttpResponse::withStatus(status).header("Location", elsewhere.url("/poll").toUtf8()));
            // The log is cleared so each iteration counts only its own warning.
            log.clear();
            QNetworkReply *reply = finish(request.send(server.url("/moved")));
            EXPECT_NE(reply->error(), QNetworkReply::NoError);
            EXPECT_EQ(log.count(QtWarningMsg, refusal), 1);
            EXPECT_EQ(elsewhere.requestCount(), 0);
        }
    }

    // A redirect within the same origin is followed and its reply comes back as the result.
    server.on("/moved", HttpResponse::withStatus(302).header("Location", server.url("/polled").toUtf8()));
    server.on("/polled", HttpResponse::json(R"({"status":"pending"})"));
    QNetworkReply *reply = finish(login.sendGet(server.url("/moved?state=s-1")));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), R"({"status":"pending"})");
    EXPECT_EQ(server.lastRequest().path, "/polled");
}
