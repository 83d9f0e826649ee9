#pragma once

#include "OAuthBase.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

class QNetworkReply;
class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;

namespace LivePlatform {

// The YouTube login: Google's authorization-code flow in the system browser
// with a callback listener on this machine, then the user's id and name and
// the ingest address and stream key of the account's first live stream.
class YouTubeOAuth : public OAuthBase
{
    Q_OBJECT
public:
    explicit YouTubeOAuth(QObject *parent = nullptr);

    QString platformName() const override { return QStringLiteral("YouTube"); }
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
    void fetchLiveStreams();
    void handleLiveStreamsReply(QNetworkReply *reply);

    QOAuth2AuthorizationCodeFlow *oauthFlow = nullptr;
    QOAuthHttpServerReplyHandler *replyHandler = nullptr;
};

} // namespace LivePlatform
