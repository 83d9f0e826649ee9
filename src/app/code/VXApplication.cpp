/*
 * Sets up the application object, reads the "internal" flag from the shipped internal.json and
 * then fetches an update description to decide whether to offer a newer build. The description
 * address is a process-wide override when one is set, otherwise the Web host over HTTPS in release
 * mode or the Test host on a fixed port. The reply is parsed into ServerVersionInfo, and the win
 * entry chosen by m_internal (cn when internal, intl otherwise) is compared with the running
 * version. If that entry is newer, serverVersion is emitted. notify times every event delivery,
 * and quitting goes through quitLater, which flushes pending writes before the loop ends.
 */
#include "VXApplication.h"

#include "LifecycleSteps.h"
#include "SupportDeviceConfig.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/AppConfig.h"
#include "app/code/tool/utils/VersionUtils.h"
#include "frameworks/qt/tool/MonotonicClock.h"
#include "frameworks/upgrade/network/HttpClient.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QThread>

namespace {

// notify logs any single event delivery that takes at least this many milliseconds.
constexpr qint64 kSlowEventMs = 50;
// Appended to appVersion() when the offered version contains "Beta": server "1.2.0-Beta.17"
// against app "1.2.0" compares as 17 against 16, so it counts as newer.
const QString kPreReleaseSuffix = QStringLiteral("-Beta.16");
const QString kUpdatePath = QStringLiteral("/device_software/TAVRO_STUDIO/device_upgrade_TAVROSTUDIO_2.json");
const QString kTestUpdatePath = QStringLiteral("/TAVRO_STUDIO/device_upgrade_TAVROSTUDIO_2.json");
constexpr int kTestServerPort = 8081;

// Guards g_updateUrlOverride, which setUpdateDescriptionUrl writes and updateDescriptionUrl reads;
// an empty value means no override.
QMutex g_urlMutex;
QString g_updateUrlOverride;

// Keys that are missing or of the wrong type give false or empty strings. Release notes are read
// only from an object, and their non-string values become empty strings.
EditionVersionInfo parseEdition(const QJsonObject &object)
{
    EditionVersionInfo info;
    info.forceUpdate = object.value(QStringLiteral("force_update")).toBool(false);
    info.forceUpdateBelowVersion = object.value(QStringLiteral("force_update_below_version")).toString();
    info.version = object.value(QStringLiteral("version")).toString();
    info.url = object.value(QStringLiteral("url")).toString();
    info.md5 = object.value(QStringLiteral("md5")).toString();
    const QJsonValue notes = object.value(QStringLiteral("release_notes_i18n"));
    if (notes.isObject()) {
        const QJsonObject notesObject = notes.toObject();
        for (auto it = notesObject.begin(); it != notesObject.end(); ++it)
            info.releaseNotes.insert(it.key(), it.value().toString());
    }
    return info;
}

// A missing or non-object "cn" or "intl" leaves that edition default-constructed.
PlatformVersionInfo parsePlatform(const QJsonObject &object)
{
    PlatformVersionInfo info;
    const QJsonValue cn = object.value(QStringLiteral("cn"));
    if (cn.isObject())
        info.cn = parseEdition(cn.toObject());
    const QJsonValue intl = object.value(QStringLiteral("intl"));
    if (intl.isObject())
        info.intl = parseEdition(intl.toObject());
    return info;
}

QString editionLogText(const QString &label, const EditionVersionInfo &info)
{
    // The url is redacted before it reaches the log.
    return QStringLiteral(" | %1: force_update:%2 force_update_below_version:%3 version:%4 url:%5 md5:%6")
        .arg(label)
        .arg(int(info.forceUpdate))
        .arg(info.forceUpdateBelowVersion, info.version, vx::http::redactText(info.url), info.md5);
}

// Parts that are not whole numbers count as 0, so "1.3rc" compares equal to "1.0".
int toNumberOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

QString ServerVersionInfo::logText() const
{
    // Covers the mac and win platforms, each with its cn and intl editions.
    return QStringLiteral("need_upgrade:%1").arg(int(needUpgrade)) + editionLogText(QStringLiteral("mac.cn"), mac.cn)
           + editionLogText(QStringLiteral("mac.intl"), mac.intl) + editionLogText(QStringLiteral("win.cn"), win.cn)
           + editionLogText(QStringLiteral("win.intl"), win.intl);
}

VXApplication::VXApplication(int &argc, char **argv)
    : QGuiApplication(argc, argv)
{
    // Registered by name so ServerVersionInfo can be carried through queued signal connections.
    qRegisterMetaType<ServerVersionInfo>("ServerVersionInfo");
    // What a version resource would report; cloud requests send it.
    setApplicationVersion(appResourceVersion());
    VXGlobalSignalSlot::getInstance();
    // Read before checkAppVersion, so m_internal is settled before any reply picks the cn or intl
    // entry.
    readInternal();
    checkAppVersion();
}

VXApplication::~VXApplication()
{
    // Goes on an orderly end only, after the quit's first step has written
    // what was pending: this writes what the quit itself changed since.
    lifecycle::enterQuitStep("writing the changes made during the quit");
    lifecycle::flushPendingWrites();
}

VXApplication *VXApplication::getInstance()
{
    // Null when there is no application instance or the instance is not a VXApplication.
    return qobject_cast<VXApplication *>(QCoreApplication::instance());
}

bool VXApplication::notify(QObject *receiver, QEvent *event)
{
    // Taken now: delivery may consume and delete the event, or the receiver.
    const char *className = receiver && receiver->metaObject() ? receiver->metaObject()->className() : "null";
    // A null event is recorded as -1, which eventName reports as "Other".
    const int type = event ? int(event->type()) : -1;

    VXElapsedTimer timer;
    timer.start();
    const bool result = QGuiApplication::notify(receiver, event);
    const qint64 elapsed = timer.elapsed();

    if (elapsed >= kSlowEventMs) {
        // The comparison is against the application object's thread.
        const bool guiThread = QThread::currentThread() == thread();
        qWarning() << "[事件耗时]" << (guiThread ? "GUI线程" : "工作线程") << "单个事件处理耗时" << elapsed
                   << "ms, receiver:" << className << ", event:" << eventName(type).toUtf8().constData() << "("
                   << type << ")";
    }
    return result;
}

QString VXApplication::eventName(int type)
{
    // These are QEvent::Type values; only the listed ones get a name in the slow-event log.
    switch (type) {
    case 1:
        return QStringLiteral("Timer");
    case 2:
        return QStringLiteral("MouseButtonPress");
    case 3:
        return QStringLiteral("MouseButtonRelease");
    case 5:
        return QStringLiteral("MouseMove");
    case 6:
        return QStringLiteral("KeyPress");
    case 12:
        return QStringLiteral("Paint");
    case 14:
        return QStringLiteral("Resize");
    case 17:
        return QStringLiteral("Show");
    case 18:
        return QStringLiteral("Hide");
    case 31:
        return QStringLiteral("Wheel");
    case 43:
        return QStringLiteral("MetaCall");
    case 52:
        return QStringLiteral("DeferredDelete");
    case 76:
        return QStringLiteral("LayoutRequest");
    case 77:
        return QStringLiteral("UpdateRequest");
    case 78:
        return QStringLiteral("UpdateLater");
    case 206:
        return QStringLiteral("Expose");
    case 214:
        return QStringLiteral("AppStateChange");
    case 1000:
        return QStringLiteral("User");
    default:
        return QStringLiteral("Other");
    }
}

void VXApplication::readInternal()
{
    // Without a shipped configuration folder there is no file to read (and
    // no file at the root of the file system to take instead).
    const QString folder = FileStoreManager::getApplicationConfigPath();
    if (folder.isEmpty()) {
        qInfo() << "No shipped configuration folder, internal stays" << m_internal;
        return;
    }
    readInternalFile(folder + QStringLiteral("/internal.json"));
}

// If the file cannot be opened or is not a JSON object, m_internal stays unchanged, and it changes
// only when "internal" is a boolean.
void VXApplication::readInternalFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Coundn't open json file." << filePath;
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (document.isObject()) {
        const QJsonValue internal = document.object().value(QStringLiteral("internal"));
        if (internal.isBool())
            m_internal = internal.toBool();
    } else {
        qWarning() << "doc is not a json file." << document.toJson(QJsonDocument::Indented);
    }
    file.close();
    qInfo() << "read json finish.";
}

