/*
 * Drives one live target from the user's `playing` request to a running pusher. Turning `playing`
 * on resets the clock, marks it connecting, starts the connect timer, and then either fetches a
 * fresh key for a platform account or starts at once for a custom server. Starting is a deferred
 * request to the device manager, keyed by the full address. Pusher and platform signals are
 * broadcast to every item, so each handler first checks that the address or awaited platform is
 * this item's own. Success is the first nonzero pushed time for that address; failures go through
 * endStart, which turns `playing` off.
 */
#include "LiveItem.h"

#include "LivePlatformAccess.h"
#include "app/code/tool/utils/RedactedUrl.h"

#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/view_model/account/NotifyingSetter.h"
#include "frameworks/av/FrameUtils.h"

#include <QDebug>

namespace {

// The connect time-out in milliseconds, used when no test override is set.
constexpr int kConnectTimeoutMs = 15000;

// Function-local static shared by all items. Each item reads it once at construction, so changing
// it affects only items made afterwards.
std::optional<int> &connectTimeoutOverride()
{
    static std::optional<int> ms;
    return ms;
}

// Queued on the GUI thread's loop with the URL it carries, so that it runs
// also when the item is gone by then.
void queuePusherRequest(const QString &url, bool enabled)
{
    // The device manager is the context of the deferred call, and the URL is captured by value.
    // The request therefore does not depend on this item still existing, and it runs once control
    // returns to the event loop.
    AvDeviceManager *manager = AvDeviceManager::getInstance();
    QTimer::singleShot(0, manager, [manager, url, enabled] { manager->enablePusher(url, enabled); });
}

} // namespace

// The time-out is fixed here from the override, if any, or else 15000 ms.
LiveItem::LiveItem(QObject *parent)
    : QObject(parent)
    , m_connectTimeoutMs(connectTimeoutOverride().value_or(kConnectTimeoutMs))
{
    connect(this, &LiveItem::playingChanged, this, &LiveItem::on_playingChanged);
    // Every pusher's failure arrives here; on_pusherFailed keeps only those for this item's
    // address.
    connect(AvDeviceManager::getInstance(), &AvDeviceManager::pusherFailed, this, &LiveItem::on_pusherFailed);
    connect(VXMediaController::getInstance(), &VXMediaController::sigPusherTimeRecv, this,
            &LiveItem::onPusherTimeRecv);
    LivePlatformAccess *platforms = LivePlatformAccess::instance();
    // Key answers for every platform arrive at every item; answersThisPlatform filters them.
    connect(platforms, &LivePlatformAccess::sigStreamReady, this, &LiveItem::onStreamKeyReady);
    connect(platforms, &LivePlatformAccess::sigStreamFailed, this, &LiveItem::onStreamKeyFailed);
    // Single-shot, so a start gets at most one time-out.
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &LiveItem::onConnectTimeout);
}

void LiveItem::setConnectTimeoutForTesting(std::optional<int> ms)
{
    connectTimeoutOverride() = ms;
}

void LiveItem::setId(int value)
{
    setNotifying(this, m_id, value, &LiveItem::idChanged);
}

void LiveItem::setPlatform(const QString &value)
{
    setNotifying(this, m_platform, value, &LiveItem::platformChanged);
}

void LiveItem::setPlatformIcon(const QUrl &value)
{
    setNotifying(this, m_platformIcon, value, &LiveItem::platformIconChanged);
}

void LiveItem::setName(const QString &value)
{
    setNotifying(this, m_name, value, &LiveItem::nameChanged);
}

void LiveItem::setPlaying(bool value)
{
    setNotifying(this, m_playing, value, &LiveItem::playingChanged);
}

void LiveItem::setConnecting(bool value)
{
    setNotifying(this, m_connecting, value, &LiveItem::connectingChanged);
}

void LiveItem::setPlayTimeStr(const QString &value)
{
    setNotifying(this, m_playTimeStr, value, &LiveItem::playTimeStrChanged);
}

void LiveItem::setRtmpUrl(const QString &value)
{
    setNotifying(this, m_rtmpUrl, value, &LiveItem::rtmpUrlChanged);
}

void LiveItem::setNeedsRefresh(bool value)
{
    setNotifying(this, m_needsRefresh, value, &LiveItem::needsRefreshChanged);
}

void LiveItem::setUnreadablePart(const QString &value)
{
    setNotifying(this, m_unreadablePart, value, &LiveItem::unreadablePartChanged);
}

bool LiveItem::isOAuthPlatform() const
{
    // An empty platform also counts as not a platform account and takes the direct start path.
    // "Customized" gives false, and any other non-empty name gives true.
    return !m_platform.isEmpty() && m_platform != QLatin1String(kCustomized);
}

