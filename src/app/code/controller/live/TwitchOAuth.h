#pragma once

#include "OAuthBase.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

class QNetworkReply;
class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;

namespace LivePlatform {

// The Twitch login: the authorization-code flow in the system browser with a
// callback listener on this machine, then the user from the Helix API, the
// broadcaster's stream key and an ingest server from Twitch's list.
class TwitchOAuth : public OAuthBase
{
    Q_OBJECT
public:
    explicit TwitchOAuth(QObject *parent = nullptr);

    QString platformName() const override { return QStringLiteral("Twitch"); }
    void startLogin() override;
    void refreshToken() override;
    void requestStreamInfo() override;

    // The callback listener's port; 0 when it could not listen.
    quint16 callbackPort() const;

private slots:
    void onGranted();
    void onError(const QString &error, const QString &errorDescription, const QUrl &uri);
    void onAuthorizationCallbackReceived(const QVariantMap &values);

private:
    void setupOAuth();
    void fetchUserInfo();
    void handleUserInfoReply(QNetworkReply *reply);
    void fetchStreamKey();
    void handleStreamKeyReply(QNetworkReply *reply);
    void fetchIngestServers();
    void handleIngestsReply(QNetworkReply *reply);

    QOAuth2AuthorizationCodeFlow *oauthFlow = nullptr;
    QOAuthHttpServerReplyHandler *replyHandler = nullptr;
};

} // namespace LivePlatform
