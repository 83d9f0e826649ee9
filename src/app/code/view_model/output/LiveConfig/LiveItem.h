#pragma once

#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <optional>

// One target of the live list: a platform account or a custom RTMP server.
// `playing` is the user's request to stream to it; the item turns it into a
// pusher of the composed canvas to `rtmpUrl` (for a platform, after fetching
// a fresh stream key), shows `connecting` until the first pushed time, and
// gives up after the connect time-out. Every failure turns `playing` off;
// the item never retries by itself.
//
// `rtmpUrl` ends in the stream key: no view binds it, and every log line
// that carries it is redacted. GUI thread only; made and owned by LiveVM.
class LiveItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString platform READ platform WRITE setPlatform NOTIFY platformChanged)
    Q_PROPERTY(QUrl platformIcon READ platformIcon WRITE setPlatformIcon NOTIFY platformIconChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool connecting READ connecting WRITE setConnecting NOTIFY connectingChanged)
    Q_PROPERTY(QString playTimeStr READ playTimeStr WRITE setPlayTimeStr NOTIFY playTimeStrChanged)
    Q_PROPERTY(QString rtmpUrl READ rtmpUrl WRITE setRtmpUrl NOTIFY rtmpUrlChanged)
    Q_PROPERTY(bool needsRefresh READ needsRefresh WRITE setNeedsRefresh NOTIFY needsRefreshChanged)
    // What of a custom target's stored address and key this user's key file
    // did not open, for the panel to ask for again: "address" (and with it
    // the key), "key", or empty. Kept by LiveVM.
    Q_PROPERTY(QString unreadablePart READ unreadablePart WRITE setUnreadablePart NOTIFY unreadablePartChanged)

public:
    static constexpr const char *kCustomized = "Customized";

    explicit LiveItem(QObject *parent = nullptr);

    int id() const { return m_id; }
    QString platform() const { return m_platform; }
    QUrl platformIcon() const { return m_platformIcon; }
    QString name() const { return m_name; }
    bool playing() const { return m_playing; }
    bool connecting() const { return m_connecting; }
    QString playTimeStr() const { return m_playTimeStr; }
    QString rtmpUrl() const { return m_rtmpUrl; }
    bool needsRefresh() const { return m_needsRefresh; }
    QString unreadablePart() const { return m_unreadablePart; }

    void setId(int value);
    void setPlatform(const QString &value);
    void setPlatformIcon(const QUrl &value);
    void setName(const QString &value);
    void setPlaying(bool value);
    void setConnecting(bool value);
    void setPlayTimeStr(const QString &value);
    void setRtmpUrl(const QString &value);
    void setNeedsRefresh(bool value);
    void setUnreadablePart(const QString &value);

    // A platform account, as opposed to a custom server.
    bool isOAuthPlatform() const;

    void refreshStreamKeyAndStart();
    void startPusher();

    // Tests: the connect time-out (nullopt: 15000 ms) of items made afterwards.
    static void setConnectTimeoutForTesting(std::optional<int> ms);

signals:
    void idChanged(int value);
    void platformChanged(QString value);
    void platformIconChanged(QUrl value);
    void nameChanged(QString value);
    void playingChanged(bool value);
    void connectingChanged(bool value);
    void playTimeStrChanged(QString value);
    void rtmpUrlChanged(QString value);
    void needsRefreshChanged(bool value);
    void startFailed();
    void unreadablePartChanged(QString value);

private slots:
    void on_playingChanged(bool playing);
    void on_pusherFailed(QString url);
    void onStreamKeyReady(QString platform, QString rtmpUrl, QString streamKey);
    void onStreamKeyFailed(QString platform, QString error);
    void onPusherTimeRecv(QString url, qulonglong ms);
    void onConnectTimeout();

private:
    bool answersThisPlatform(const QString &platform) const;
    // Back to idle after a failed or abandoned start.
    void endStart();

    int m_id = -1;
    QString m_platform;
    QUrl m_platformIcon;
    QString m_name;
    bool m_playing = false;
    bool m_connecting = false;
    QString m_playTimeStr;
    QString m_rtmpUrl;
    bool m_needsRefresh = false;
    QString m_unreadablePart;
    QTime m_startTime;
    bool m_awaitingStreamKey = false;
    QTimer m_connectTimer;
    int m_connectTimeoutMs;
};
