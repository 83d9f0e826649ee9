/*
 * Tests the X login, which differs from the redirect logins: after startLogin no redirect is
 * followed, and the code comes from the polled authuser route. The checks run in order through the
 * PKCE verifier and challenge, the token exchange through the portal and the user lookup. They
 * continue with the broadcast creation at /2/spaces and the push-URL request, then cover user-name
 * rules, stream failures, and a refresh with Basic authorization. PollLoginTest supplies the
 * server and browser the tests use.
 */
#include "LiveTestSupport.h"

#include "app/code/controller/live/TwitterOAuth.h"
#include "frameworks/qt/tool/WallClock.h"

#include "support/FakeBrowser.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace tavro::test;
using LivePlatform::OAuthState;
using LivePlatform::PollLoginBase;
using LivePlatform::TwitterOAuth;

namespace twitter_oauth_test {
namespace {

// Paths on the local server: the portal's token and stream endpoints and the X API's spaces, user
// and refresh endpoints.
const QString kToken = QStringLiteral("/authuser/api/twitter/token/");
const QString kStream = QStringLiteral("/authuser/api/twitter/stream/");
const QString kSpaces = QStringLiteral("/2/spaces");
const QString kUser = QStringLiteral("/2/users/me");
const QString kRefresh = QStringLiteral("/2/oauth2/token");

class TwitterLogin : public PollLoginTest
{
protected:
    // Base setup runs first. The routes serve the whole happy path: a poll answer with code-1,
    // tokens, a user whose name is empty, a created broadcast b-1 and a push URL.
    void SetUp() override
    {
        PollLoginTest::SetUp();
        server.on("/authuser/api/twitter/authorize/poll/", HttpResponse::json(R"({"code":"code-1"})"));
        server.on("POST", kToken,
                  HttpResponse::json(R"({"message":"success","data":{"access_token":"at-1","refresh_token":"rt-1"}})"));
        server.on(kUser, HttpResponse::json(R"({"data":{"id":"42","name":"","username":"abc"}})"));
        server.on("POST", kSpaces, HttpResponse::json(R"({"data":{"id":"b-1"}})"));
        server.on("POST", kStream,
                  HttpResponse::json(R"({"message":"success","data":{"rtmp_push_url":"rtmp://x.example/live/sk"}})"));
    }
};

TEST_F(TwitterLogin, PkceLoginUserAndBroadcast)
{
    TwitterOAuth login;
    LoginSpies spies(login);
    login.startLogin();
    const QUrlQuery query(browser.lastUrl());
    EXPECT_EQ(browser.lastUrl().path(), "/i/oauth2/authorize");
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), "tweet.read tweet.write users.read offline.access");
    // Reaching a ready stream without following any redirect shows the whole chain runs from the
    // polled code.
    ASSERT_TRUE(waitForSignal(spies.streamReady));

