#include "LiveVM.h"

#include "LivePlatformAccess.h"
#include "app/code/tool/utils/RedactedUrl.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/model/account/DataProtection.h"
#include "app/code/view_model/account/NotifyingSetter.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QNetworkInformation>
#include <QQuickItem>
#include <QTime>
#include <QVariantMap>

#include <algorithm>

namespace {

constexpr int kReconnectIntervalMs = 3000;
constexpr int kStartupRefreshDelayMs = 1000;
constexpr int kMaxReconnectAttempts = 5;
// A pusher's write that failed with this code lost its connection.
constexpr int kBrokenPipe = -32;
constexpr int kVideoWriteFailed = 2;
constexpr int kAudioWriteFailed = 3;

const QString kCustomized = QString::fromLatin1(LiveItem::kCustomized);
const QString kCustomIconPattern = QStringLiteral("qrc:res2/data/image/icon/live/%1.png");
const QString kTimeFormat = QStringLiteral("hh:mm:ss");

// What selecting and editing a target of the platform do.
enum class Action
{
    Nothing,
    SignIn,
    CustomDialog,
    Warn,
};

struct PlatformRow
{
    const char *key;
    const char *icon;
    void (LiveVM::*loggedInChanged)();
    Action select;
    Action edit;
};

const PlatformRow kPlatforms[] = {
    {"YouTube", "qrc:res2/data/image/icon/live/intel/YouTube.png", &LiveVM::youtubeLoggedInChanged, Action::SignIn,
     Action::Nothing},
    {"Twitch", "qrc:res2/data/image/icon/live/intel/Twitch.png", &LiveVM::twitchLoggedInChanged, Action::SignIn,
     Action::Nothing},
    {"Facebook", "qrc:res2/data/image/icon/live/intel/FacebookLive.png", &LiveVM::facebookLoggedInChanged,
     Action::SignIn, Action::Nothing},
    {"Kuaishou", "qrc:res2/data/image/icon/live/cn/kuaishou.png", &LiveVM::kuaishouLoggedInChanged, Action::SignIn,
     Action::Warn},
    {"Douyin", "qrc:res2/data/image/icon/live/cn/douyin.png", &LiveVM::douyinLoggedInChanged, Action::SignIn,
     Action::Warn},
    {"TikTok", "qrc:res2/data/image/icon/live/intel/TikTok.png", &LiveVM::tiktokLoggedInChanged, Action::SignIn,
     Action::Nothing},
    {"Instagram", "qrc:res2/data/image/icon/live/intel/Instagram.png", &LiveVM::instagramLoggedInChanged,
     Action::SignIn, Action::Warn},
    {"Twitter", "qrc:res2/data/image/icon/live/intel/X.png", &LiveVM::twitterLoggedInChanged, Action::SignIn,
     Action::Nothing},
    {"Trovo", "qrc:res2/data/image/icon/live/intel/Trovo.png", nullptr, Action::SignIn, Action::Warn},
    {"Bilibili", "qrc:res2/data/image/icon/live/cn/bilibili.png", nullptr, Action::Nothing, Action::Nothing},
    {"Customized", "qrc:res2/data/image/icon/live/intel/RTMP.png", nullptr, Action::CustomDialog,
     Action::CustomDialog},
};

const PlatformRow *platformRow(const QString &key)
{
    for (const PlatformRow &row : kPlatforms) {
        if (key == QLatin1String(row.key))
            return &row;
    }
    return nullptr;
}

// A custom target's icon: its icon name under the live icons, or the custom
// server's icon when it has none.
QString customIconUrl(const QString &iconName)
{
    if (iconName.isEmpty())
        return LiveVM::platformIconPath(kCustomized);
    return kCustomIconPattern.arg(iconName);
}

QString pushUrl(const QString &serverUrl, const QString &streamKey)
{
    return streamKey.isEmpty() ? serverUrl : serverUrl + QLatin1Char('/') + streamKey;
}

// A custom target's push URL as live.json keeps it. The form lets the user
// type the whole push URL, key and all, into the address, so the file does
// not trust the two fields: the address keeps at most what a log line shows
// of a push URL (scheme, host, port and the application before a further
// segment), everything after it goes to the key, which is stored protected,
// and address, '/' and key give the push URL again byte for byte. Nothing
// typed into the masked key field moves into the address. A push URL that
// cannot be cut so (user information in it, or a query with no path before
// it) keeps the address as typed, which is then stored protected too.
struct StoredPushUrl
{
    QString url;
    QString key;
    bool urlProtected = false;
};

StoredPushUrl storedPushUrl(const QString &url, const QString &key)
{
    const QString push = pushUrl(url, key);
    const auto firstOf = [&push](QLatin1String characters, qsizetype from) {
        for (qsizetype i = from; i < push.size(); ++i) {
            if (characters.contains(push.at(i)))
                return i;
        }
        return push.size();
    };
    const qsizetype mark = push.indexOf(QLatin1String("://"));
    const qsizetype authorityBegin = mark < 0 ? 0 : mark + 3;
    const qsizetype authorityEnd = firstOf(QLatin1String("/?#"), authorityBegin);
    const qsizetype pathEnd = firstOf(QLatin1String("?#"), authorityEnd);
    const StoredPushUrl whole{push, QString(), false};
    const StoredPushUrl typedProtected{url, key, true};
    if (push.mid(authorityBegin, authorityEnd - authorityBegin).contains(QLatin1Char('@')))
        return typedProtected;
    if (authorityEnd == pathEnd)
        return pathEnd == push.size() ? whole : typedProtected;
    // After the application when another segment follows it; a lone segment
    // may be the key itself. Never inside what was typed as the key.
    qsizetype cut = push.indexOf(QLatin1Char('/'), authorityEnd + 1);
    if (cut < 0 || cut >= pathEnd)
        cut = authorityEnd;
    if (!key.isEmpty())
        cut = std::min(cut, url.size());
    // Nothing after the cut ("rtmp://host/", "rtmp://host/app/"): nothing to hide.
    if (cut == push.size() - 1)
        return whole;
    return {push.left(cut), push.mid(cut + 1), false};
}

// An address that is kept as typed with a key beside it: nothing of it would
// move into the key, and it needs no protection ("rtmp://host/app").
bool addressHoldsNoKey(const QString &url)
{
    const StoredPushUrl beside = storedPushUrl(url, QStringLiteral("k"));
    return !beside.urlProtected && beside.url == url;
}

// What of a target's stored address and key did not open, as the panel
// names it.
QString unreadablePartOf(const LiveCustomizedConfig::Config &config)
{
    if (!config.sealedUrl.isEmpty())
        return QStringLiteral("address");
    return config.sealedKey.isEmpty() ? QString() : QStringLiteral("key");
}

// The record of what the form passed, kept as the file keeps it.
LiveCustomizedConfig::Config typedConfig(int id, const QString &name, const StoredPushUrl &stored,
                                         const QString &iconName)
{
    LiveCustomizedConfig::Config config;
    config.id = id;
    config.name = name;
    config.url = stored.url;
    config.key = stored.key;
    config.iconName = iconName;
    return config;
}

std::optional<int> &reconnectIntervalOverride()
{
    static std::optional<int> ms;
    return ms;
}

std::optional<int> &startupRefreshDelayOverride()
{
    static std::optional<int> ms;
    return ms;
}

std::function<bool()> &reachabilityOverride()
{
    static std::function<bool()> online;
    return online;
}

// One live.json element, and whether it kept in the clear what the file
// now keeps protected.
struct StoredTarget
{
    LiveCustomizedConfig::Config config;
    bool keptInTheClear = false;
};

// A stored value that may be protected: its text when it is not (a file of
// an earlier version, an address in the clear), the secret when it opens,
// nullopt when it is protected but does not open.
std::optional<QString> openedValue(const QString &stored)
{
    if (!vx::dataprotection::isProtectedText(stored))
        return stored;
    return vx::dataprotection::unprotectText(stored);
}

StoredTarget configFromJson(const QJsonObject &element)
{
    // Every element starts from the defaults: a null keeps a field at its
    // default, never at another target's value.
    LiveCustomizedConfig::Config config;
    const auto readString = [&element](const char *key, QString &field) {
        const QJsonValue value = element.value(QLatin1String(key));
        if (!value.isNull())
            field = value.toString();
    };
    const QJsonValue id = element.value(QLatin1String("ID"));
    if (!id.isNull())
        config.id = id.toInt();
    readString("RTMPName", config.name);
    QString storedUrl;
    readString("RTMPURL", storedUrl);
    QString storedKey;
    readString("StreamingKey", storedKey);
    readString("PlatformIcon", config.iconName);

    // Damaged, another user's or another machine's: the target stays, its
    // stored texts kept for the key file that opens them, and the user
    // types again what the page shows empty.
    const bool urlWasProtected = vx::dataprotection::isProtectedText(storedUrl);
    const std::optional<QString> url = openedValue(storedUrl);
    if (!url) {
        // The whole push URL is in there: nothing of it is cut or logged.
        qWarning() << "[LiveVM] The address of target" << config.id << "cannot be read; it must be typed again";
        config.sealedUrl = storedUrl;
        config.sealedKey = storedKey;
        return {config, false};
    }
    config.url = *url;
    const std::optional<QString> key = openedValue(storedKey);
    if (!key) {
        // The address beside it was cut from this key when it was stored.
        qWarning() << "[LiveVM] The stream key of target" << config.id << "cannot be read; it must be typed again";
        config.sealedKey = storedKey;
        return {config, false};
    }
    // Pushed as before; kept from now on as this version keeps it. A key
    // that is no protected text at all is an earlier version's, in the clear.
    const StoredPushUrl safe = storedPushUrl(config.url, *key);
    const bool keyInTheClear = !key->isEmpty() && !vx::dataprotection::isProtectedText(storedKey);
    const bool keptInTheClear =
        keyInTheClear || (safe.urlProtected ? !urlWasProtected : safe.url != storedUrl);
    config.url = safe.url;
    config.key = safe.key;
    return {config, keptInTheClear};
}

} // namespace

