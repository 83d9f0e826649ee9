#pragma once

#include "OAuthBase.h"

#include "app/code/model/CloudSettings.h"

#include <QString>

class QNetworkAccessManager;
class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;
class QUrl;

// What the logins built on Qt's authorization-code flow with a callback
// listener on this machine have in common.
namespace LivePlatform::codeflow {

inline const QString kCallbackPageText = QStringLiteral("Authorization successful! You can close this page now.");

struct Config
{
    QString logTag; // "[YouTubeOAuth]"
    QString authorizationUrl;
    QString accessTokenUrl;
    QString clientId;
    QString clientSecret;
    QString scope;
    CloudSetting callbackPort;
};

struct Flow
{
    QOAuth2AuthorizationCodeFlow *flow = nullptr;
    QOAuthHttpServerReplyHandler *handler = nullptr;
};

// The flow and its listener, both children of owner: the listener on the
// IPv4 loopback address at the configured port, open for the owner's whole
// life (a port in use is logged here; a login then ends through its
// time-out), with an empty callback path and the callback page text. The
// flow sends through manager and opens its authorisation page in the
// system browser.
Flow create(QObject *owner, QNetworkAccessManager *manager, const Config &config);

// Makes the flow send "http://localhost:<listener's port>" as redirect_uri,
// to the browser and at the code exchange alike.
void useLocalhostRedirect(const Flow &flow);
QString localhostRedirectUri(const QOAuthHttpServerReplyHandler &handler);

// Logs the flow's status changes and the names (never the values) of what
// the token endpoint answered.
void logProgress(const Flow &flow, const QString &logTag);

// A new token from the flow's grant: user fields empty, an expiry one hour
// ahead when the flow knows none. With a log tag, the grant is logged (the
// token's presence, never the token).
PlatformToken grantedToken(const QOAuth2AuthorizationCodeFlow &flow, const QString &logTag = QString());

// The failure text of an error the flow reports.
QString flowErrorText(const QString &error, const QString &description);
void logFlowError(const QString &logTag, const QString &error, const QString &description, const QUrl &uri);

} // namespace LivePlatform::codeflow
