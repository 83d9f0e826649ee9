/*
 * Shared fixtures for the live-login tests. PlatformStub exposes the protected operations of
 * OAuthBase so a test can call them directly. The free functions read, write and seed the auth
 * file at OAuthBase::authFilePath(). usePlatformServer sends every platform host setting to one
 * LocalHttpServer, so a login's requests reach the test server. LoginSpies records each OAuthBase
 * signal, and waitForSignal runs the event loop until a spy reaches a count. PollLoginTest
 * combines these for each test: SetUp deletes the auth file, redirects the hosts and shortens poll
 * timing, and TearDown undoes the overrides and resets every cloud setting.
 */
#pragma once

#include "app/code/controller/live/OAuthBase.h"
#include "app/code/controller/live/PollLoginBase.h"
#include "app/code/model/CloudSettings.h"

#include "support/CallbackPorts.h"
#include "support/FakeBrowser.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tavro::test {

// A login with no flow of its own: the base's operations within reach.
class PlatformStub : public LivePlatform::OAuthBase
{
public:
    // With load false the object starts from an empty token instead of the file's contents, so
    // storeLogin can write a token without first taking in what was stored.
    explicit PlatformStub(QString name, bool load = true)
        : m_name(std::move(name))
    {
        if (load)
            loadToken();
    }

    QString platformName() const override { return m_name; }
    // Entering Authorizing is what starts the base's auth timeout timer, as the state test checks;
    // no request is sent.
    void startLogin() override { setState(LivePlatform::OAuthState::Authorizing); }
    // Deliberately empty: stream requests are only exercised through concrete platforms.
    void requestStreamInfo() override {}

    using OAuthBase::clearToken;
    using OAuthBase::lastError;
    using OAuthBase::loadToken;
    using OAuthBase::sendGet;
    using OAuthBase::sendPostForm;
    using OAuthBase::sendPostJson;
    using OAuthBase::setState;
    using OAuthBase::setStreamInfo;
    using OAuthBase::setToken;
    using OAuthBase::splitPushUrl;

private:
    QString m_name;
};

// Every platform host of the logins pointed at the local server, every
// callback listener on a free port.
inline void usePlatformServer(const LocalHttpServer &server)
{
    // The server's URL for an empty path serves as the origin that each host setting is given.
    const QString origin = server.url(QString());
    // A host missing from this list would keep whatever value CloudSettings already holds while a
    // test runs.
    for (CloudSetting host : {CloudSetting::GoogleAccountsHost, CloudSetting::GoogleTokenHost,
                              CloudSetting::GoogleApiHost, CloudSetting::TwitchIdHost, CloudSetting::TwitchApiHost,
                              CloudSetting::TwitchIngestHost, CloudSetting::TrovoWebHost, CloudSetting::TrovoApiHost,
                              CloudSetting::AuthPortalHost, CloudSetting::DouyinOpenHost,
                              CloudSetting::TikTokWebHost, CloudSetting::TikTokApiHost,
                              CloudSetting::TwitterWebHost, CloudSetting::TwitterApiHost,
                              CloudSetting::FacebookDialogHost, CloudSetting::FacebookGraphHost,
                              CloudSetting::KuaishouOpenHost, CloudSetting::AuthTestPortalHost})
        CloudSettings::setValue(host, origin);
    // Callback listeners are moved to free ports so that they do not collide with ports already in
    // use.
    tavro::test::useFreeCallbackPorts();
}

