/*
 * Builds and wires the parts shared by logins that use Qt's authorization-code flow with a local
 * HTTP listener for the callback. create comes first and returns the flow and its reply handler
 * together. useLocalhostRedirect and logProgress then attach behaviour to that pair, holding the
 * objects by raw pointer. After a grant, grantedToken copies the flow's tokens and expiry into a
 * PlatformToken. flowErrorText and logFlowError turn an error the flow reports into failure text
 * and a redacted log line.
 */
#include "CodeFlowLogin.h"

#include "frameworks/qt/tool/WallClock.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QAbstractOAuth>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QHostAddress>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QUrl>

namespace LivePlatform::codeflow {
namespace {

const QString kRedirectUriKey = QStringLiteral("redirect_uri");

// Falls back to the setting's built-in default when the stored value does not parse as a 16-bit
// port, for example an empty value or "70000".
quint16 portSetting(CloudSetting setting)
{
    bool ok = false;
    const quint16 port = CloudSettings::value(setting).toUShort(&ok);
    return ok ? port : CloudSettings::buildDefault(setting).toUShort();
}

} // namespace

Flow create(QObject *owner, QNetworkAccessManager *manager, const Config &config)
{
    Flow parts;
    parts.flow = new QOAuth2AuthorizationCodeFlow(owner);
    const quint16 port = portSetting(config.callbackPort);
    // Loopback only: Qt's port-only constructor would listen on every
    // interface, and the code must not be offered to the network.
    parts.handler = new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), port, owner);
    if (!parts.handler->isListening())
        qWarning().noquote() << config.logTag << "Callback listener could not open port" << port
                             << "- logins will time out";
    // The empty callback path goes with the redirect built by localhostRedirectUri, which has no
    // path either.
    parts.handler->setCallbackPath(QString());
    parts.handler->setCallbackText(kCallbackPageText);
    parts.flow->setReplyHandler(parts.handler);
    parts.flow->setNetworkAccessManager(manager);
    parts.flow->setAuthorizationUrl(QUrl(config.authorizationUrl));
    parts.flow->setAccessTokenUrl(QUrl(config.accessTokenUrl));
    parts.flow->setClientIdentifier(config.clientId);
    // The client secret is given to the flow as its shared key, for the flow to send at the code
    // exchange.
    parts.flow->setClientIdentifierSharedKey(config.clientSecret);
    parts.flow->setScope(config.scope);
    // Whether a browser opened is not known here; a login that never comes
    // back ends through its time-out.
    QObject::connect(parts.flow, &QAbstractOAuth::authorizeWithBrowser, owner,
                     [](const QUrl &url) { QDesktopServices::openUrl(url); });
    return parts;
}

QString localhostRedirectUri(const QOAuthHttpServerReplyHandler &handler)
{
    return QStringLiteral("http://localhost:%1").arg(handler.port());
}

void useLocalhostRedirect(const Flow &flow)
{
    QOAuthHttpServerReplyHandler *handler = flow.handler;
    // The function runs at every stage of the flow. Only the authorisation request and the code
    // exchange have their redirect_uri rewritten; the other stages pass through unchanged.
    flow.flow->setModifyParametersFunction([handler](QAbstractOAuth::Stage stage,
                                                     QMultiMap<QString, QVariant> *parameters) {
        if (stage != QAbstractOAuth::Stage::RequestingAuthorization
            && stage != QAbstractOAuth::Stage::RequestingAccessToken)
            return;
        const QString uri = localhostRedirectUri(*handler);
        // Removing the entry first leaves exactly one redirect_uri, replacing the one the flow
        // inserted.
        parameters->remove(kRedirectUriKey);
        // The code exchange's form carries its values percent-encoded
        // already, as the flow puts its own there.
        if (stage == QAbstractOAuth::Stage::RequestingAccessToken)
            parameters->insert(kRedirectUriKey, QUrl::toPercentEncoding(uri));
        else
            parameters->insert(kRedirectUriKey, uri);
    });
}

void logProgress(const Flow &flow, const QString &logTag)
{
    // Each connection uses the flow or the handler as its context, so it ends when that object is
    // destroyed. Calling this twice on one pair logs every event twice.
    QObject::connect(flow.flow, &QAbstractOAuth::statusChanged, flow.flow,
                     [logTag](QAbstractOAuth::Status status) {
                         qInfo().noquote() << logTag << "Status changed:" << int(status);
                     });
    QObject::connect(flow.handler, &QAbstractOAuthReplyHandler::tokensReceived, flow.handler,
                     [logTag](const QVariantMap &tokens) {
                         qInfo().noquote() << logTag << "Tokens received:" << tokens.keys();
                     });
}

// expiresAt is in seconds since the epoch. An empty logTag silences both log lines.
PlatformToken grantedToken(const QOAuth2AuthorizationCodeFlow &flow, const QString &logTag)
{
    if (!logTag.isEmpty())
        qInfo().noquote() << logTag << "onGranted called - Authorization successful!";
    PlatformToken token;
    token.accessToken = flow.token();
    token.refreshToken = flow.refreshToken();
    if (!logTag.isEmpty())
        qInfo().noquote() << logTag << "Access token received:" << !token.accessToken.isEmpty();
    const QDateTime expiry = flow.expirationAt();
    token.expiresAt = expiry.isValid() ? expiry.toSecsSinceEpoch()
                                       : vx::wallclock::nowSecs() + kDefaultTokenLifetimeSecs;
    return token;
}

QString flowErrorText(const QString &error, const QString &description)
{
    // For example, "access_denied" with "User cancelled" gives "access_denied: User cancelled",
    // and an empty description gives the error alone.
    return description.isEmpty() ? error : error + QStringLiteral(": ") + description;
}

void logFlowError(const QString &logTag, const QString &error, const QString &description, const QUrl &uri)
{
    // All three come from the server: redacted like any failure text.
    qWarning().noquote() << logTag << "onError called - error:" << vx::http::redactError(error)
                         << "description:" << vx::http::redactError(description)
                         << "uri:" << vx::http::redactError(uri.toString());
}

} // namespace LivePlatform::codeflow
