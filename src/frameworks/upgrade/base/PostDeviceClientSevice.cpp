/*
 * Queries the firmware server with a signed POST and turns its reply into a PostDeviceRemoteInfo.
 * The record holds firmware groups, release notes, gray-release serial numbers and app-version
 * ranges. getRemoteInfo either reads the local upgrade JSON or builds the request body with
 * requestBody, whose signature uses serviceKey. fromJson unwraps the server's code/data envelope
 * and fills the record. isNeedUpgrade then applies the gray-release list, the deny and allow
 * ranges and a dotted version comparison, in that order. countPackageFiles and downloadNeedFiles
 * walk every file of every group.
 */
#include "PostDeviceClientSevice.h"

#include "FirmwareQueryKey.h"
#include "VXDeviceUpgradeUtils.h"
#include "app/code/model/AppConfig.h"
#include "app/code/tool/utils/VersionUtils.h"
#include "frameworks/upgrade/network/HttpClient.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// The key the firmware server checks the query's signature with: the
// application configuration's "firmwareQueryKey" when it holds 32 lower-case
// hexadecimal digits, the build's otherwise. The value is never logged; it is
// checked again only when the configured text changes.
QByteArray serviceKey()
{
    // The three statics are shared by every caller and guarded together by mutex; checked stays
    // unset until the first call, so even an empty configuration is examined once.
    static std::mutex mutex;
    static std::optional<QString> checked;
    static QByteArray key;
    // Read outside the lock; only the comparison and the cache update are serialized.
    const QString configured = AppConfig::getInstance()->firmwareQueryKey();
    std::lock_guard<std::mutex> lock(mutex);
    // An optional compares with a QString by value, so text equal to the last one seen returns the
    // cached key without matching it again.
    if (checked == configured)
        return key;
    checked = configured;
    // anchoredPattern makes the whole text match, so 31 digits, 33 digits or any upper-case letter
    // fall back to the build's key.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
    if (configured.isEmpty()) {
        key = QByteArray(VXDeviceUpgrade::kFirmwareQueryKey);
    } else if (!pattern.match(configured).hasMatch()) {
        qWarning() << "[AppConfig] firmwareQueryKey is not 32 lower-case hexadecimal digits, the build's key is kept";
        key = QByteArray(VXDeviceUpgrade::kFirmwareQueryKey);
    } else {
        qInfo() << "[AppConfig] firmwareQueryKey set";
        // The pattern admits only ASCII hex digits, so the Latin-1 conversion keeps every
        // character.
        key = configured.toLatin1();
    }
    return key;
}

// {"content":…,"signature":…,"timestamp":…} in this order and without
// spaces, as the server reads it; the signature covers the content followed
// by the very timestamp the body carries.
QByteArray requestBody(const QByteArray &content, qint64 timestampMs)
{
    // content is written between quotes without escaping, so it must hold no quote or backslash.
    const QByteArray signature = hmacSha256Base64(serviceKey(), content, timestampMs);
    return QByteArrayLiteral("{\"content\":\"") + content + QByteArrayLiteral("\",\"signature\":\"") + signature
           + QByteArrayLiteral("\",\"timestamp\":") + QByteArray::number(timestampMs) + '}';
}

QList<QPair<QString, QString>> readRanges(const QJsonArray &array)
{
    QList<QPair<QString, QString>> ranges;
    for (const QJsonValue &value : array) {
        const QJsonObject range = value.toObject();
        const QString min = range.value(QStringLiteral("min")).toString();
        const QString max = range.value(QStringLiteral("max")).toString();
        // Ranges that isValidVersionRange rejects are dropped without a log line; a non-object
        // entry reads as an empty min and max.
        if (isValidVersionRange(min, max))
            ranges.append({min, max});
    }
    return ranges;
}


} // namespace

PostDeviceClientSevice::PostDeviceClientSevice(DeviceType type, bool useProductionServer,
                                               QPointer<QNetworkAccessManager> manager,
                                               bool multiGroupVersion)
    : AbstractDeviceClientSevice(type, useProductionServer, std::move(manager))
    , multiGroupVersion(multiGroupVersion)
{
}

PostDeviceClientSevice::~PostDeviceClientSevice() = default;

