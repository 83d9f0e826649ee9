/*
 * Tests the loopback OAuth handlers for both providers. startAuthorization opens a provider URL in
 * FakeBrowser and starts a local listener on callbackPort, and each attempt ends with exactly one
 * of the succeeded, failed or cancelled signals. Spies counts those three signals. FakeBrowser
 * reads the port, state and nonce out of the opened URL and sends callbacks, returning the
 * listener's raw HTTP answer, or an empty optional once the port no longer answers. The static
 * test hooks for listen address and timeout outlive any handler, so each test sets them back to
 * std::nullopt after use.
 */
#include "app/code/model/account/auth/oauth/AppleOAuthHandler.h"
#include "app/code/model/account/auth/oauth/GoogleOAuthHandler.h"
#include "app/code/model/account/region/RegionManager.h"

#include "support/FakeBrowser.h"
#include "support/LogCapture.h"

#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

using namespace tavro::test;

namespace {

// This exact response is expected whenever a callback ends in success.
const QByteArray kBrowserAnswer = "HTTP/1.1 200 OK\r\n"
                                  "Content-Type: text/html; charset=utf-8\r\n"
                                  "Connection: close\r\n"
                                  "\r\n"
                                  "<html><body><h2>Authorization successful. You can close this window.</h2></body></html>";
// This is sent for a failed callback and for any request that does not belong to the attempt.
const QByteArray kBrowserRefusal = "HTTP/1.1 400 Bad Request\r\n"
                                   "Content-Type: text/html; charset=utf-8\r\n"
                                   "Connection: close\r\n"
                                   "\r\n"
                                   "<html><body><h2>Authorization failed. Please return to the application and "
                                   "try again.</h2></body></html>";

// Any method other than Google gives the Apple handler.
std::unique_ptr<LoopbackOAuthHandler> makeHandler(AuthMethod method)
{
    if (method == AuthMethod::Google)
        return std::make_unique<GoogleOAuthHandler>();
    return std::make_unique<AppleOAuthHandler>();
}

struct Spies
{
    explicit Spies(LoopbackOAuthHandler &handler)
        : succeeded(&handler, &IOAuthHandler::authorizationSucceeded)
        , failed(&handler, &IOAuthHandler::authorizationFailed)
        , cancelled(&handler, &IOAuthHandler::authorizationCancelled)
    {
    }
    int total() const { return int(succeeded.count() + failed.count() + cancelled.count()); }
    QSignalSpy succeeded;
    QSignalSpy failed;
    QSignalSpy cancelled;
};

} // namespace

TEST(OAuthHandler, StartOpensTheProvidersPageOnce)
{
    FakeBrowser browser;
    const struct
    {
        AuthMethod method;
        const char *path;
        const char *responseType;
        const char *scope;
    } cases[] = {
        {AuthMethod::Google, "/api/v1/login/callback/google", "id_token", "openid email profile"},
        {AuthMethod::Apple, "/api/v1/login/callback/apple", "code id_token", "name email"},
    };
    // The two providers differ in callback path, response_type and scope, and both ask for
    // form_post.
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.method));
        auto handler = makeHandler(c.method);
        EXPECT_EQ(handler->authMethod(), c.method);
        const qsizetype before = browser.urls().size();
        handler->startAuthorization();
        ASSERT_TRUE(handler->isInProgress());
        ASSERT_EQ(browser.urls().size(), before + 1);
        const QUrl url = browser.lastUrl();
        const QUrlQuery query(url);
        QStringList keys;
        for (const auto &item : query.queryItems())
            keys << item.first;
        // The key order is compared, not only the set of keys.
        EXPECT_EQ(keys, QStringList({"client_id", "redirect_uri", "response_type", "response_mode", "scope", "state",
                                     "nonce"}));
        // The redirect goes to the current region's API URL plus the provider's callback path.
        EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded),
                  RegionManager::getInstance()->apiUrl() + c.path);
        EXPECT_EQ(query.queryItemValue("response_type", QUrl::FullyDecoded), c.responseType);
        EXPECT_EQ(query.queryItemValue("response_mode"), "form_post");
        EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), c.scope);
        EXPECT_EQ(FakeBrowser::portOf(url), handler->callbackPort());
        // The port, then 128 random bits.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1-[0-9a-f]{32}$").arg(handler->callbackPort()))
                        .match(FakeBrowser::stateOf(url))
                        .hasMatch())
            << FakeBrowser::stateOf(url).toStdString();
        EXPECT_EQ(FakeBrowser::stateOf(url), handler->state());
        // The nonce has the 8-4-4-4-12 hex layout of a UUID.
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                        .match(FakeBrowser::nonceOf(url))
                        .hasMatch());

        // A second start while running changes nothing.
        const QString nonce = handler->nonce();
        handler->startAuthorization();
        EXPECT_EQ(browser.urls().size(), before + 1);
        EXPECT_EQ(handler->nonce(), nonce);
        // Cancelling ends the attempt and frees its listener before the next case.
        handler->cancel();
    }
}