LiveVM::LiveVM(QObject *parent)
    : QObject(parent)
    , reconnectTimer_(new QTimer(this))
    , reconnectIntervalMs_(reconnectIntervalOverride().value_or(kReconnectIntervalMs))
    , online_(reachabilityOverride())
{
    jsonPath_ = QStringLiteral("%1/%2").arg(FileStoreManager::getConfigPath(), QStringLiteral("live.json"));
    qInfo().noquote() << QStringLiteral("jsonPath_:%1").arg(jsonPath_);

    m_livePlatformList.append(QVariantMap{
        {QStringLiteral("buttonKey"), kCustomized},
        {QStringLiteral("bgImageSource"), platformIconPath(kCustomized)},
        {QStringLiteral("bottomTagText"), QString()},
        {QStringLiteral("topRightTagText"), QString()},
    });
    emit livePlatformListChanged();

    readJson();

    VXMediaController *controller = VXMediaController::getInstance();
    connect(controller, &VXMediaController::sigPusherEventRecv, this, &LiveVM::onPusherEventRecv);
    connect(controller, &VXMediaController::sigPusherTimeRecv, this, &LiveVM::onPusherTimeRecv);
    AvDeviceManager *avManager = AvDeviceManager::getInstance();
    connect(avManager, &AvDeviceManager::pusherFailed, this, &LiveVM::sigLiveStartFailed);
    connect(avManager, &AvDeviceManager::pusherFailed, this, &LiveVM::onPusherFailed);

    LivePlatformAccess *platforms = LivePlatformAccess::instance();
    for (const QString &platform : platforms->platformDisplayNames()) {
        if (platforms->isLoggedIn(platform) || platforms->needsRelogin(platform))
            restoreLiveItemFromCache(platform);
    }

    QTimer::singleShot(startupRefreshDelayOverride().value_or(kStartupRefreshDelayMs), this,
                       &LiveVM::refreshOAuthTokensOnStartup);

    // None loaded (no network manager on this desktop) counts as offline.
    if (!online_ && !QNetworkInformation::loadDefaultBackend())
        qInfo() << "[LiveVM] No network-information backend; reconnects count the network as unreachable";

    reconnectTimer_->setInterval(reconnectIntervalMs_);
    reconnectTimer_->setSingleShot(true);
    connect(reconnectTimer_, &QTimer::timeout, this, &LiveVM::onReconnectTimeout);

    connect(platforms, &LivePlatformAccess::sigPlatformLoginStarted, this, &LiveVM::onPlatformLoginStarted);
    connect(platforms, &LivePlatformAccess::sigPlatformLoggedIn, this, &LiveVM::onPlatformLoggedIn);
    connect(platforms, &LivePlatformAccess::sigPlatformLoginFailed, this, &LiveVM::onPlatformLoginFailed);
    connect(platforms, &LivePlatformAccess::sigStreamReady, this, &LiveVM::onStreamReady);
    connect(platforms, &LivePlatformAccess::sigStreamFailed, this, &LiveVM::onStreamFailed);
}