QString VXApplication::updateDescriptionUrl(bool releaseMode)
{
    {
        QMutexLocker locker(&g_urlMutex);
        if (!g_updateUrlOverride.isEmpty())
            return g_updateUrlOverride;
    }
    using UpgradeServerPolicy::FirmwareServer;
    if (releaseMode)
        return QStringLiteral("https://%1%2").arg(UpgradeServerPolicy::firmwareServerHost(FirmwareServer::Web), kUpdatePath);
    return QStringLiteral("http://%1:%2%3")
        .arg(UpgradeServerPolicy::firmwareServerHost(FirmwareServer::Test))
        .arg(kTestServerPort)
        .arg(kTestUpdatePath);
}

// Passing an empty url clears the override and returns to the computed address.
void VXApplication::setUpdateDescriptionUrl(const QString &url)
{
    QMutexLocker locker(&g_urlMutex);
    g_updateUrlOverride = url;
}

void VXApplication::resetForTests()
{
    m_internal = true;
    m_serverVersionInfo = ServerVersionInfo();
}

void VXApplication::checkAppVersion()
{
    const QString url = updateDescriptionUrl(AppConfig::getInstance()->ReleaseMode());
    qInfo() << QStringLiteral("checkAppVersion upgradeURL:%1").arg(vx::http::redactText(url));

    // Plain HTTP off this host is refused by the client itself, outside
    // developer builds; the refusal arrives as a failure.
    QPointer<VXApplication> self(this);
    // The QPointer makes the success callback do nothing if the application is gone before the
    // reply arrives.
    HttpClient(url)
        .success([self](const QString &reply) {
            if (self)
                self->onUpdateDescription(reply);
        })
        .fail([](const QString &error, int errorCode) {
            qInfo() << "get app upgrade json error!" << error << errorCode;
        })
        .get();
}