TEST(OAuthHandler, CallbacksEndAsTheirQuerySays)
{
    FakeBrowser browser;
    // "{nonce}" stands for the attempt's nonce, "{jwt}" for a token with it.
    const struct
    {
        const char *name;
        AuthMethod method;
        QByteArray query;
        FakeBrowser::Delivery delivery;
        const char *succeeded; // the credential emitted, or null
        const char *failed;    // the failure text, or null
    } cases[] = {
        {"error only", AuthMethod::Google, "error=access_denied", FakeBrowser::Delivery::Whole, nullptr,
         "access_denied"},
        {"no credential", AuthMethod::Google, "foo=1", FakeBrowser::Delivery::Whole, nullptr,
         "No credential in callback"},
        {"Apple, no credential", AuthMethod::Apple, "foo=1", FakeBrowser::Delivery::Whole, nullptr,
         "No credential in Apple callback"},
        {"token without a nonce", AuthMethod::Google, "id_token={bare}", FakeBrowser::Delivery::Whole, nullptr,
         "Invalid nonce in id_token"},
        {"token with another nonce", AuthMethod::Apple, "id_token={other}", FakeBrowser::Delivery::Whole, nullptr,
         "Invalid nonce in id_token"},
        {"token without a dot", AuthMethod::Google, "id_token=abc", FakeBrowser::Delivery::Whole, nullptr,
         "Invalid nonce in id_token"},
        // The token is what both were asked for; a code beside it is not used.
        {"Google: token and code", AuthMethod::Google, "id_token={jwt}&code=code-qz42",
         FakeBrowser::Delivery::Whole, "{jwt}", nullptr},
        {"Apple: token and code", AuthMethod::Apple, "id_token={jwt}&code=code-qz42", FakeBrowser::Delivery::Whole,
         "{jwt}", nullptr},
        // A bare code carries no nonce to bind it to this attempt.
        {"Apple: a bare code", AuthMethod::Apple, "code=code-qz42", FakeBrowser::Delivery::Whole, nullptr,
         "No credential in Apple callback"},
        {"Google: a bare code", AuthMethod::Google, "code=code-qz42", FakeBrowser::Delivery::Whole, nullptr,
         "No credential in callback"},
        {"a long token in two segments", AuthMethod::Google, "id_token={jwt}", FakeBrowser::Delivery::Split, "{jwt}",
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = makeHandler(c.method);
        Spies spies(*handler);
        LogCapture log;
        handler->startAuthorization();
        const QUrl url = browser.lastUrl();
        const quint16 port = FakeBrowser::portOf(url);
        const QString nonce = FakeBrowser::nonceOf(url);
        // Padding makes the token the size real ones have.
        const QString jwt = FakeBrowser::unsignedJwt(nonce) + QString(3000, 'S');
        // Another nonce: its first character changed, whichever it was.
        const QString otherNonce = (nonce.startsWith(QLatin1Char('0')) ? QStringLiteral("1") : QStringLiteral("0")) + nonce.mid(1);
        // This replaces the placeholders in both the query and the expected credential, so they
        // compare equal.
        auto fill = [&](QString text) {
            return text.replace("{jwt}", jwt)
                .replace("{bare}", FakeBrowser::unsignedJwt(std::nullopt))
                .replace("{other}", FakeBrowser::unsignedJwt(otherNonce));
        };

        const std::optional<QByteArray> answer =
            FakeBrowser::callback(url, fill(QString::fromLatin1(c.query)).toLatin1(), c.delivery);
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, c.succeeded ? kBrowserAnswer : kBrowserRefusal);
        ASSERT_EQ(spies.total(), 1);
        if (c.succeeded) {
            EXPECT_EQ(spies.succeeded.value(0).value(0).toString(), fill(c.succeeded));
        }
        if (c.failed) {
            EXPECT_EQ(spies.failed.value(0).value(0).toString(), c.failed);
        }

        // The attempt is over and its listener gone.
        EXPECT_FALSE(handler->isInProgress());
        // The listener has closed, so even a well-formed callback gets no answer.
        EXPECT_FALSE(FakeBrowser::callback(port, "code=again"));
        // No log line may contain the start of the token or the code value.
        for (const LogCapture::Entry &entry : log.entries())
            EXPECT_FALSE(entry.text.contains(jwt.left(40)) || entry.text.contains("code-qz42"))
                << entry.text.toStdString();

        // An ended attempt is not cancelled by its destruction.
        handler.reset();
        EXPECT_EQ(spies.total(), 1);
    }
}