LiveVM::~LiveVM()
{
    qDeleteAll(m_liveList);
    m_liveList.clear();
}

void LiveVM::setTimingsForTesting(const Timings &timings)
{
    reconnectIntervalOverride() = timings.reconnectIntervalMs;
    startupRefreshDelayOverride() = timings.startupRefreshDelayMs;
}

void LiveVM::setReachabilityForTesting(std::function<bool()> online)
{
    reachabilityOverride() = std::move(online);
}

// --- properties --------------------------------------------------------------------

void LiveVM::setLiveList(const QList<LiveItem *> &value)
{
    setNotifying(this, m_liveList, value, &LiveVM::liveListChanged);
}

void LiveVM::setHavePlaying(bool value)
{
    setNotifying(this, m_havePlaying, value, &LiveVM::havePlayingChanged);
}

void LiveVM::setIsWaitingAuth(bool value)
{
    setNotifying(this, m_isWaitingAuth, value, &LiveVM::isWaitingAuthChanged);
}

void LiveVM::setPendingAuthPlatform(const QString &value)
{
    setNotifying(this, m_pendingAuthPlatform, value, &LiveVM::pendingAuthPlatformChanged);
}

void LiveVM::setPendingAuthPlatformIcon(const QString &value)
{
    setNotifying(this, m_pendingAuthPlatformIcon, value, &LiveVM::pendingAuthPlatformIconChanged);
}

