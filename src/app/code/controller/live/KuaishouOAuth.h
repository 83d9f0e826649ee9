#pragma once

#include "PollLoginBase.h"

#include <QString>

class QNetworkReply;

namespace LivePlatform {

// The Kuaishou login: the user authorises in the system browser, the maker's
// test portal catches the code and answers polls in plain text; the token,
// the user's name, the push address and the refresh come straight from
// Kuaishou's open platform. Writes no log lines.
class KuaishouOAuth : public PollLoginBase
{
    Q_OBJECT
public:
    explicit KuaishouOAuth(QObject *parent = nullptr);
    ~KuaishouOAuth() override;

    QString platformName() const override { return QStringLiteral("Kuaishou"); }
    void startLogin() override;
    void refreshToken() override;
    void requestStreamInfo() override;

    // A push address split into the ingest address and the stream key (with
    // the address's query); a single path segment is the key, the host the
    // address.
    static StreamInfo splitKuaishouPushUrl(const QString &pushUrl);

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
