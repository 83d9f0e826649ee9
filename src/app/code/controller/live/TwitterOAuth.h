#pragma once

#include "PollLoginBase.h"

#include <QString>

class QNetworkReply;

namespace LivePlatform {

// The Twitter login: authorised in the system browser with PKCE, the code
// caught and exchanged by the maker's auth portal; the user from Twitter's
// API. For the stream a broadcast is created at Twitter's API, then the
// portal gives the push address.
class TwitterOAuth : public PollLoginBase
{
    Q_OBJECT
public:
    explicit TwitterOAuth(QObject *parent = nullptr);
    ~TwitterOAuth() override;

    QString platformName() const override { return QStringLiteral("Twitter"); }
    void startLogin() override;
    void refreshToken() override;
    void requestStreamInfo() override;

    // The PKCE challenge (S256) of a verifier.
    static QString codeChallenge(const QString &verifier);

private slots:
    void onPollTimer();
    void onLoginTimeout();

private:
    void openBrowser();
    void handlePollReply(QNetworkReply *reply);
    void exchangeCodeForToken(const QString &code);
    void handleTokenReply(QNetworkReply *reply);
    void fetchUserInfo();
    void handleUserInfoReply(QNetworkReply *reply);
    void createBroadcast();
    void handleCreateBroadcastReply(QNetworkReply *reply);
    void requestStreamFromServer();
    void handleStreamInfoReply(QNetworkReply *reply);
    void handleTokenRefreshReply(QNetworkReply *reply);

    QString codeVerifier;
    QString currentBroadcastId;
};

} // namespace LivePlatform
