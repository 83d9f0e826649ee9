#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace LivePlatform {

// How long a token lives when the platform does not say.
inline constexpr qint64 kDefaultTokenLifetimeSecs = 3600;

enum class OAuthState {
    NotLoggedIn = 0,
    Authorizing = 1,
    LoggedIn = 2,
    Failed = 3,
    TokenExpired = 4,
};

struct PlatformToken
{
    QString accessToken;
    QString refreshToken;
    qint64 expiresAt = 0; // seconds since 1970 (UTC)
    QString userId;
    QString userName;

    QJsonObject toJson() const;
    static PlatformToken fromJson(const QJsonObject &object);
    bool isValid() const;
    bool needsRefresh() const;
};

struct StreamInfo
{
    QString rtmpUrl;
    QString streamKey;
    QString broadcastId;

    QJsonObject toJson() const;
    static StreamInfo fromJson(const QJsonObject &object);
    bool isValid() const;
};

// What every streaming-platform login shares: the login state with its
// authorisation time-out, the platform's token and stream target kept in
// platform_auth.json across runs, and the requests to the platform. GUI
// thread only.
//
// In the token file the access and refresh tokens and the stream key are
// stored protected for the current user (Base64 of the protected blob), and
// the file is readable by its owner only.
class OAuthBase : public QObject
{
    Q_OBJECT
public:
    explicit OAuthBase(QObject *parent = nullptr);
    ~OAuthBase() override;

    virtual QString platformName() const = 0;
    virtual void startLogin() = 0;
    // The same for every platform; a login's own flow stops in
    // onLoggedOut.
    void logout();
    virtual void refreshToken();
    virtual void requestStreamInfo() = 0;

    OAuthState state() const { return m_state; }
    PlatformToken token() const { return m_token; }
    StreamInfo streamInfo() const { return m_streamInfo; }
    bool isLoggedIn() const { return m_state == OAuthState::LoggedIn; }

    static QString authFilePath();

    // address with the query items in order, each value percent-encoded, so
    // a token or code cannot add or cut query items.
    static QString urlWithQuery(const QString &address, const QList<std::pair<QString, QString>> &items);

    // Tests: the authorisation time-out (nullopt: one minute).
    static void setAuthTimeoutForTesting(std::optional<int> ms);

signals:
    void stateChanged(LivePlatform::OAuthState state);
    void loginSucceeded();
    void loginFailed(const QString &error);
    void streamInfoReady(const LivePlatform::StreamInfo &info);
    void streamInfoFailed(const QString &error);
    void tokenRefreshed();
    void tokenRefreshFailed(const QString &error);

protected:
    // Called by logout before the token is cleared.
    virtual void onLoggedOut() {}

    void setState(OAuthState state);
    void setToken(const PlatformToken &token);
    void setStreamInfo(const StreamInfo &info);
    // Keeps the text redacted (vx::http::redactError): what the failure
    // signals carry is lastError.
    void setLastError(const QString &error);
    QString lastError() const { return m_lastError; }

    // The three ways a platform's flow ends badly, each with its text for
    // the user (redacted, as lastError): the login (Failed), the stream
    // target (state kept) and the refresh (TokenExpired).
    void failLogin(const QString &error);
    void failStreamInfo(const QString &error);
    void failRefresh(const QString &error);
    using Failure = void (OAuthBase::*)(const QString &error);

    // Sets Authorizing unless a login is running already; true when the
    // platform's flow should start.
    bool beginLogin();
    // A login that has its user: the token stored, LoggedIn, loginSucceeded,
    // then the stream target is asked for.
    void completeLogin(const PlatformToken &token);
    // False, after streamInfoFailed with "Not authenticated", unless
    // LoggedIn.
    bool readyForStreamInfo();
    // A stream target obtained: stored, then streamInfoReady.
    void completeStreamInfo(const StreamInfo &info);
    // A refresh-token grant posted as a form to the platform's token
    // endpoint; ends in tokenRefreshed (the new token stored, LoggedIn) or
    // tokenRefreshFailed. refusal may turn a successful reply into a
    // failure by answering its text.
    void refreshWithForm(const QString &url, const QString &clientId, const QString &clientSecret,
                         const std::function<QString(const QJsonObject &reply)> &refusal = {});

    // For a finished reply, which it releases later: false, after the
    // failure with the prefix and the reply's error text, when it failed.
    bool replySucceeded(QNetworkReply *reply, Failure failure, const QString &prefix);
    // The reply's body as a JSON object; empty when it is not one.
    static QJsonObject replyObject(QNetworkReply *reply);

    void loadToken();
    void saveToken();
    void saveStreamInfo();
    void clearToken();

    // Every request carries the program's User-Agent; plain HTTP goes to
    // loopback hosts only, anything else finishes at once with an error.
    // The caller connects the reply's finished signal and deletes it later.
    QNetworkReply *sendGet(const QString &url, const QMap<QString, QString> &headers = {});
    QNetworkReply *sendPostJson(const QString &url, const QByteArray &body,
                                const QMap<QString, QString> &headers = {});
    QNetworkReply *sendPostForm(const QString &url, const QMap<QString, QString> &fields,
                                const QMap<QString, QString> &headers = {});
    // The manager behind the three: a platform's own flow sends through it
    // too, so its requests follow the same rules.
    QNetworkAccessManager *networkAccessManager() const { return m_networkManager; }

    // An RTMP push URL split into the ingest address (rtmpUrl) and the stream
    // key (streamKey, with the push URL's query). The port goes into the
    // address when the URL names one, else defaultPort when it is positive.
    static StreamInfo splitPushUrl(const QString &pushUrl, int defaultPort = -1);
    // A push URL whose path names no stream (empty, or ending in '/') keeps
    // the key, if any, in its query: the query becomes the key ("?..."), so
    // the address (stored in the clear) holds none of it, and joined with
    // '/' the two still give the push URL. A URL without a query comes back
    // whole as the address.
    static StreamInfo splitStreamlessPushUrl(const QString &pushUrl, int defaultPort = -1);

private slots:
    void onAuthTimeout();

private:
    // This platform's member of the token file.
    QString fileKey() const;
    // Rewrites this platform's member with the change applied; skipped
    // when an existing file cannot be read.
    template<typename Change>
    void updateMember(Change change);

    OAuthState m_state = OAuthState::NotLoggedIn;
    PlatformToken m_token;
    StreamInfo m_streamInfo;
    QString m_lastError;
    QNetworkAccessManager *m_networkManager = nullptr;
    QTimer *m_authTimer = nullptr;
};

} // namespace LivePlatform

Q_DECLARE_METATYPE(LivePlatform::OAuthState)
Q_DECLARE_METATYPE(LivePlatform::StreamInfo)
