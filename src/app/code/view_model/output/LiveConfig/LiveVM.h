#pragma once

#include "LiveCustomizedConfig.h"
#include "LiveItem.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <optional>

class QQuickItem;

// The live-streaming panel's view model. Owns the live targets: platform
// accounts signed in through the live-platform manager, restored at start
// from its cached stream information, and custom RTMP servers kept in
// live.json. Drives the sign-in from the panel with its waiting state,
// keeps each target's streaming time, and re-enables a pusher whose network
// write broke once the network is reachable again.
//
// live.json keeps the custom targets in the configuration folder; their
// stream keys, with whatever of a key the user typed into the address, are
// stored protected for the current user, the file only readable by its
// owner. GUI thread only.
class LiveVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<LiveItem *> liveList READ liveList WRITE setLiveList NOTIFY liveListChanged)
    Q_PROPERTY(bool havePlaying READ havePlaying WRITE setHavePlaying NOTIFY havePlayingChanged)
    Q_PROPERTY(bool isWaitingAuth READ isWaitingAuth WRITE setIsWaitingAuth NOTIFY isWaitingAuthChanged)
    Q_PROPERTY(QString pendingAuthPlatform READ pendingAuthPlatform WRITE setPendingAuthPlatform NOTIFY
                   pendingAuthPlatformChanged)
    Q_PROPERTY(QString pendingAuthPlatformIcon READ pendingAuthPlatformIcon WRITE setPendingAuthPlatformIcon NOTIFY
                   pendingAuthPlatformIconChanged)
    Q_PROPERTY(bool youtubeLoggedIn READ youtubeLoggedIn NOTIFY youtubeLoggedInChanged)
    Q_PROPERTY(bool twitchLoggedIn READ twitchLoggedIn NOTIFY twitchLoggedInChanged)
    Q_PROPERTY(bool facebookLoggedIn READ facebookLoggedIn NOTIFY facebookLoggedInChanged)
    Q_PROPERTY(bool kuaishouLoggedIn READ kuaishouLoggedIn NOTIFY kuaishouLoggedInChanged)
    Q_PROPERTY(bool douyinLoggedIn READ douyinLoggedIn NOTIFY douyinLoggedInChanged)
    Q_PROPERTY(bool tiktokLoggedIn READ tiktokLoggedIn NOTIFY tiktokLoggedInChanged)
    Q_PROPERTY(bool instagramLoggedIn READ instagramLoggedIn NOTIFY instagramLoggedInChanged)
    Q_PROPERTY(bool twitterLoggedIn READ twitterLoggedIn NOTIFY twitterLoggedInChanged)
    Q_PROPERTY(QVariantList livePlatformList READ livePlatformList NOTIFY livePlatformListChanged)

public:
    explicit LiveVM(QObject *parent = nullptr);
    ~LiveVM() override;

    QList<LiveItem *> liveList() const { return m_liveList; }
    bool havePlaying() const { return m_havePlaying; }
    bool isWaitingAuth() const { return m_isWaitingAuth; }
    QString pendingAuthPlatform() const { return m_pendingAuthPlatform; }
    QString pendingAuthPlatformIcon() const { return m_pendingAuthPlatformIcon; }
    bool youtubeLoggedIn() const;
    bool twitchLoggedIn() const;
    bool facebookLoggedIn() const;
    bool kuaishouLoggedIn() const;
    bool douyinLoggedIn() const;
    bool tiktokLoggedIn() const;
    bool instagramLoggedIn() const;
    bool twitterLoggedIn() const;
    QVariantList livePlatformList() const { return m_livePlatformList; }

    void setLiveList(const QList<LiveItem *> &value);
    void setHavePlaying(bool value);
    void setIsWaitingAuth(bool value);
    void setPendingAuthPlatform(const QString &value);
    void setPendingAuthPlatformIcon(const QString &value);

    Q_INVOKABLE void selectLiveAdd(QString Name, QString platformTitle = QString());
    Q_INVOKABLE void setLiveItem(QQuickItem *Item);
    Q_INVOKABLE void removeLive(int id);
    Q_INVOKABLE void editLive(int id);
    Q_INVOKABLE void customeConfirm(int id, QString name, QString url, QString key,
                                    QString iconName = QStringLiteral("customized"));
    Q_INVOKABLE void loginPlatform(QString platform);
    Q_INVOKABLE void logoutPlatform(QString platform);
    Q_INVOKABLE bool isPlatformLoggedIn(QString platform);
    Q_INVOKABLE void cancelPendingAuth();

    void readJson();
    void writeJson();
    void creatLiveByOAuth(const QString &platform, const QString &userName, const QString &rtmpUrl,
                          const QString &streamKey);
    void openCustomizedDialog(const LiveCustomizedConfig::Config &config, const QString &platformTitle);
    bool restoreLiveItemFromCache(const QString &platform);
    void refreshOAuthTokensOnStartup();
    void startReconnect(const QString &url);

    // The icon of a platform key; empty for an unknown key.
    static QString platformIconPath(const QString &platform);

    // Tests: the reconnect pacing and the start-up refresh delay (nullopt:
    // 3000 and 1000 ms), and the reachability answer (empty: the loaded
    // network-information backend's), for view models made afterwards.
    struct Timings
    {
        std::optional<int> reconnectIntervalMs;
        std::optional<int> startupRefreshDelayMs;
    };
    static void setTimingsForTesting(const Timings &timings);
    static void setReachabilityForTesting(std::function<bool()> online);

