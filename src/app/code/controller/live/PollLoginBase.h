#pragma once

#include "OAuthBase.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class QNetworkReply;
class QTimer;
class QUrl;

namespace LivePlatform {

// What the logins share whose code the maker's auth portal catches while the
// user authorises in the system browser: the portal is polled once a second
// under a fresh OAuth state, up to 120 times, and a login timer of their own
// runs beside the base's authorisation time-out. Both limits end the login
// with "Login timed out". A logout stops both timers, and a poll reply that
// arrives while they are stopped is to be dropped, so a login exchanges at
// most one code.
//
// The subclass connects pollTimer to its onPollTimer and loginTimer to its
// onLoginTimeout.
class PollLoginBase : public OAuthBase
{
    Q_OBJECT
public:
    ~PollLoginBase() override;

    // Tests: the poll interval and the login timer (nullopt: the login's own).
    static void setPollTimingForTesting(std::optional<int> pollMs, std::optional<int> loginMs);

    // The auth portal's address of path.
    static QString portalUrl(const QString &path);

protected:
    PollLoginBase(int loginTimeoutMs, QObject *parent);

    // Authorizing with a fresh stateParam and no polls yet; false, and
    // nothing changed, while a login is running.
    bool beginPollLogin();
    // Logs the platform's authorization page without its query (the state
    // there would let whoever reads the log take over the poll) and opens
    // it in the system browser.
    static void openAuthorizationPage(const QUrl &url, const char *logTag);
    // Both timers (re)started.
    void startPolling();
    void stopPolling();
    // Whether the login still waits for its code.
    bool isPolling() const;
    // Counts one tick; false, after the login failed with "Login timed out",
    // once the limit is passed.
    bool countPoll();
    // For a poll reply, which it releases later: whether it answers a poll
    // of this login while it still waits for its code and did not fail.
    bool acceptPollReply(QNetworkReply *reply);
    // For a poll reply, which it releases later: the authorization code,
    // with both timers stopped. Empty while the authorisation is pending;
    // for a reply that failed, came after polling ended or answers a poll
    // of an earlier login; and after a reply with "error" has stopped the
    // timers and failed the login with its text.
    QString takePolledCode(QNetworkReply *reply);
    // For the portal's reply to a code exchange, which it releases later:
    // the new token (user name empty), expiring after defaultLifetimeSecs
    // when the reply gives no lifetime; nullopt after the login failed.
    // With data, the reply's "data" is handed out too.
    std::optional<PlatformToken> takePortalToken(QNetworkReply *reply, qint64 defaultLifetimeSecs,
                                                 QJsonObject *data = nullptr);

    // A refresh the platform accepted with data: the new access token and
    // lifetime stored (the refresh token kept when data brings none),
    // LoggedIn, "<logTag> Token refreshed successfully", tokenRefreshed.
    void completeRefresh(const QJsonObject &data, qint64 defaultLifetimeSecs, const char *logTag);

    // Both timers stopped; the login fails with "Login timed out".
    void failPollTimeout();

    void onLoggedOut() override;

    QTimer *pollTimer = nullptr;
    QTimer *loginTimer = nullptr;
    int pollCount = 0;
    QString stateParam;

private:
    int m_loginTimeoutMs;
};

} // namespace LivePlatform