    // The verifier, taken from the exchange form, must be 64 unreserved characters. The challenge
    // must be 43 base64url characters, the unpadded length of a 32-byte SHA-256 digest, and must
    // decode to the hash of the verifier.
    const QString verifier = last(kToken).formValue("code_verifier");
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9._~-]{64}$").match(verifier).hasMatch()) << verifier.toStdString();
    const QString challenge = query.queryItemValue("code_challenge");
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(challenge).hasMatch()) << challenge.toStdString();
    EXPECT_EQ(QByteArray::fromBase64(challenge.toLatin1(), QByteArray::Base64UrlEncoding),
              QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
    EXPECT_EQ(last(kToken).formValue("code"), "code-1");

    EXPECT_EQ(login.state(), OAuthState::LoggedIn);
    EXPECT_EQ(login.token().userId, "42");
    // With an empty name the user name falls back to the username with an @ in front.
    EXPECT_EQ(login.token().userName, "@abc");
    EXPECT_EQ(last(kUser).queryValue("user.fields"), "id,name,username,profile_image_url");
    EXPECT_EQ(last(kUser).header("Authorization"), "Bearer at-1");
    // Broadcast creation sends a JSON body asking for video, not audio only.
    EXPECT_EQ(QJsonDocument::fromJson(last(kSpaces).body).object(), QJsonObject({{"is_audio_only", false}}));
    EXPECT_EQ(last(kStream).formValue("broadcast_id"), "b-1");
    EXPECT_EQ(last(kStream).formValue("user_id"), "42");
    EXPECT_EQ(login.streamInfo().broadcastId, "b-1");
    // The key is the last path segment of rtmp_push_url.
    EXPECT_EQ(login.streamInfo().streamKey, "sk");

    // A later failed creation still asks the portal, with the earlier id.
    server.on("POST", kSpaces, HttpResponse::json(R"({"errors":[{"message":"no"}]})"));
    login.requestStreamInfo();
    ASSERT_TRUE(waitForSignal(spies.streamReady, 2));
    EXPECT_EQ(last(kStream).formValue("broadcast_id"), "b-1");
}

// Each user reply runs a full login on a new object. A present name wins, a reply with only an id
// gives X User, and an errors array fails with its first message, or Unknown error when the array
// is empty.
TEST_F(TwitterLogin, UserNamesAndErrors)
{
    struct Case
    {
        QByteArray reply;
        const char *name;    // nullptr: the login fails
        const char *failure;
    };
    const Case cases[] = {
        {R"({"data":{"id":"1","name":"Ann","username":"ann"}})", "Ann", nullptr},
        {R"({"data":{"id":"1"}})", "X User", nullptr},
        {R"({"errors":[]})", nullptr, "Failed to fetch user info: Unknown error"},
        {R"({"errors":[{"message":"suspended"}]})", nullptr, "Failed to fetch user info: suspended"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        server.on(kUser, HttpResponse::json(c.reply));
        TwitterOAuth login;
        LoginSpies spies(login);
        login.startLogin();
        if (c.name) {
            ASSERT_TRUE(waitForSignal(spies.succeeded));
            EXPECT_EQ(login.token().userName, c.name);
        } else {
            ASSERT_TRUE(waitForSignal(spies.failed));
            EXPECT_EQ(spies.failed.value(0).value(0).toString(), c.failure);
        }
        login.logout();
    }
}

// With a stored login, a broadcast creation that fails with 500 still leads to the push-URL
// request, now without broadcast_id. Two bad push replies then fail with their own messages: one
// without success, one without rtmp_push_url.
TEST_F(TwitterLogin, StreamFailuresWithoutABroadcast)
{
    storeLogin("twitter", tokenOf("at-0", "rt-0", vx::wallclock::nowSecs() + 3600, "7", "Old"));
    server.on("POST", kSpaces, HttpResponse::withStatus(500));
    server.on("POST", kStream, HttpResponse::json(R"({"error":"x"})"));
    TwitterOAuth login;
    LoginSpies spies(login);
    login.requestStreamInfo();
    ASSERT_TRUE(waitForSignal(spies.streamFailed));
    EXPECT_EQ(spies.streamFailed.value(0).value(0).toString(),
              "Failed to get stream info. X Live streaming may require special permissions.");
    EXPECT_FALSE(QUrlQuery(QString::fromUtf8(last(kStream).body)).hasQueryItem("broadcast_id"));

    server.on("POST", kStream, HttpResponse::json(R"({"message":"success","data":{}})"));
    login.requestStreamInfo();
    ASSERT_TRUE(waitForSignal(spies.streamFailed, 2));
    EXPECT_EQ(spies.streamFailed.value(1).value(0).toString(),
              "No push URL returned from X. Live streaming may require special permissions.");
}

// A refresh reply without refresh_token takes at-2 and keeps rt-0. An error reply fails with its
// error_description and leaves the login TokenExpired.
TEST_F(TwitterLogin, RefreshWithBasicAuthorisation)
{
    storeLogin("twitter", tokenOf("at-0", "rt-0", vx::wallclock::nowSecs() + 3600, "7", "Old"));
    server.on("POST", kRefresh, HttpResponse::json(R"({"access_token":"at-2","expires_in":100})"));
    TwitterOAuth login;
    LoginSpies spies(login);
    login.refreshToken();
    ASSERT_TRUE(waitForSignal(spies.refreshed));
    EXPECT_EQ(last(kRefresh).header("Authorization"), "Basic Og==");
    EXPECT_EQ(last(kRefresh).formValue("refresh_token"), "rt-0");
    EXPECT_EQ(login.token().accessToken, "at-2");
    EXPECT_EQ(login.token().refreshToken, "rt-0");

    server.on("POST", kRefresh, HttpResponse::json(R"({"error":"invalid_request","error_description":"bad"})"));
    login.refreshToken();
    ASSERT_TRUE(waitForSignal(spies.refreshFailed));
    EXPECT_EQ(spies.refreshFailed.value(0).value(0).toString(), "Token refresh failed: bad");
    EXPECT_EQ(login.state(), OAuthState::TokenExpired);
}

} // namespace
} // namespace twitter_oauth_test