bool LiveItem::answersThisPlatform(const QString &platform) const
{
    // Matches only while this item waits for a key, and compares case-insensitively. Two waiting
    // items on the same platform would both accept one answer.
    return m_awaitingStreamKey && platform.compare(m_platform, Qt::CaseInsensitive) == 0;
}

void LiveItem::on_playingChanged(bool playing)
{
    if (playing) {
        // The elapsed clock restarts at 00:00:00 on every start.
        m_startTime = QTime(0, 0);
        setPlayTimeStr(m_startTime.toString(QStringLiteral("hh:mm:ss")));
        setConnecting(true);
        // The timer starts before the key fetch, so the time-out also covers the time spent
        // getting a key.
        m_connectTimer.start(m_connectTimeoutMs);
        if (isOAuthPlatform())
            refreshStreamKeyAndStart();
        else
            startPusher();
        return;
    }
    // Clearing the wait makes a key answer that arrives after stopping be ignored, so it cannot
    // restart the pusher.
    m_awaitingStreamKey = false;
    setConnecting(false);
    m_connectTimer.stop();
    // A disable is queued only when there is an address to name the pusher by.
    if (!m_rtmpUrl.isEmpty())
        queuePusherRequest(m_rtmpUrl, false);
}

void LiveItem::refreshStreamKeyAndStart()
{
    qInfo() << "[LiveItem] Refreshing stream key for OAuth platform:" << m_platform;
    // Set before either request, so an answer is accepted whenever it arrives.
    m_awaitingStreamKey = true;
    LivePlatformAccess *platforms = LivePlatformAccess::instance();
    if (platforms->needsRelogin(m_platform)) {
        qInfo() << "[LiveItem] Token expired, refreshing before fetching stream key:" << m_platform;
        // Returns without requesting a stream here. The wait flag stays set, so a later
        // sigStreamReady for this platform is still taken.
        platforms->refreshPlatformToken(m_platform);
        return;
    }
    platforms->requestStream(m_platform);
}

void LiveItem::onStreamKeyReady(QString platform, QString rtmpUrl, QString streamKey)
{
    if (!answersThisPlatform(platform))
        return;
    qInfo() << "[LiveItem] Stream key refreshed for:" << platform;
    m_awaitingStreamKey = false;
    setRtmpUrl(streamKey.isEmpty() ? rtmpUrl : rtmpUrl + QLatin1Char('/') + streamKey);
    startPusher();
}

void LiveItem::onStreamKeyFailed(QString platform, QString error)
{
    if (!answersThisPlatform(platform))
        return;
    qWarning() << "[LiveItem] Failed to refresh stream key for:" << platform << "error:" << error;
    m_awaitingStreamKey = false;
    // Ends the start without emitting startFailed, unlike the address check and the time-out.
    endStart();
}

void LiveItem::startPusher()
{
    // Empty, typed without its scheme, or with the scheme but without its
    // slashes ("rtmp:host/app/KEY", which FFmpeg pushes to all the same):
    // only what a server hands out is pushed to.
    if (!isRtmpUrl(m_rtmpUrl.toStdString())) {
        qWarning().noquote() << "[LiveItem] rtmpUrl is not an rtmp:// or rtmps:// address, cannot start pusher:"
                             << redactedUrl(m_rtmpUrl);
        endStart();
        emit startFailed();
        return;
    }
    // The address itself identifies the pusher in later pushed-time and failure signals.
    queuePusherRequest(m_rtmpUrl, true);
}

void LiveItem::onPusherTimeRecv(QString url, qulonglong ms)
{
    // Ignores other pushers' times, times that arrive after the connection already succeeded or
    // was abandoned, and zero times.
    if (url != m_rtmpUrl || !m_connecting || ms == 0)
        return;
    qInfo().noquote() << "[LiveItem] pusher connected successfully:" << redactedUrl(url);
    m_connectTimer.stop();
    setConnecting(false);
}

void LiveItem::on_pusherFailed(QString url)
{
    // Only this item's address counts; a failure after connecting also ends the stream.
    if (url != m_rtmpUrl)
        return;
    qWarning().noquote() << "[LiveItem] pusher failed, stopping live:" << redactedUrl(url);
    endStart();
}

void LiveItem::onConnectTimeout()
{
    // The guard drops a time-out that fires after the connection already succeeded or stopped.
    if (!m_connecting)
        return;
    qWarning().noquote() << "[LiveItem] Connection timeout after" << m_connectTimeoutMs
                         << "ms, url:" << redactedUrl(m_rtmpUrl);
    endStart();
    emit startFailed();
}

void LiveItem::endStart()
{
    // Stops the timer and clears connecting before turning `playing` off.
    m_connectTimer.stop();
    setConnecting(false);
    setPlaying(false);
}