namespace {

bool signedIn(const char *platform)
{
    return LivePlatformAccess::instance()->isLoggedIn(QLatin1String(platform));
}

} // namespace

bool LiveVM::youtubeLoggedIn() const { return signedIn("YouTube"); }
bool LiveVM::twitchLoggedIn() const { return signedIn("Twitch"); }
bool LiveVM::facebookLoggedIn() const { return signedIn("Facebook"); }
bool LiveVM::kuaishouLoggedIn() const { return signedIn("Kuaishou"); }
bool LiveVM::douyinLoggedIn() const { return signedIn("Douyin"); }
bool LiveVM::tiktokLoggedIn() const { return signedIn("TikTok"); }
bool LiveVM::instagramLoggedIn() const { return signedIn("Instagram"); }
bool LiveVM::twitterLoggedIn() const { return signedIn("Twitter"); }

QString LiveVM::platformIconPath(const QString &platform)
{
    const PlatformRow *row = platformRow(platform);
    return row ? QString::fromLatin1(row->icon) : QString();
}

LiveVM::LoggedInSignal LiveVM::loggedInSignalOf(const QString &platform)
{
    for (const PlatformRow &row : kPlatforms) {
        if (row.loggedInChanged && platform.compare(QLatin1String(row.key), Qt::CaseInsensitive) == 0)
            return row.loggedInChanged;
    }
    return nullptr;
}

// --- the live.json store -----------------------------------------------------------

void LiveVM::readJson()
{
    QFile file(jsonPath_);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Coundn't find json file." << jsonPath_;
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        // Whatever the file holds may be a target's address and key: only
        // where it is and why it was not read.
        qWarning().noquote() << "doc is not a json file." << jsonPath_
                             << (error.error == QJsonParseError::NoError
                                     ? QStringLiteral("(not an object)")
                                     : QStringLiteral("(%1 at offset %2)").arg(error.errorString()).arg(error.offset));
        return;
    }
    file.close();
    if (fromJson(document.object())) {
        qInfo() << "[LiveVM] live.json kept a stream key in the clear; written again with it protected";
        writeJson();
    }
}

bool LiveVM::fromJson(const QJsonObject &object)
{
    nextId_ = 0;
    bool keptInTheClear = false;
    const QJsonValue array = object.value(QLatin1String("array"));
    if (array.isArray()) {
        customizedConfigs_.clear();
        qDeleteAll(m_liveList);
        m_liveList.clear();
        for (const QJsonValue &element : array.toArray()) {
            const StoredTarget stored = configFromJson(element.toObject());
            const LiveCustomizedConfig::Config &config = stored.config;
            keptInTheClear = keptInTheClear || stored.keptInTheClear;
            customizedConfigs_.insert(config.id, config);
            createCustomizedLiveItem(config);
            nextId_ = std::max(nextId_, config.id);
        }
    }
    ++nextId_;
    return keptInTheClear;
}

std::optional<QJsonObject> LiveVM::toJson() const
{
    QJsonArray array;
    for (const LiveItem *item : m_liveList) {
        if (item->platform() != kCustomized)
            continue;
        const LiveCustomizedConfig::Config config = customizedConfigs_.value(item->id());
        StoredPushUrl stored = storedPushUrl(config.url, config.key);
        // An address beside a key that did not open was cut from that key
        // when it was stored: it stands as it is.
        if (!config.sealedKey.isEmpty())
            stored = {config.url, QString(), stored.urlProtected};
        // Stored protected: only this user on this machine can read it.
        const std::optional<QString> key =
            config.sealedKey.isEmpty() ? vx::dataprotection::protectText(stored.key) : config.sealedKey;
        const std::optional<QString> url = !config.sealedUrl.isEmpty() ? config.sealedUrl
                                           : stored.urlProtected       ? vx::dataprotection::protectText(stored.url)
                                                                       : stored.url;
        if (!key || !url)
            return std::nullopt;
        array.append(QJsonObject{
            {QStringLiteral("ID"), config.id},
            {QStringLiteral("RTMPName"), config.name},
            {QStringLiteral("RTMPURL"), *url},
            {QStringLiteral("StreamingKey"), *key},
            {QStringLiteral("PlatformIcon"), config.iconName},
        });
    }
    return QJsonObject{{QStringLiteral("array"), array}};
}