void VXApplication::onUpdateDescription(const QString &reply)
{
    // parseVersionJson returns false before writing anything, so a bad reply leaves
    // m_serverVersionInfo as it was.
    if (!parseVersionJson(reply, m_serverVersionInfo))
        return;
    qInfo() << "ServerVersionInfo =" << m_serverVersionInfo.logText();

    // This is a reference, so setting forceUpdate below changes the stored info that is emitted.
    // Only the win entries are consulted.
    EditionVersionInfo &entry = m_internal ? m_serverVersionInfo.win.cn : m_serverVersionInfo.win.intl;
    qInfo() << QStringLiteral("version:%1").arg(entry.version);
    // When the entry is not newer, needUpgrade is left unchanged and nothing is emitted.
    if (!isVersionNewerThanApp(entry.version))
        return;
    // Older than the lowest version that may stay: the update is forced.
    if (!entry.forceUpdate && isVersionNewerThanApp(entry.forceUpdateBelowVersion))
        entry.forceUpdate = true;
    m_serverVersionInfo.needUpgrade = true;
    emit serverVersion(m_serverVersionInfo);
}

bool VXApplication::parseVersionJson(const QString &reply, ServerVersionInfo &info) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8(), &error);
    // A reply that is valid JSON but an array gives an empty object and fails on "platforms"
    // below.
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "json parse error:" << error.errorString();
        return false;
    }
    const QJsonValue platforms = document.object().value(QStringLiteral("platforms"));
    if (!platforms.isObject()) {
        qWarning() << "platforms field missing or not an object";
        return false;
    }
    const QJsonObject platformsObject = platforms.toObject();
    const QJsonValue mac = platformsObject.value(QStringLiteral("mac"));
    // "mac" is required and "win" is optional, even though only win is used for the decision.
    if (!mac.isObject()) {
        qWarning() << "mac field missing or not an object";
        return false;
    }
    info.mac = parsePlatform(mac.toObject());
    const QJsonValue win = platformsObject.value(QStringLiteral("win"));
    if (win.isObject())
        info.win = parsePlatform(win.toObject());
    return true;
}