// What does not carry the attempt's state is no callback of it: refused,
// with the attempt left running for its own.
TEST(OAuthHandler, RequestsWithoutTheAttemptsStateAreRefused)
{
    FakeBrowser browser;
    for (const AuthMethod method : {AuthMethod::Google, AuthMethod::Apple}) {
        SCOPED_TRACE(int(method));
        auto handler = makeHandler(method);
        Spies spies(*handler);
        handler->startAuthorization();
        const QUrl url = browser.lastUrl();
        const quint16 port = handler->callbackPort();
        const QByteArray token = "id_token=" + FakeBrowser::unsignedJwt(handler->nonce()).toLatin1();
        // This state has the right port but 32 zeros as its random part: well-formed, but not this
        // attempt's.
        const QByteArray otherState = QUrl::toPercentEncoding(QStringLiteral("%1-%2").arg(port).arg(QString(32, '0')));

        const struct
        {
            const char *name;
            QByteArray query;
        } strays[] = {
            {"a site icon", ""},
            {"no state", token + "&code=c-1"},
            {"the port alone", "state=" + QByteArray::number(port) + '&' + token},
            {"another state", "state=" + otherState + '&' + token},
            {"a bare code", "state=" + otherState + "&code=c-1"},
        };
        for (const auto &stray : strays) {
            SCOPED_TRACE(stray.name);
            EXPECT_EQ(FakeBrowser::callback(port, stray.query), kBrowserRefusal);
        }
        // A request line past the cap is dropped without a word.
        EXPECT_EQ(FakeBrowser::sendRequestLine(port, "GET /?" + QByteArray(17 * 1024, 'a')), QByteArray());
        EXPECT_EQ(spies.total(), 0);
        ASSERT_TRUE(handler->isInProgress());

        // Sent through the opened URL, this callback carries the attempt's state, so the same
        // token is now accepted.
        EXPECT_EQ(FakeBrowser::callback(url, token), kBrowserAnswer);
        ASSERT_EQ(spies.succeeded.count(), 1);
        EXPECT_EQ("id_token=" + spies.succeeded.value(0).value(0).toString().toLatin1(), token);
    }
}