bool PostDeviceClientSevice::getRemoteInfo(RemoteInfoCallback callback)
{
    if (!callback) {
        qCritical() << "callback is null!";
        return false;
    }

    // A local document carries no code/data envelope, which is why fromJson is called with isLocal
    // true.
    if (localUpgrade) {
        QJsonObject object;
        if (!readLocalUpgradeJson(&object)) {
            callback(false, nullptr);
            return false;
        }
        PostDeviceRemoteInfo *info = fromJson(object, true);
        // fromJson may return null here, for example without a display_version; that is reported
        // as failure, yet the function returns true.
        callback(info != nullptr, info);
        return true;
    }

    const QString url = queryUrl();
    if (url.isEmpty()) {
        callback(false, nullptr);
        return false;
    }

    // The same milliseconds are both signed and written into the body.
    const qint64 timestamp = currentTimeMs();
    const QByteArray body = requestBody(randomDigitString(), timestamp);
    qDebug().noquote() << "请求体：" << vx::http::redactText(QString::fromLatin1(body));

    HttpClient client(url);
    // The body holds only ASCII, so the round trip through QString keeps every byte.
    client.json(QString::fromLatin1(body))
        .success([this, callback](const QString &text) {
            qDebug().noquote() << "get device upgrade json: " << vx::http::redactText(text);
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError) {
                qCritical() << "json error!";
                callback(false, nullptr);
                return;
            }
            const QJsonObject object = document.object();
            // The firmware addresses may be signed.
            qInfo().noquote() << "deviceJsonInfo: " << vx::http::redactText(text);
            // A non-zero server code or a missing display_version makes fromJson return null, and
            // that null is passed on with true, so receivers have to check the pointer.
            callback(true, fromJson(object, false));
        })
        .fail([callback](const QString &error, int code) {
            qCritical() << "get device upgrade json error!" << vx::http::redactText(error) << code;
            callback(false, nullptr);
        })
        .post();
    return true;
}

PostDeviceRemoteInfo *PostDeviceClientSevice::fromJson(QJsonObject json, bool isLocal)
{
    QJsonObject data = json;
    if (!isLocal) {
        // A missing code reads as 0, so an envelope without one counts as success.
        const int code = json.value(QStringLiteral("code")).toInt();
        if (code != 0) {
            qCritical().noquote() << "code=" << code << ", msg=" << json.value(QStringLiteral("msg")).toString();
            return nullptr;
        }
        data = json.value(QStringLiteral("data")).toObject();
    }
    // An empty or non-object data member yields no record.
    if (data.isEmpty())
        return nullptr;
    // display_version is required; it stays the offered version unless the firmware groups below
    // replace it.
    const QString displayVersion = data.value(QStringLiteral("display_version")).toString();
    if (displayVersion.isEmpty())
        return nullptr;

    auto *info = new PostDeviceRemoteInfo;
    info->version = displayVersion;

    const QJsonObject notes = data.value(QStringLiteral("release_notes_i18n")).toObject();
    for (auto it = notes.constBegin(); it != notes.constEnd(); ++it) {
        qDebug() << "Key:" << it.key() << "Value:" << it.value();
        // Keys are lower-cased, so "EN" and "en" share one entry; the later key in the object's
        // sorted order wins.
        if (it.value().isString())
            info->releaseNotes[it.key().toLower()] = it.value().toString();
    }

    const QJsonObject gray = data.value(QStringLiteral("gray_release")).toObject();
    if (!gray.isEmpty()) {
        // A non-boolean enabled reads as false; non-string serial numbers become empty strings.
        info->grayReleaseEnabled = gray.value(QStringLiteral("enabled")).toBool(false);
        for (const QJsonValue &sn : gray.value(QStringLiteral("sns")).toArray())
            info->graySns.append(sn.toString());
    }

    // The server describes this program's rules under the platform name
    // "Windows"; entries for other platforms do not concern it.
    for (const QJsonValue &value : data.value(QStringLiteral("platforms")).toArray()) {
        const QJsonObject platform = value.toObject();
        if (platform.value(QStringLiteral("platform")).toString() != QLatin1String("Windows"))
            continue;
        const QJsonObject rules = platform.value(QStringLiteral("rules")).toObject();
        // An empty rules object on a Windows entry ends the search, and no later Windows entry is
        // read.
        if (rules.isEmpty())
            break;
        const QJsonArray allow = rules.value(QStringLiteral("allow_ranges")).toArray();
        // Only a non-empty array replaces the ranges; with several Windows entries, a later
        // entry's ranges overwrite earlier ones.
        if (!allow.isEmpty())
            info->allowRanges = readRanges(allow);
        const QJsonArray deny = rules.value(QStringLiteral("deny_ranges")).toArray();
        if (!deny.isEmpty())
            info->denyRanges = readRanges(deny);
    }

    const QJsonArray firmwares = data.value(QStringLiteral("firmwares")).toArray();
    for (const QJsonValue &value : firmwares) {
        const QJsonObject entry = value.toObject();
        FirmwareItem item;
        // Only the low 8 bits of group are kept: 257 becomes 1.
        item.group = quint8(entry.value(QStringLiteral("group")).toInteger() & 0xFF);
        item.version = entry.value(QStringLiteral("version")).toString();
        for (const QJsonValue &fileValue : entry.value(QStringLiteral("list")).toArray()) {
            const QJsonObject file = fileValue.toObject();
            item.list.append({file.value(QStringLiteral("name")).toString(), file.value(QStringLiteral("url")).toString(),
                              file.value(QStringLiteral("md5")).toString()});
        }
        info->firmwares.append(item);
    }

    // One group's version replaces display_version. With several groups and multiGroupVersion set,
    // the groups are sorted and joined: groups 2 "1.1" and 1 "3.0" give "3.0/1.1". Without it,
    // display_version stays.
    if (firmwares.size() == 1) {
        info->version = info->firmwares.first().version;
    } else if (firmwares.size() > 1 && multiGroupVersion) {
        // stable_sort keeps groups with equal numbers in document order; the sorted order also
        // becomes the order of the downloads.
        std::stable_sort(info->firmwares.begin(), info->firmwares.end(),
                         [](const FirmwareItem &a, const FirmwareItem &b) { return a.group < b.group; });
        QStringList versions;
        for (const FirmwareItem &item : std::as_const(info->firmwares))
            versions.append(item.version);
        info->version = versions.join(QLatin1Char('/'));
    }
    return info;
}