inline QJsonObject authFile()
{
    // A missing or unopenable file gives an empty object, and so does content that is not a JSON
    // object, because fromJson then yields a null document whose object() is empty.
    QFile file(LivePlatform::OAuthBase::authFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QByteArray authFileBytes()
{
    QFile file(LivePlatform::OAuthBase::authFilePath());
    // Gives empty bytes when the file cannot be opened, so a missing file and an empty file look
    // alike here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAuthFile(const QByteArray &content)
{
    QFile file(LivePlatform::OAuthBase::authFilePath());
    // ASSERT_TRUE only works in a void function; on failure it returns early, so nothing is
    // written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Stores a login as an earlier run would have left it.
inline void storeLogin(const QString &platform, const LivePlatform::PlatformToken &token)
{
    // A temporary stub with load false writes the token through setToken and is destroyed at the
    // end of the statement.
    PlatformStub(platform, false).setToken(token);
}

inline LivePlatform::PlatformToken tokenOf(const QString &access, const QString &refresh, qint64 expiresAt,
                                           const QString &userId = QString(), const QString &userName = QString())
{
    LivePlatform::PlatformToken token;
    token.accessToken = access;
    token.refreshToken = refresh;
    token.expiresAt = expiresAt;
    token.userId = userId;
    token.userName = userName;
    return token;
}

// The last request the server got for path; empty when none.
inline HttpRequest lastRequestTo(const LocalHttpServer &server, const QString &path)
{
    // The loop keeps overwriting, so the last matching request wins; a default HttpRequest comes
    // back when nothing matched.
    HttpRequest found;
    for (const HttpRequest &request : server.requests()) {
        if (request.path == path)
            found = request;
    }
    return found;
}

inline bool waitForSignal(const QSignalSpy &spy, int count = 1, int timeoutMs = 10000)
{
    // qWaitFor keeps processing events while it waits and returns false on timeout; the >= test
    // also counts emissions that arrived before the call.
    return QTest::qWaitFor([&] { return spy.count() >= count; }, timeoutMs);
}

// No log line holds any of the secrets.
inline void expectNoSecretInLog(const LogCapture &log, const QStringList &secrets)
{
    // EXPECT rather than ASSERT, so every leaking line is reported, each printed with its text.
    for (const LogCapture::Entry &entry : log.entries()) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(entry.text.contains(secret)) << entry.text.toStdString();
    }
}

// The signals of a login.
struct LoginSpies
{
    // The spies attach at construction, so signals emitted before a LoginSpies exists are not
    // recorded.
    explicit LoginSpies(LivePlatform::OAuthBase &login)
        : state(&login, &LivePlatform::OAuthBase::stateChanged)
        , succeeded(&login, &LivePlatform::OAuthBase::loginSucceeded)
        , failed(&login, &LivePlatform::OAuthBase::loginFailed)
        , streamReady(&login, &LivePlatform::OAuthBase::streamInfoReady)
        , streamFailed(&login, &LivePlatform::OAuthBase::streamInfoFailed)
        , refreshed(&login, &LivePlatform::OAuthBase::tokenRefreshed)
        , refreshFailed(&login, &LivePlatform::OAuthBase::tokenRefreshFailed)
    {
    }
    QSignalSpy state;
    QSignalSpy succeeded;
    QSignalSpy failed;
    QSignalSpy streamReady;
    QSignalSpy streamFailed;
    QSignalSpy refreshed;
    QSignalSpy refreshFailed;
};

// A browser-and-poll login against the local server: no token file, the
// platform hosts on the server, polls every 10 ms; everything restored after.
class PollLoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts with no stored login for any platform.
        QFile::remove(LivePlatform::OAuthBase::authFilePath());
        usePlatformServer(server);
        LivePlatform::PollLoginBase::setPollTimingForTesting(10, 60000);
    }

    void TearDown() override
    {
        // Also resets the auth timeout, which some tests shorten; without this reset a later test
        // would inherit it.
        LivePlatform::OAuthBase::setAuthTimeoutForTesting(std::nullopt);
        LivePlatform::PollLoginBase::setPollTimingForTesting(std::nullopt, std::nullopt);
        // Undoes the host values set by usePlatformServer.
        CloudSettings::resetAll();
    }

    HttpRequest last(const QString &path) const { return lastRequestTo(server, path); }

    LocalHttpServer server;
    FakeBrowser browser;
};

} // namespace tavro::test