void LiveVM::writeJson()
{
    const std::optional<QJsonObject> object = toJson();
    if (!object) {
        qWarning() << "[LiveVM] A stream key cannot be protected; live.json is left as it is";
        return;
    }
    // A file the user's targets may still be in, unreadable now, is kept
    // aside rather than replaced.
    if (!FileStoreManager::setAsideUnreadableJsonFile(jsonPath_)
        || !FileStoreManager::writePrivateJsonDocumentToFile(jsonPath_, QJsonDocument(*object))) {
        qWarning() << "Coundn't open json file." << jsonPath_;
    }
}

// --- targets -----------------------------------------------------------------------

void LiveVM::appendLiveItem(LiveItem *item)
{
    connect(item, &LiveItem::playingChanged, this, &LiveVM::on_playingChanged);
    connect(item, &LiveItem::startFailed, this, &LiveVM::sigLiveStartFailed);
    m_liveList.append(item);
    emit liveListChanged(m_liveList);
}

void LiveVM::createCustomizedLiveItem(const LiveCustomizedConfig::Config &config)
{
    auto *item = new LiveItem;
    item->setPlatform(kCustomized);
    item->setPlatformIcon(QUrl(customIconUrl(config.iconName)));
    item->setName(config.name);
    item->setId(config.id);
    item->setRtmpUrl(pushUrl(config.url, config.key));
    item->setUnreadablePart(unreadablePartOf(config));
    appendLiveItem(item);
}

void LiveVM::creatLiveByOAuth(const QString &platform, const QString &userName, const QString &rtmpUrl,
                              const QString &streamKey)
{
    const QString url = pushUrl(rtmpUrl, streamKey);
    if (LiveItem *item = findLiveItemByPlatform(platform)) {
        item->setName(userName);
        item->setRtmpUrl(url);
        qInfo().noquote() << QStringLiteral("Updated existing LiveItem for platform: %1").arg(platform);
        return;
    }
    auto *item = new LiveItem;
    item->setPlatform(platform);
    item->setPlatformIcon(QUrl(platformIconPath(platform)));
    item->setName(userName);
    item->setId(nextId_++);
    item->setRtmpUrl(url);
    appendLiveItem(item);
    qInfo().noquote() << QStringLiteral("Created LiveItem for platform: %1, user: %2, url: %3")
                             .arg(platform, userName, redactedUrl(url));
}