// Compares dot-separated parts numerically, treating missing parts as 0. "1.2" against "1.2.0" is
// equal, so the result is false; "1.10" against "1.9" is true because 10 > 9.
bool VXApplication::versionAppGreaterThan(const QString &versionA, const QString &versionB) const
{
    const QStringList partsA = versionA.split(QLatin1Char('.'));
    const QStringList partsB = versionB.split(QLatin1Char('.'));
    const qsizetype count = qMax(partsA.size(), partsB.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int a = i < partsA.size() ? toNumberOrZero(partsA.at(i)) : 0;
        const int b = i < partsB.size() ? toNumberOrZero(partsB.at(i)) : 0;
        qInfo() << QStringLiteral("part1:%1 part2:%2").arg(a).arg(b);
        if (a > b)
            return true;
        if (a < b)
            return false;
    }
    return false;
}

bool VXApplication::versionSuffixAppGreaterThan(const QString &versionA, const QString &versionB) const
{
    const auto base = [](const QString &version) {
        // The base is cut at "-Beta". The suffix starts at "Beta", and its number is whatever
        // follows the suffix's first dot.
        const qsizetype at = version.indexOf(QStringLiteral("-Beta"));
        return at >= 0 ? version.left(at) : version;
    };
    const auto suffix = [](const QString &version) {
        const qsizetype at = version.indexOf(QStringLiteral("Beta"));
        return at >= 0 ? version.mid(at) : QString();
    };
    const auto betaNumber = [](const QString &suffixText) {
        const qsizetype dot = suffixText.indexOf(QLatin1Char('.'));
        // "Beta.17" gives 17. A suffix without a dot, or no suffix at all, gives 0.
        return toNumberOrZero(dot >= 0 ? suffixText.mid(dot + 1) : suffixText);
    };

    const QString baseA = base(versionA);
    const QString suffixA = suffix(versionA);
    const QString baseB = base(versionB);
    const QString suffixB = suffix(versionB);
    qInfo() << QStringLiteral("Version1:%1 VersionSuffix1:%2").arg(baseA, suffixA);
    qInfo() << QStringLiteral("Version2:%1 VersionSuffix2:%2").arg(baseB, suffixB);

    // The bases decide first; only equal bases fall through to the beta numbers.
    if (versionAppGreaterThan(baseA, baseB))
        return true;
    if (versionAppGreaterThan(baseB, baseA))
        return false;
    const int numberA = betaNumber(suffixA);
    const int numberB = betaNumber(suffixB);
    qInfo() << QStringLiteral("VersionSuffix1:%1 VersionSuffix2:%2").arg(numberA).arg(numberB);
    return numberA > numberB;
}

bool VXApplication::isVersionNewerThanApp(const QString &version) const
{
    // An empty version, such as an absent force_update_below_version, is never newer.
    if (version.isEmpty())
        return false;
    if (version.contains(QStringLiteral("Beta")))
        return versionSuffixAppGreaterThan(version, appVersion() + kPreReleaseSuffix);
    // A version without "Beta" is compared with the plain appVersion(), so the app's pre-release
    // number plays no part.
    return versionAppGreaterThan(version, appVersion());
}

void VXApplication::quitLater()
{
    qInfo() << "VXApplication::quitLater";
    // Emitted synchronously so listeners act before the queued quit runs. Events already posted
    // are delivered before the lambda.
    emit readyQuit();
    QMetaObject::invokeMethod(
        this,
        [] {
            // Stores what is pending before the loop ends. The destructor later stores whatever
            // the quit itself changed.
            lifecycle::flushPendingWrites();
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}
