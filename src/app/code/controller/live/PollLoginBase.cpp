/*
 * Runs the poll-based login that subclasses build on. beginPollLogin resets the count and draws a
 * fresh state, startPolling arms a repeating poll timer and a single-shot login timer, and each
 * tick is passed through countPoll. Each poll reply goes through acceptPollReply and
 * takePolledCode until a code arrives. takePortalToken turns the portal's code-exchange reply into
 * a token, and completeRefresh stores a renewed one. Stopping both timers, on a code, an error, a
 * timeout or a logout, makes isPolling false, so any poll reply still in flight is dropped.
 */
#include "PollLoginBase.h"

#include "app/code/model/CloudSettings.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QDebug>
#include <QDesktopServices>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace LivePlatform {
namespace {

constexpr int kPollIntervalMs = 1000;
constexpr int kPollLimit = 120;

std::optional<int> g_pollMs;
std::optional<int> g_loginMs;

} // namespace

PollLoginBase::PollLoginBase(int loginTimeoutMs, QObject *parent)
    : OAuthBase(parent)
    , m_loginTimeoutMs(loginTimeoutMs)
{
    // Both timers are children of this object, so Qt deletes them with it; startPolling overrides
    // the interval set here.
    pollTimer = new QTimer(this);
    pollTimer->setObjectName(QStringLiteral("pollTimer"));
    pollTimer->setInterval(kPollIntervalMs);
    loginTimer = new QTimer(this);
    loginTimer->setObjectName(QStringLiteral("loginTimer"));
    // Single-shot: the login timer ends the login once, while the poll timer repeats every
    // interval.
    loginTimer->setSingleShot(true);
    loginTimer->setInterval(loginTimeoutMs);
}

PollLoginBase::~PollLoginBase()
{
    stopPolling();
}

void PollLoginBase::setPollTimingForTesting(std::optional<int> pollMs, std::optional<int> loginMs)
{
    g_pollMs = pollMs;
    g_loginMs = loginMs;
}

bool PollLoginBase::beginPollLogin()
{
    if (!beginLogin())
        return false;
    pollCount = 0;
    // A UUID without braces holds only hex digits and hyphens, so a subclass can append it to a
    // query unencoded; each new login gets a new one, which makes replies to older polls fail the
    // state check.
    stateParam = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return true;
}

void PollLoginBase::openAuthorizationPage(const QUrl &url, const char *logTag)
{
    qInfo().noquote() << logTag << "Opening browser for authorization:"
                      << url.adjusted(QUrl::RemoveQuery).toString();
    QDesktopServices::openUrl(url);
}

void PollLoginBase::startPolling()
{
    // start(ms) both sets the interval and restarts a timer that is already running; tests can
    // shorten either time through setPollTimingForTesting.
    pollTimer->start(g_pollMs.value_or(kPollIntervalMs));
    loginTimer->start(g_loginMs.value_or(m_loginTimeoutMs));
}

void PollLoginBase::stopPolling()
{
    pollTimer->stop();
    loginTimer->stop();
}

bool PollLoginBase::isPolling() const
{
    return pollTimer->isActive() || loginTimer->isActive();
}

bool PollLoginBase::countPoll()
{
    // With the limit of 120, ticks 1 to 120 return true and tick 121 fails the login, so at most
    // 120 polls are sent.
    ++pollCount;
    if (pollCount <= kPollLimit)
        return true;
    failPollTimeout();
    return false;
}

bool PollLoginBase::acceptPollReply(QNetworkReply *reply)
{
    // Scheduled first so the reply is released on every path, including a rejected one.
    reply->deleteLater();
    // A failed poll is retried by the next tick; the answer to a poll of an
    // earlier login is not this login's.
    return reply->error() == QNetworkReply::NoError && isPolling()
           && QUrlQuery(reply->request().url()).queryItemValue(QStringLiteral("state")) == stateParam;
}

QString PollLoginBase::takePolledCode(QNetworkReply *reply)
{
    if (!acceptPollReply(reply))
        return QString();
    const QJsonObject body = replyObject(reply);
    const QString code = body.value(QStringLiteral("code")).toString();
    // A code wins over an "error" member; a body with neither means the user has not authorised
    // yet, so the timers keep running.
    if (!code.isEmpty()) {
        stopPolling();
        return code;
    }
    if (body.contains(QStringLiteral("error"))) {
        stopPolling();
        failLogin(body.value(QStringLiteral("error")).toString());
    }
    return QString();
}

std::optional<PlatformToken> PollLoginBase::takePortalToken(QNetworkReply *reply, qint64 defaultLifetimeSecs,
                                                            QJsonObject *dataOut)
{
    if (!replySucceeded(reply, &PollLoginBase::failLogin, QStringLiteral("Failed to exchange code for token: ")))
        return std::nullopt;
    const QJsonObject body = replyObject(reply);
    const bool hasError = body.contains(QStringLiteral("error"));
    // Success needs both no "error" member and "message" equal to "success". The failure text
    // comes from error.message, else from "description", else from a fixed fallback.
    if (hasError || body.value(QStringLiteral("message")).toString() != QLatin1String("success")) {
        const QString error = hasError
                                  ? body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString()
                                  : body.value(QStringLiteral("description")).toString();
        failLogin(error.isEmpty() ? QStringLiteral("Token exchange failed") : error);
        return std::nullopt;
    }
    const QJsonObject data = body.value(QStringLiteral("data")).toObject();
    PlatformToken token;
    token.accessToken = data.value(QStringLiteral("access_token")).toString();
    token.refreshToken = data.value(QStringLiteral("refresh_token")).toString();
    // Example: if the current time is 1000 and "expires_in" is missing, a default of 86400 gives
    // expiresAt 87400.
    token.expiresAt = vx::wallclock::nowSecs() + data.value(QStringLiteral("expires_in")).toInteger(defaultLifetimeSecs);
    token.userId = data.value(QStringLiteral("open_id")).toString();
    if (dataOut)
        *dataOut = data;
    return token;
}

void PollLoginBase::completeRefresh(const QJsonObject &data, qint64 defaultLifetimeSecs, const char *logTag)
{
    // Starts from the stored token so userId and userName survive the refresh.
    PlatformToken renewed = token();
    renewed.accessToken = data.value(QStringLiteral("access_token")).toString();
    // Without a new refresh token the stored one stays good for the next
    // refresh.
    const QString refresh = data.value(QStringLiteral("refresh_token")).toString();
    if (!refresh.isEmpty())
        renewed.refreshToken = refresh;
    renewed.expiresAt = vx::wallclock::nowSecs() + data.value(QStringLiteral("expires_in")).toInteger(defaultLifetimeSecs);
    setToken(renewed);
    setState(OAuthState::LoggedIn);
    qInfo().noquote() << logTag << "Token refreshed successfully";
    emit tokenRefreshed();
}

QString PollLoginBase::portalUrl(const QString &path)
{
    // The path is appended as is, so it must begin with '/'.
    return CloudSettings::value(CloudSetting::AuthPortalHost) + path;
}

void PollLoginBase::failPollTimeout()
{
    // Stopping first makes isPolling false before the failure is reported, so a late poll reply is
    // ignored.
    stopPolling();
    failLogin(QStringLiteral("Login timed out"));
}

void PollLoginBase::onLoggedOut()
{
    // A login cancelled here must not complete later through a code the
    // portal still holds.
    stopPolling();
}

} // namespace LivePlatform
