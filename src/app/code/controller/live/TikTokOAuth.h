#pragma once

#include "PollLoginBase.h"

#include <QString>

class QNetworkReply;

namespace LivePlatform {

// The TikTok login: the user authorises in the system browser, the maker's
// auth portal catches the code and exchanges it; the user's name, the push
// address of the live room and the refresh come from TikTok's open API.
class TikTokOAuth : public PollLoginBase
{
    Q_OBJECT
public:
    explicit TikTokOAuth(QObject *parent = nullptr);
    ~TikTokOAuth() override;

    QString platformName() const override { return QStringLiteral("TikTok"); }
    void startLogin() override;
    void refreshToken() override;
    void requestStreamInfo() override;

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
    void fetchStreamInfo();
    void handleStreamInfoReply(QNetworkReply *reply);
    void handleTokenRefreshReply(QNetworkReply *reply);
};

} // namespace LivePlatform