LiveItem *LiveVM::findLiveItemByPlatform(const QString &platform) const
{
    for (LiveItem *item : m_liveList) {
        if (item->platform().compare(platform, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

LiveItem *LiveVM::findLiveItemByUrl(const QString &url) const
{
    for (LiveItem *item : m_liveList) {
        if (item->rtmpUrl() == url)
            return item;
    }
    return nullptr;
}

LiveItem *LiveVM::findLiveItemById(int id) const
{
    for (LiveItem *item : m_liveList) {
        if (item->id() == id)
            return item;
    }
    return nullptr;
}

void LiveVM::selectLiveAdd(QString Name, QString platformTitle)
{
    const PlatformRow *row = platformRow(Name);
    switch (row ? row->select : Action::Warn) {
    case Action::SignIn:
        loginPlatform(Name);
        break;
    case Action::CustomDialog:
        openCustomizedDialog(LiveCustomizedConfig::Config(), platformTitle);
        break;
    case Action::Warn:
        qWarning().noquote() << "Bug! No such name. " + Name;
        break;
    case Action::Nothing:
        break;
    }
}

void LiveVM::setLiveItem(QQuickItem *Item)
{
    liveItem_ = Item;
}

void LiveVM::openCustomizedDialog(const LiveCustomizedConfig::Config &config, const QString &platformTitle)
{
    if (!liveItem_) {
        qCritical() << "liveItem_" " is nullptr";
        return;
    }
    QMetaObject::invokeMethod(liveItem_, "openCustom", Qt::QueuedConnection, Q_ARG(QVariant, QVariant(config.id)),
                              Q_ARG(QVariant, QVariant(config.name)), Q_ARG(QVariant, QVariant(config.url)),
                              Q_ARG(QVariant, QVariant(config.key)), Q_ARG(QVariant, QVariant(config.iconName)),
                              Q_ARG(QVariant, QVariant(platformTitle)));
}

void LiveVM::editLive(int id)
{
    LiveItem *item = findLiveItemById(id);
    if (!item)
        return;
    const PlatformRow *row = platformRow(item->platform());
    switch (row ? row->edit : Action::Warn) {
    case Action::CustomDialog: {
        LiveCustomizedConfig::Config &config = customizedConfigs_[id];
        openCustomizedDialog(config, QString());
        break;
    }
    case Action::Warn:
        qWarning().noquote() << "Bug! No such name. " + item->platform();
        break;
    case Action::SignIn:
    case Action::Nothing:
        break;
    }
}

void LiveVM::removeLive(int id)
{
    if (LiveItem *item = findLiveItemById(id)) {
        const QString platform = item->platform();
        m_liveList.removeOne(item);
        // Its card may still be handling the click that led here.
        item->deleteLater();
        if (platform != kCustomized) {
            LivePlatformAccess::instance()->logoutPlatform(platform);
            qInfo().noquote() << QStringLiteral("Removed OAuth platform: %1, logged out to clear credentials")
                                     .arg(platform);
        }
    }
    emit liveListChanged(m_liveList);
    writeJson();
}

void LiveVM::customeConfirm(int id, QString name, QString url, QString key, QString iconName)
{
    // The key is the secret the URL carries: never in the log.
    qInfo().noquote() << QStringLiteral("id = %1 name = %2 url = %3 key = %4 iconName = %5")
                             .arg(QString::number(id), name, redactedUrl(url),
                                  key.isEmpty() ? QString() : QStringLiteral("<hidden>"), iconName);
    // Kept as the file keeps it, so that the form shows the same before and
    // after a restart; pushed as typed.
    const StoredPushUrl stored = storedPushUrl(url, key);
    if (LiveItem *item = findLiveItemById(id)) {
        LiveCustomizedConfig::Config config = typedConfig(id, name, stored, iconName);
        // Confirmed with the address and key the form was opened with (a
        // new name or icon): the stored ones stay, and with them what did
        // not open and was shown empty. Typed anew, they replace it.
        const LiveCustomizedConfig::Config before = customizedConfigs_.value(id);
        if (url == before.url && key == before.key) {
            config = before;
            config.name = name;
            config.iconName = iconName;
        } else if (key.isEmpty() && !before.sealedKey.isEmpty() && addressHoldsNoKey(url)) {
            // Only the address typed anew, the key field left as the form
            // showed it: the key that did not open stays, beside the new
            // address in the clear, for the key file that opens it.
            config = before;
            config.name = name;
            config.iconName = iconName;
            config.url = url;
            config.sealedUrl.clear();
        }
        item->setName(name);
        item->setRtmpUrl(pushUrl(config.url, config.key));
        item->setPlatformIcon(QUrl(customIconUrl(iconName)));
        item->setUnreadablePart(unreadablePartOf(config));
        customizedConfigs_.insert(id, config);
        writeJson();
        return;
    }
    const int newId = nextId_++;
    const LiveCustomizedConfig::Config config = typedConfig(newId, name, stored, iconName);
    customizedConfigs_.insert(newId, config);
    createCustomizedLiveItem(config);
    writeJson();
}

// --- platform sign-in --------------------------------------------------------------

void LiveVM::loginPlatform(QString platform)
{
    qInfo().noquote() << QStringLiteral("loginPlatform: %1").arg(platform);
    LivePlatformAccess::instance()->loginPlatform(platform);
}

void LiveVM::logoutPlatform(QString platform)
{
    qInfo().noquote() << QStringLiteral("logoutPlatform: %1").arg(platform);
    LivePlatformAccess::instance()->logoutPlatform(platform);
    const LoggedInSignal changed =
        platform.compare(QLatin1String("X"), Qt::CaseInsensitive) == 0 ? &LiveVM::twitterLoggedInChanged
                                                                        : loggedInSignalOf(platform);
    if (changed)
        emit(this->*changed)();
}

bool LiveVM::isPlatformLoggedIn(QString platform)
{
    return LivePlatformAccess::instance()->isLoggedIn(platform);
}

void LiveVM::endWaitingDisplay()
{
    setIsWaitingAuth(false);
    setPendingAuthPlatform(QString());
    setPendingAuthPlatformIcon(QString());
}

void LiveVM::clearPendingLogin()
{
    pendingLoginPlatform_.clear();
    pendingUserName_.clear();
}

void LiveVM::cancelPendingAuth()
{
    qInfo().noquote() << QStringLiteral("User cancelled pending auth for platform: %1").arg(m_pendingAuthPlatform);
    authCancelled_ = true;
    endWaitingDisplay();
    if (!pendingLoginPlatform_.isEmpty())
        LivePlatformAccess::instance()->logoutPlatform(pendingLoginPlatform_);
    clearPendingLogin();
}

void LiveVM::onPlatformLoginStarted(QString platform)
{
    qInfo().noquote() << QStringLiteral("OAuth login started for platform: %1").arg(platform);
    pendingLoginPlatform_ = platform;
    authCancelled_ = false;
    setIsWaitingAuth(true);
    setPendingAuthPlatform(platform);
    setPendingAuthPlatformIcon(platformIconPath(platform));
    emit sigOAuthLoginStarted(platform);
}

void LiveVM::onPlatformLoggedIn(QString platform, QString userName)
{
    qInfo().noquote() << QStringLiteral("OAuth login succeeded for platform: %1, user: %2").arg(platform, userName);
    pendingUserName_ = userName;
    if (const LoggedInSignal changed = loggedInSignalOf(platform))
        emit(this->*changed)();
}

void LiveVM::onPlatformLoginFailed(QString platform, QString error)
{
    qInfo().noquote() << QStringLiteral("OAuth login failed for platform: %1, error: %2").arg(platform, error);
    endWaitingDisplay();
    clearPendingLogin();
    emit sigOAuthLoginCompleted(platform, false, error);
}

void LiveVM::onStreamReady(QString platform, QString rtmpUrl, QString streamKey)
{
    qInfo().noquote() << QStringLiteral("Stream ready for platform: %1, rtmpUrl: %2")
                             .arg(platform, redactedUrl(rtmpUrl));
    endWaitingDisplay();
    LivePlatformAccess *platforms = LivePlatformAccess::instance();
    if (authCancelled_) {
        qInfo().noquote()
            << QStringLiteral("Auth was cancelled by user, not creating LiveItem, logging out platform: %1")
                   .arg(platform);
        platforms->logoutPlatform(platform);
        authCancelled_ = false;
        clearPendingLogin();
        return;
    }
    if (!platforms->isLoggedIn(platform)) {
        qInfo().noquote() << QStringLiteral("Ignoring stale stream info for platform %1: no longer logged in "
                                            "(removed/logged out while request was in flight)")
                                 .arg(platform);
        clearPendingLogin();
        return;
    }
    const QString name = pendingUserName_.isEmpty() ? platforms->userName(platform) : pendingUserName_;
    creatLiveByOAuth(platform, name, rtmpUrl, streamKey);
    if (LiveItem *item = findLiveItemByPlatform(platform))
        item->setNeedsRefresh(false);
    if (!pendingLoginPlatform_.isEmpty())
        emit sigOAuthLoginCompleted(platform, true, QString());
    clearPendingLogin();
}

void LiveVM::onStreamFailed(QString platform, QString error)
{
    qInfo().noquote() << QStringLiteral("Stream info failed for platform: %1, error: %2").arg(platform, error);
    endWaitingDisplay();
    restoreLiveItemFromCache(platform);
    emit sigOAuthLoginCompleted(platform, false, error);
    clearPendingLogin();
}

bool LiveVM::restoreLiveItemFromCache(const QString &platform)
{
    if (findLiveItemByPlatform(platform))
        return false;
    LivePlatformAccess *platforms = LivePlatformAccess::instance();
    const LivePlatform::StreamInfo cached = platforms->streamInfo(platform);
    if (cached.rtmpUrl.isEmpty() || cached.streamKey.isEmpty())
        return false;
    creatLiveByOAuth(platform, platforms->userName(platform), cached.rtmpUrl, cached.streamKey);
    // The cached key may be stale: the target fetches a fresh one as it starts.
    if (LiveItem *item = findLiveItemByPlatform(platform))
        item->setNeedsRefresh(true);
    qInfo().noquote() << QStringLiteral("Restored LiveItem for platform: %1 from cached stream info").arg(platform);
    return true;
}

void LiveVM::refreshOAuthTokensOnStartup()
{
    qInfo() << "Refreshing OAuth tokens on startup...";
    LivePlatformAccess *platforms = LivePlatformAccess::instance();
    for (const QString &platform : platforms->platformDisplayNames()) {
        if (platforms->isLoggedIn(platform)) {
            qInfo().noquote() << QStringLiteral("Platform %1 is logged in, requesting stream info...").arg(platform);
            platforms->requestStream(platform);
        } else if (platforms->needsRelogin(platform)) {
            qInfo().noquote()
                << QStringLiteral("Platform %1 token expired, refreshing before restoring stream info...")
                       .arg(platform);
            platforms->refreshPlatformToken(platform);
        }
    }
}

// --- pushers and reconnection ------------------------------------------------------

void LiveVM::onPusherEventRecv(QString url, int event, int errType, int errCode)
{
    const QString redacted = redactedUrl(url);
    qInfo().noquote() << QStringLiteral("url:%1 event:%2 errType:%3 errCode:%4")
                             .arg(redacted)
                             .arg(event)
                             .arg(errType)
                             .arg(errCode);
    if ((errType != kVideoWriteFailed && errType != kAudioWriteFailed) || errCode != kBrokenPipe)
        return;
    qInfo().noquote()
        << QStringLiteral("Network disconnected error detected during write, starting reconnect for url:%1")
               .arg(redacted);
    startReconnect(url);
}

void LiveVM::startReconnect(const QString &url)
{
    if (reconnectTimer_->isActive() && reconnectUrl_ != url)
        stopReconnect();
    if (reconnectUrl_ != url) {
        reconnectUrl_ = url;
        reconnectCount_ = 0;
    }
    qInfo().noquote() << QStringLiteral("Starting reconnect attempt for url:%1, count:%2/%3")
                             .arg(redactedUrl(url))
                             .arg(reconnectCount_ + 1)
                             .arg(kMaxReconnectAttempts);
    reconnectTimer_->start(reconnectIntervalMs_);
}

bool LiveVM::networkOnline() const
{
    if (online_)
        return online_();
    const QNetworkInformation *information = QNetworkInformation::instance();
    return information && information->reachability() == QNetworkInformation::Reachability::Online;
}

void LiveVM::onReconnectTimeout()
{
    ++reconnectCount_;
    const QString redacted = redactedUrl(reconnectUrl_);
    qInfo().noquote() << QStringLiteral("Reconnect timeout, attempt %1/%2 for url:%3")
                             .arg(reconnectCount_)
                             .arg(kMaxReconnectAttempts)
                             .arg(redacted);
    if (networkOnline()) {
        qInfo().noquote()
            << QStringLiteral("Network is reachable, attempting to resume streaming for url:%1").arg(redacted);
        LiveItem *item = findLiveItemByUrl(reconnectUrl_);
        if (item && item->playing()) {
            AvDeviceManager::getInstance()->enablePusher(reconnectUrl_, true);
            qInfo().noquote() << QStringLiteral("Pusher re-enabled for url:%1").arg(redacted);
        }
        stopReconnect();
        return;
    }
    if (reconnectCount_ < kMaxReconnectAttempts) {
        qInfo() << "Network not reachable, scheduling next reconnect attempt";
        reconnectTimer_->start(reconnectIntervalMs_);
        return;
    }
    qInfo().noquote() << QStringLiteral("Max reconnect attempts reached for url:%1, stopping").arg(redacted);
    const QString url = reconnectUrl_;
    stopReconnect();
    if (LiveItem *item = findLiveItemByUrl(url))
        item->setPlaying(false);
}

void LiveVM::stopReconnect()
{
    reconnectTimer_->stop();
    reconnectUrl_.clear();
    reconnectCount_ = 0;
}

void LiveVM::on_playingChanged()
{
    bool anyPlaying = false;
    for (const LiveItem *item : std::as_const(m_liveList)) {
        if (item->playing()) {
            anyPlaying = true;
            continue;
        }
        if (!reconnectUrl_.isEmpty() && item->rtmpUrl() == reconnectUrl_) {
            qInfo().noquote()
                << QStringLiteral("User stopped live, cancelling reconnect for url:%1").arg(redactedUrl(reconnectUrl_));
            stopReconnect();
        }
    }
    setHavePlaying(anyPlaying);
}

void LiveVM::onPusherTimeRecv(QString url, qulonglong ms)
{
    qInfo().noquote() << QStringLiteral("url:%1 event:%2").arg(redactedUrl(url)).arg(ms);
    for (LiveItem *item : std::as_const(m_liveList)) {
        if (item->rtmpUrl() == url && item->playing()) {
            // Past a day the time is not valid and the text is empty.
            item->setPlayTimeStr(QTime::fromMSecsSinceStartOfDay(int(ms)).toString(kTimeFormat));
            return;
        }
    }
}

void LiveVM::onPusherFailed(QString url)
{
    if (const LiveItem *item = findLiveItemByUrl(url)) {
        qInfo().noquote()
            << QStringLiteral("Pusher failed for platform: %1, url: %2").arg(item->platform(), redactedUrl(url));
    }
}