signals:
    void liveListChanged(QList<LiveItem *> value);
    void havePlayingChanged(bool value);
    void isWaitingAuthChanged(bool value);
    void pendingAuthPlatformChanged(QString value);
    void pendingAuthPlatformIconChanged(QString value);
    void livePlatformListChanged();
    void sigLiveStartFailed();
    void sigOAuthLoginStarted(QString platform);
    void sigOAuthLoginCompleted(QString platform, bool success, QString error);
    void youtubeLoggedInChanged();
    void twitchLoggedInChanged();
    void facebookLoggedInChanged();
    void kuaishouLoggedInChanged();
    void douyinLoggedInChanged();
    void tiktokLoggedInChanged();
    void instagramLoggedInChanged();
    void twitterLoggedInChanged();

private slots:
    void on_playingChanged();
    void onPusherEventRecv(QString url, int event, int errType, int errCode);
    void onPusherTimeRecv(QString url, qulonglong ms);
    void onReconnectTimeout();
    void onPusherFailed(QString url);
    void onPlatformLoginStarted(QString platform);
    void onPlatformLoggedIn(QString platform, QString userName);
    void onPlatformLoginFailed(QString platform, QString error);
    void onStreamReady(QString platform, QString rtmpUrl, QString streamKey);
    void onStreamFailed(QString platform, QString error);

private:
    void createCustomizedLiveItem(const LiveCustomizedConfig::Config &config);
    // Connects a new target and appends it to the list.
    void appendLiveItem(LiveItem *item);
    LiveItem *findLiveItemByPlatform(const QString &platform) const;
    LiveItem *findLiveItemByUrl(const QString &url) const;
    LiveItem *findLiveItemById(int id) const;
    void stopReconnect();
    // None when a stream key cannot be protected: nothing is written then.
    std::optional<QJsonObject> toJson() const;
    // Whether a target's push URL was kept in a form that held a key in the
    // clear.
    bool fromJson(const QJsonObject &object);
    // The logged-in signal of a platform key, matched ignoring case; null
    // for none.
    using LoggedInSignal = void (LiveVM::*)();
    static LoggedInSignal loggedInSignalOf(const QString &platform);
    void endWaitingDisplay();
    void clearPendingLogin();
    bool networkOnline() const;

    QList<LiveItem *> m_liveList;
    bool m_havePlaying = false;
    bool m_isWaitingAuth = false;
    QString m_pendingAuthPlatform;
    QString m_pendingAuthPlatformIcon;
    QVariantList m_livePlatformList;
    QMap<int, LiveCustomizedConfig::Config> customizedConfigs_;
    QPointer<QQuickItem> liveItem_;
    int nextId_ = 0;
    QString jsonPath_;
    QString pendingLoginPlatform_;
    QString pendingUserName_;
    bool authCancelled_ = false;
    QTimer *reconnectTimer_ = nullptr;
    QString reconnectUrl_;
    int reconnectCount_ = 0;
    int reconnectIntervalMs_;
    std::function<bool()> online_;
};
