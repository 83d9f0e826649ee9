/*
 * Keeps the process-wide region and the API host that cloud calls use, each behind its own
 * read-write lock so any thread can read them. initialize picks the region from the edition flag
 * or a test override and installs the matching provider. It then does one of three things: posts a
 * signed IP-check request (release, global), keeps the provider's default host (release,
 * domestic), or stores a configured test host and sets test mode. hostFor ranks the sources:
 * resolved host, then provider default, then the fallback setting. switchRegion swaps the provider
 * and writes region.json, which loadPersistedRegion reads back.
 */
#include "RegionManager.h"

#include "CloudApi.h"
#include "RegionProviders.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXApplication.h"
#include "app/code/model/AppConfig.h"
#include "frameworks/qt/tool/WallClock.h"
#include "frameworks/upgrade/network/HttpClient.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

namespace {

// -1: not overridden, 0: false, 1: true.
std::atomic<int> g_editionOverride{-1};
std::atomic<int> g_releaseOverride{-1};

// Encodes nullopt as -1 and false/true as 0/1, so one atomic load tells an override from no
// override.
int toOverride(std::optional<bool> value)
{
    return value ? int(*value) : -1;
}

// The case numbers match HostSource (0 IpResolved, 1 RegionDefault); Fallback and any other value
// take the default label.
const char *sourceLabel(int source)
{
    switch (source) {
    case 0:
        return "ip-resolved";
    case 1:
        return "region-default";
    default:
        return "fallback-apiasia";
    }
}

// cleanPath normalises the join, because RegionFileName starts with a slash and a trailing
// separator on the config path would otherwise double it.
QString regionFilePath()
{
    return QDir::cleanPath(FileStoreManager::getConfigPath() + CloudApi::RegionFileName);
}

// Sixteen characters from the 36 digits and lowercase letters; bounded(36u) yields 0..35, always
// an index inside kAlphabet before its terminator.
QString randomContent()
{
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString content;
    for (int i = 0; i < 16; ++i)
        content.append(QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(36u)]));
    return content;
}

// A host the HTTP client would send to: HTTPS, or plain HTTP where the
// client allows it (loopback, or any host in a developer build).
bool isUsableHost(const QString &host)
{
    // StrictMode rejects malformed input instead of repairing it, and a value without scheme and
    // authority parses as a path with an empty host, so it is refused.
    const QUrl url(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Any other scheme, or http the client would not send to, is refused.
    return scheme == QLatin1String("http") && vx::http::plainHttpAllowed(url);
}

} // namespace

// Built on the first call with thread-safe static initialisation and destroyed at program exit, so
// every caller shares one instance.
RegionManager *RegionManager::getInstance()
{
    static RegionManager instance;
    return &instance;
}

RegionManager::RegionManager() = default;

RegionManager::~RegionManager() = default;

void RegionManager::setEditionForTesting(std::optional<bool> internal)
{
    g_editionOverride.store(toOverride(internal));
}

void RegionManager::setReleaseModeForTesting(std::optional<bool> releaseMode)
{
    g_releaseOverride.store(toOverride(releaseMode));
}

// Each piece is reset under the same lock its readers take. With m_provider dropped, hostFor
// answers with the fallback setting until initialize or switchRegion installs a provider again.
void RegionManager::resetForTests()
{
    setEditionForTesting(std::nullopt);
    setReleaseModeForTesting(std::nullopt);
    RegionManager *manager = getInstance();
    {
        QWriteLocker locker(&manager->m_regionLock);
        manager->m_region = RegionType::Global;
        manager->m_provider.reset();
    }
    {
        QWriteLocker locker(&manager->m_hostLock);
        manager->m_resolvedHost.clear();
    }
    manager->m_testMode.store(false);
    QMutexLocker locker(&manager->m_logMutex);
    manager->m_lastLoggedHost.clear();
    manager->m_lastLoggedSource = -1;
}

bool RegionManager::releaseMode()
{
    // A non-negative override wins (0 false, 1 true); -1 defers to the application configuration.
    const int releaseOverride = g_releaseOverride.load();
    return releaseOverride >= 0 ? releaseOverride != 0 : AppConfig::getInstance()->ReleaseMode();
}

