#pragma once

#include "PollLoginBase.h"

#include <QString>

class QNetworkReply;

namespace LivePlatform {

// The Instagram login: authorised in the system browser on Facebook's
// dialog, the code caught and exchanged by the maker's auth portal; the
// user, the Page with the Instagram business account and its live videos
// from the Graph API.
class InstagramOAuth : public PollLoginBase
{
    Q_OBJECT
public:
    explicit InstagramOAuth(QObject *parent = nullptr);
    ~InstagramOAuth() override;

    QString platformName() const override { return QStringLiteral("Instagram"); }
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
    void handlePagesReply(QNetworkReply *reply);
    void handleBusinessAccountReply(QNetworkReply *reply, const QString &pageToken);
    void finishLogin();
    void createLiveVideo();
    void handleCreateLiveVideoReply(QNetworkReply *reply);
    void fetchLiveVideos();
    void handleStreamInfoReply(QNetworkReply *reply);
    void handleTokenRefreshReply(QNetworkReply *reply);

    QString instagramAccountId;
};

} // namespace LivePlatform