// Only the user's own browser, on this computer, is answered.
TEST(OAuthHandler, TheListenerAnswersLoopbackClientsOnly)
{
    // A non-loopback IPv4 address of this machine is found so that a non-local client can be
    // imitated; without one the test is skipped.
    QHostAddress own;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            own = address;
            break;
        }
    }
    if (own.isNull())
        GTEST_SKIP() << "no address here but loopback";
    FakeBrowser browser;
    // Listening on every IPv4 interface lets the outsider connect at all. The hook is restored
    // right after start, and the listener already started keeps accepting.
    LoopbackOAuthHandler::setListenAddressForTesting(QHostAddress(QHostAddress::AnyIPv4));
    GoogleOAuthHandler handler;
    Spies spies(handler);
    LogCapture log;
    handler.startAuthorization();
    LoopbackOAuthHandler::setListenAddressForTesting(std::nullopt);

    QTcpSocket outsider;
    outsider.connectToHost(own, handler.callbackPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return outsider.state() == QAbstractSocket::ConnectedState; }, 5000));
    const QString jwt = FakeBrowser::unsignedJwt(handler.nonce());
    // The request carries a valid state and token, so the refusal can only come from the client's
    // address.
    outsider.write("GET /?state=" + QUrl::toPercentEncoding(handler.state()) + "&id_token=" + jwt.toLatin1()
                   + " HTTP/1.1\r\n\r\n");
    // The outsider's connection is closed with nothing written back, and a warning is logged
    // instead.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outsider.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(outsider.readAll().isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg, "[GoogleOAuth] callback refused: not a loopback client"), 1);
    EXPECT_EQ(spies.total(), 0);

    // The same token from a loopback client still succeeds, so the refusal did not end the
    // attempt.
    EXPECT_EQ(FakeBrowser::callback(browser.lastUrl(), "id_token=" + jwt.toLatin1()), kBrowserAnswer);
    EXPECT_EQ(spies.succeeded.count(), 1);
}

TEST(OAuthHandler, TimeOutCancelAndRestart)
{
    FakeBrowser browser;
    // A 50 ms timeout lets the attempt expire quickly.
    LoopbackOAuthHandler::setTimeoutForTesting(50);
    auto handler = std::make_unique<AppleOAuthHandler>();
    Spies spies(*handler);

    // Idle: a cancellation is still reported.
    handler->cancel();
    // Even with no attempt running, cancel emits cancelled once.
    EXPECT_EQ(spies.cancelled.count(), 1);

    handler->startAuthorization();
    const quint16 firstPort = handler->callbackPort();
    const QString firstNonce = handler->nonce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spies.failed.count() == 1; }, 10000));
    EXPECT_EQ(spies.failed.value(0).value(0).toString(), "Authorization timed out. Please try again.");
    // The timeout reports a failure only, so cancelled stays at the 1 from the idle cancel.
    EXPECT_EQ(spies.cancelled.count(), 1);
    EXPECT_FALSE(handler->isInProgress());
    EXPECT_FALSE(FakeBrowser::callback(firstPort, "code=late"));

    // A new attempt gets a new nonce and listener; destroying it mid-way
    // reports a cancellation.
    LoopbackOAuthHandler::setTimeoutForTesting(std::nullopt);
    handler->startAuthorization();
    EXPECT_NE(handler->nonce(), firstNonce);
    EXPECT_EQ(FakeBrowser::portOf(browser.lastUrl()), handler->callbackPort());
    const quint16 secondPort = handler->callbackPort();
    // Destroying a handler whose attempt is still running emits cancelled, and its listener
    // closes.
    handler.reset();
    EXPECT_EQ(spies.cancelled.count(), 2);
    EXPECT_FALSE(FakeBrowser::callback(secondPort, "code=late"));
}

TEST(OAuthHandler, AListenerThatCannotStartFailsAtOnce)
{
    FakeBrowser browser;
    // A documentation address no interface here has.
    LoopbackOAuthHandler::setListenAddressForTesting(QHostAddress("192.0.2.1"));
    GoogleOAuthHandler handler;
    Spies spies(handler);
    handler.startAuthorization();
    // The failure is read right after startAuthorization, without waiting, so it is emitted
    // synchronously, and no browser URL is opened.
    EXPECT_EQ(spies.failed.value(0).value(0).toString(), "Failed to start local OAuth callback server");
    EXPECT_FALSE(handler.isInProgress());
    EXPECT_TRUE(browser.urls().isEmpty());
    // The hook is static, so it is reset before later tests.
    LoopbackOAuthHandler::setListenAddressForTesting(std::nullopt);
}