void RegionManager::initialize()
{
    // Without an override or an application object the edition counts as internal, which gives the
    // domestic region.
    bool internal = true;
    if (const int edition = g_editionOverride.load(); edition >= 0)
        internal = edition != 0;
    else if (const VXApplication *app = VXApplication::getInstance())
        internal = app->getInternal();
    // applyRegion also installs the provider, so hostFor has a region default before any IP answer
    // arrives.
    applyRegion(internal ? RegionType::Domestic : RegionType::Global);

    const bool release = releaseMode();

    qInfo() << "[RegionManager] initialized, region:" << int(currentRegion()) << "internal=" << internal
            << "release=" << release;

    // Only the production global app asks the IP check; the request is asynchronous, and until a
    // usable reply lands apiHost keeps returning the provider default.
    if (release && !internal) {
        qInfo() << "[RegionManager] dispatch resolveApiHostByIp: production global app";
        resolveApiHostByIp();
    } else if (release) {
        qInfo() << "[RegionManager] skip resolveApiHostByIp: production domestic app, use provider default host";
    } else {
        // Set before the test host is stored, so a late IP-check reply is dropped and apiUrl stops
        // preferring the resolved slot, which now holds the test host.
        m_testMode.store(true);
        qInfo() << "[RegionManager] skip resolveApiHostByIp: test mode, use fixed test host instead";
        applyTestHost();
    }
}

void RegionManager::applyTestHost()
{
    // The test host goes into the resolved slot, so apiHost returns it ahead of the provider
    // default; an empty setting is skipped by hostFor, which then falls through to the provider
    // default.
    const QString host = CloudSettings::value(AppConfig::getInstance()->isTestUseWan() ? CloudSetting::WanTestHost
                                                                                      : CloudSetting::LanTestHost);
    {
        QWriteLocker locker(&m_hostLock);
        m_resolvedHost = host;
    }
    emit apiHostResolved(host);
    qInfo().noquote() << "[RegionManager] test mode, host:" << host;
}

void RegionManager::applyRegion(RegionType region)
{
    // Region and provider change under one write lock, so readers never see them mismatched;
    // replacing m_provider destroys the previous provider object.
    QWriteLocker locker(&m_regionLock);
    m_region = region;
    std::unique_ptr<IRegionProvider> provider;
    switch (region) {
    case RegionType::Domestic:
        provider = std::make_unique<DomesticRegionProvider>();
        break;
    case RegionType::Global:
        provider = std::make_unique<GlobalRegionProvider>();
        break;
    default:
        return;
    }
    m_provider = std::move(provider);
}

void RegionManager::resolveApiHostByIp()
{
    // The signed message is the random content followed by the decimal millisecond timestamp
    // (content "abc" and 42 give "abc42"). Its HMAC-SHA256 under the region signing key,
    // Base64-encoded, travels beside both parts so the server can recompute it.
    const QString content = randomContent();
    const qint64 timestamp = vx::wallclock::nowMs();
    const QByteArray message = (content + QString::number(timestamp)).toUtf8();
    const QByteArray key = CloudSettings::value(CloudSetting::RegionSigningKey).toUtf8();
    const QString signature = QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toBase64());

    const QJsonObject body{
        {QStringLiteral("content"), content},
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("signature"), signature},
    };
    const QString url = CloudApi::ipCheckUrl();
    qInfo().noquote() << "[RegionManager] resolveApiHostByIp POST" << vx::http::redactText(url) << "ts=" << timestamp;

    // The success callback captures this, the process-wide instance; a transport failure only
    // logs, so the host stays on whatever it was.
    HttpClient(url)
        .header(QStringLiteral("Content-Type"), QStringLiteral("application/json"))
        .json(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)))
        .success([this](const QString &reply) { onIpCheckReply(reply); })
        .fail([](const QString &error, int code) {
            qWarning().noquote() << "[RegionManager] resolveApiHostByIp FAIL: qtErr=" << code
                                 << "error=" << vx::http::redactText(error);
        })
        .post();
}