bool PostDeviceClientSevice::checkByGrayRelease(const PostDeviceRemoteInfo *info, const VXDeviceLocalInfo &localInfo)
{
    // A disabled gray release or an empty list lets every device through; otherwise the serial
    // number must match exactly, case included.
    if (!info->grayReleaseEnabled || info->graySns.isEmpty())
        return true;
    if (info->graySns.contains(localInfo.sn, Qt::CaseSensitive)) {
        qDebug() << "Gray release contain sn";
        return true;
    }
    qDebug() << "Gray release not contain sn";
    return false;
}

bool PostDeviceClientSevice::checkByAppVerLimit(const PostDeviceRemoteInfo *info)
{
    // With an unreadable app version no range is applied and the limits pass.
    const QString version = appVersion();
    qDebug() << "Current app version:" << version;
    if (version.isEmpty() || !isValidVersionFormat(version)) {
        qInfo() << "Current app version is invalid, appVer:" << version;
        return true;
    }
    // Deny ranges are checked first, so a version inside both a deny and an allow range is
    // refused.
    for (const auto &range : info->denyRanges) {
        if (isVersionInRange(range, version)) {
            qDebug() << "Versoin is deny, appVer:" << version << ", minVer:" << range.first
                     << ", maxVer:" << range.second;
            return false;
        }
    }
    // No allow ranges means any version not denied passes.
    if (info->allowRanges.isEmpty())
        return true;
    for (const auto &range : info->allowRanges) {
        if (isVersionInRange(range, version))
            return true;
    }
    qDebug() << "Versoin is not allow, appVer:" << version;
    return false;
}

bool PostDeviceClientSevice::isNeedUpgrade(VXDeviceRemoteInfo *remoteInfo, const VXDeviceLocalInfo &localInfo)
{
    const PostDeviceRemoteInfo *info = remoteInfoAs<PostDeviceRemoteInfo>(remoteInfo);
    if (!info)
        return false;
    if (!checkByGrayRelease(info, localInfo))
        return false;
    if (!checkByAppVerLimit(info))
        return false;
    // Prefers the device's display version; when neither version is known, the upgrade is always
    // offered.
    const QString local = localInfo.displayVersion.isEmpty() ? localInfo.version : localInfo.displayVersion;
    if (local.isEmpty())
        return true;
    // Only an older local version, -1 from compareDottedVersion, asks for an upgrade; equal or
    // newer gives false.
    return compareDottedVersion(local, info->version) == -1;
}

int PostDeviceClientSevice::countPackageFiles(VXDeviceRemoteInfo *remoteInfo) const
{
    // A plain cast: a foreign record gives -1 without a log line.
    const PostDeviceRemoteInfo *info = dynamic_cast<PostDeviceRemoteInfo *>(remoteInfo);
    if (!info)
        return -1;
    QStringList urls;
    for (const FirmwareItem &group : info->firmwares) {
        for (const CtrlItem &file : group.list)
            urls.append(file.url);
    }
    return countDistinctFiles(urls);
}

bool PostDeviceClientSevice::downloadNeedFiles(QString dir, VXDeviceRemoteInfo *remoteInfo, DownloadCallback callback)
{
    const PostDeviceRemoteInfo *info = remoteInfoAs<PostDeviceRemoteInfo>(remoteInfo);
    if (!info || !callback)
        return false;
    // Walks the groups in the record's order, which is by group number when fromJson joined their
    // versions.
    for (const FirmwareItem &group : info->firmwares) {
        for (const CtrlItem &file : group.list)
            fetchIfStale(dir, file.url, file.md5, callback);
    }
    return true;
}
