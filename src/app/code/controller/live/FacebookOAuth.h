#pragma once

#include "PollLoginBase.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

class QNetworkReply;

namespace LivePlatform {

// A place the user may stream to on Facebook.
struct FacebookTarget
{
    enum Type { Personal = 0, Page = 1, Group = 2 };

    int type = Personal;
    QString id;          // the live video is created on it
    QString name;        // with " (Personal)", " (Page)" or " (Group)"
    QString accessToken; // the Page's own token for a Page, the user's otherwise
};

// The Facebook login: the user authorises on Facebook's dialog in the system
// browser, the maker's API host catches the code and exchanges it; the
// places to stream to and the live videos come from the Graph API. The
// targets live in memory only.
class FacebookOAuth : public PollLoginBase
{
    Q_OBJECT
public:
    explicit FacebookOAuth(QObject *parent = nullptr);
    ~FacebookOAuth() override;

    QString platformName() const override { return QStringLiteral("Facebook"); }
    void startLogin() override;
    void refreshToken() override;
    void requestStreamInfo() override;

    void selectTarget(const FacebookTarget &target);
    QList<FacebookTarget> availableTargets() const { return targets; }
    FacebookTarget currentTarget() const { return selectedTarget; }

signals:
    void targetsReady(const QList<LivePlatform::FacebookTarget> &targets);
    void liveVideoCreated(const QString &streamUrl);
    void liveVideoFailed(const QString &error);

protected:
    void onLoggedOut() override;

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
    void fetchPages();
    void handlePagesReply(QNetworkReply *reply);
    void fetchGroups();
    void handleGroupsReply(QNetworkReply *reply);
    // Appends the reply's entries as targets of type, each named with
    // suffix and streaming with the token tokenOf gives it.
    void handleTargetsReply(QNetworkReply *reply, int type, const QString &suffix,
                            const std::function<QString(const QJsonObject &)> &tokenOf);
    void finishTargetRequest();
    void createLiveVideo(const QString &title, const QString &description);
    void handleCreateLiveVideoReply(QNetworkReply *reply);
    void handleTokenRefreshReply(QNetworkReply *reply);
    void failLiveVideo(const QString &error);

    QList<FacebookTarget> targets;
    FacebookTarget selectedTarget;
    int pendingTargetRequests = 0;
};

} // namespace LivePlatform

Q_DECLARE_METATYPE(LivePlatform::FacebookTarget)