void RegionManager::onIpCheckReply(const QString &body)
{
    // Every rejection below logs and returns without touching m_resolvedHost or emitting
    // apiHostResolved.
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (!document.isObject()) {
        qWarning().noquote() << "[RegionManager] resolveApiHostByIp FAIL: invalid JSON response,"
                             << "raw=" << vx::http::redactText(body);
        return;
    }
    const QJsonObject object = document.object();
    // A missing or non-numeric code reads as -1, so only an explicit 0 counts as success.
    const int code = object.value(QLatin1String("code")).toInt(-1);
    if (code != 0) {
        qWarning().noquote() << "[RegionManager] resolveApiHostByIp FAIL: server returned code=" << code
                             << "msg=" << object.value(QLatin1String("msg")).toString();
        return;
    }

    const QJsonObject data = object.value(QLatin1String("data")).toObject();
    const QString host = data.value(QLatin1String("host")).toString();
    const QString country = data.value(QLatin1String("country_code")).toString();
    const QString ip = data.value(QLatin1String("ip")).toString();

    // The reply is asynchronous: if test mode is set by the time it arrives, the stored test host
    // must not be overwritten.
    if (m_testMode.load()) {
        qInfo().noquote() << "[RegionManager] resolveApiHostByIp DROP: response arrived but test mode is now active,"
                             " keeping test host. server-host="
                          << host;
        return;
    }
    if (host.isEmpty()) {
        qWarning().noquote() << "[RegionManager] resolveApiHostByIp FAIL: server returned empty host. ip=" << ip
                             << "country=" << country;
        return;
    }
    // The host steers every later call, passwords included: only one the
    // HTTP client would send to is taken.
    if (!isUsableHost(host)) {
        qWarning().noquote() << "[RegionManager] resolveApiHostByIp FAIL: refused host"
                             << "host=" << vx::http::redactText(host);
        return;
    }

    {
        // Stored before the signal, so handlers of apiHostResolved that call apiHost already get
        // the new host.
        QWriteLocker locker(&m_hostLock);
        m_resolvedHost = host;
    }
    emit apiHostResolved(host);
    qInfo().noquote() << "[RegionManager] resolveApiHostByIp OK:"
                      << "host=" << host << "ip=" << ip << "country=" << country;
}

// Writes where the answer came from into source. useResolved false skips the resolved slot
// entirely. The two locks are taken one after the other, never together, so no lock order is
// needed. Example: resolved slot empty and provider default empty give source Fallback and the
// global API host setting.
QString RegionManager::hostFor(bool useResolved, HostSource &source) const
{
    if (useResolved) {
        QReadLocker locker(&m_hostLock);
        if (!m_resolvedHost.isEmpty()) {
            source = IpResolved;
            return m_resolvedHost;
        }
    }
    {
        QReadLocker locker(&m_regionLock);
        if (m_provider) {
            const QString host = m_provider->defaultApiHost();
            if (!host.isEmpty()) {
                source = RegionDefault;
                return host;
            }
        }
    }
    source = Fallback;
    return CloudApi::fallbackApiHost();
}

QString RegionManager::apiHost() const
{
    HostSource source = Fallback;
    const QString result = hostFor(true, source);

    // The mutex guards only the last logged pair: repeated identical answers log once, while the
    // same host reached from a different source logs again.
    QMutexLocker locker(&m_logMutex);
    if (result == m_lastLoggedHost && int(source) == m_lastLoggedSource)
        return result;
    qInfo().noquote() << "[RegionManager] apiHost ->" << result << "(source:" << sourceLabel(source) << ")";
    m_lastLoggedHost = result;
    m_lastLoggedSource = int(source);
    return result;
}

QString RegionManager::apiUrl() const
{
    HostSource source = Fallback;
    // In test mode the resolved slot holds the test host, so it is skipped and the answer is the
    // provider default or the fallback.
    return hostFor(!m_testMode.load(), source);
}

RegionType RegionManager::currentRegion() const
{
    QReadLocker locker(&m_regionLock);
    return m_region;
}

IRegionProvider *RegionManager::provider() const
{
    // The lock covers only reading the pointer; the object itself is destroyed by the next
    // applyRegion.
    QReadLocker locker(&m_regionLock);
    return m_provider.get();
}

void RegionManager::switchRegion(RegionType to)
{
    // No signals and no file write when the region is unchanged.
    if (currentRegion() == to)
        return;
    const RegionType from = currentRegion();
    // regionWillChange fires while the old provider is still installed, so listeners can still
    // read it; persisting and regionDidChange follow the swap.
    emit regionWillChange(from, to);
    applyRegion(to);
    persistRegion(to);
    emit regionDidChange(to);
    qInfo() << "[RegionManager] region switched from" << int(from) << "to" << int(to);
}

void RegionManager::persistRegion(RegionType region) const
{
    const QString path = regionFilePath();
    // Stores {"region": 0 or 1}; a failed write only logs, and the in-memory region has already
    // switched.
    const QJsonObject object{{CloudApi::RegionKey, int(region)}};
    if (!FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(object), QJsonDocument::Compact))
        qWarning().noquote() << "[RegionManager] failed to save region config:" << path;
}

RegionType RegionManager::loadPersistedRegion()
{
    // A missing, unreadable or non-object file, a missing key (read as -1) or any value other than
    // 0 or 1 all give Global. The manager's own state is not touched.
    const QJsonDocument document = FileStoreManager::readJsonDocumentFromFile(regionFilePath());
    if (!document.isObject())
        return RegionType::Global;
    switch (document.object().value(CloudApi::RegionKey).toInt(-1)) {
    case 0:
        return RegionType::Domestic;
    case 1:
        return RegionType::Global;
    default:
        return RegionType::Global;
    }
}
