/*
 * Reads the per-model firmware documents into records of named parts and drives their query,
 * version check and downloads. A document comes either from the local upgrade folder or from a GET
 * request, and fromJson turns it into a Fic760xDeviceRemoteInfo. applyRemoteVer then sets the
 * offered version: the first fic760x or kernel part in the base service, a slash-joined list of
 * several parts in the Zeff and Orbi services. isNeedUpgrade compares that version with the
 * device's. downloadNeedFiles and countPackageFiles walk the same parts in the same order.
 */
#include "Fic760xDeviceClientSevice.h"

#include "VXDeviceUpgradeUtils.h"
#include "app/code/tool/utils/VersionUtils.h"
#include "frameworks/upgrade/network/HttpClient.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

#include <array>
#include <utility>

namespace {

// Every loop over parts follows this order.
const std::array<QString, 8> &partNames()
{
    // A function-local static, built once on first use; its order fixes both the record's part
    // order and which part applyRemoteVer picks.
    static const std::array<QString, 8> names = {
        QStringLiteral("fic760x"), QStringLiteral("ap"),  QStringLiteral("cp"),        QStringLiteral("res"),
        QStringLiteral("config"),  QStringLiteral("mcu"), QStringLiteral("mcuConfig"), QStringLiteral("kernel"),
    };
    return names;
}


// The versions of the named parts, each but the last followed by "/" when
// its part is present: a missing middle part leaves no empty group.
QString joinedVersions(const Fic760xDeviceRemoteInfo *info, std::initializer_list<QLatin1String> names)
{
    QString version;
    // Precondition: names holds at least one element, since its last one is read without a check.
    const QLatin1String last = *(names.end() - 1);
    // The outer loop follows the record's part order, not the order of names: Orbi's names with
    // parts fic760x 1.2, ap 3.4 and mcu 5.0 give "1.2/3.4/5.0", and without ap they give
    // "1.2/5.0".
    for (const Fic760xPartInfo &part : info->parts) {
        for (const QLatin1String name : names) {
            if (part.name != name)
                continue;
            version += part.version;
            if (name != last)
                version += QLatin1Char('/');
        }
    }
    return version;
}

} // namespace

void Fic760xDeviceRemoteInfo::parseParts(const QJsonObject &object)
{
    for (const QString &name : partNames()) {
        const QString urlKey = name + QStringLiteral("_url");
        // A part counts as present by its URL key alone; a missing version or md5 key becomes an
        // empty string.
        if (!object.contains(urlKey))
            continue;
        // The braced values follow the struct's field order: name, version, url, md5.
        parts.append({name, object.value(name + QStringLiteral("_version")).toString(),
                      object.value(urlKey).toString(), object.value(name + QStringLiteral("_md5")).toString()});
    }
}

Fic760xDeviceClientSevice::Fic760xDeviceClientSevice(DeviceType type, bool useProductionServer,
                                                     QPointer<QNetworkAccessManager> manager)
    : AbstractDeviceClientSevice(type, useProductionServer, std::move(manager))
{
}

Fic760xDeviceClientSevice::~Fic760xDeviceClientSevice() = default;

Fic760xDeviceRemoteInfo *Fic760xDeviceClientSevice::fromJson(QJsonObject object)
{
    // The caller owns the result, which is never null: an empty object gives a record with no
    // parts.
    auto *info = new Fic760xDeviceRemoteInfo;
    info->allowAllVersionUpgradeOnly = object.value(QStringLiteral("isAllowAllVersionUpgradeOnly")).toBool(false);
    info->parseParts(object);
    return info;
}

bool Fic760xDeviceClientSevice::getRemoteInfo(RemoteInfoCallback callback)
{
    // Without a callback nothing is queried and nothing is reported.
    if (!callback) {
        qCritical() << "callback is null!";
        return false;
    }

    if (localUpgrade) {
        QJsonObject object;
        // In local mode the record is built and reported synchronously, before this function
        // returns.
        if (!readLocalUpgradeJson(&object)) {
            callback(false, nullptr);
            return false;
        }
        Fic760xDeviceRemoteInfo *info = fromJson(object);
        applyRemoteVer(info);
        // fromJson never returns null, so this reports true whenever the file was read and parsed.
        callback(info != nullptr, info);
        return true;
    }

    const QString url = queryUrl();
    if (url.isEmpty()) {
        callback(false, nullptr);
        return false;
    }

    // The request completes after this returns; true only means it was started, and the outcome
    // arrives through callback.
    HttpClient client(url);
    client
        .success([this, callback](const QString &text) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError) {
                qCritical() << "json error!";
                callback(false, nullptr);
                return;
            }
            // A non-object document gives an empty object and still reports success, with a record
            // of no parts.
            const QJsonObject object = document.object();
            // The firmware addresses may be signed.
            qInfo().noquote() << "devicejsonInfo: " << vx::http::redactText(text);
            Fic760xDeviceRemoteInfo *info = fromJson(object);
            applyRemoteVer(info);
            callback(true, info);
        })
        .fail([callback](const QString &error, int code) {
            qCritical() << "get device upgrade json error!" << vx::http::redactText(error) << code;
            callback(false, nullptr);
        })
        .get();
    return true;
}

void Fic760xDeviceClientSevice::applyRemoteVer(VXDeviceRemoteInfo *remoteInfo)
{
    Fic760xDeviceRemoteInfo *info = remoteInfoAs<Fic760xDeviceRemoteInfo>(remoteInfo);
    if (!info)
        return;
    // The fixed part order puts "fic760x" before "kernel".
    for (const Fic760xPartInfo &part : std::as_const(info->parts)) {
        if (part.name == QLatin1String("fic760x") || part.name == QLatin1String("kernel")) {
            info->version = part.version;
            return;
        }
    }
}

bool Fic760xDeviceClientSevice::isNeedUpgrade(VXDeviceRemoteInfo *remoteInfo, const VXDeviceLocalInfo &localInfo)
{
    Fic760xDeviceRemoteInfo *info = remoteInfoAs<Fic760xDeviceRemoteInfo>(remoteInfo);
    if (!info)
        return false;
    if (!checkByAppVerLimit(info))
        return false;
    // Only a remote version that compares greater (1) asks for an upgrade; equal or older gives
    // false.
    return VXDeviceUpgrade::compareVersionString(info->version, localInfo.version) == 1;
}

int Fic760xDeviceClientSevice::countPackageFiles(VXDeviceRemoteInfo *remoteInfo) const
{
    // A plain cast rather than remoteInfoAs, so a foreign record gives -1 without a log line.
    const Fic760xDeviceRemoteInfo *info = dynamic_cast<Fic760xDeviceRemoteInfo *>(remoteInfo);
    if (!info)
        return -1;
    QStringList urls;
    for (const Fic760xPartInfo &part : info->parts)
        urls.append(part.url);
    // Parts whose URLs end in the same file name count once.
    return countDistinctFiles(urls);
}

bool Fic760xDeviceClientSevice::downloadNeedFiles(QString dir, VXDeviceRemoteInfo *remoteInfo,
                                                  DownloadCallback callback)
{
    const Fic760xDeviceRemoteInfo *info = remoteInfoAs<Fic760xDeviceRemoteInfo>(remoteInfo);
    if (!info || !callback)
        return false;
    // callback fires once per part: synchronously for a file that is already current, later for
    // one that is downloaded.
    for (const Fic760xPartInfo &part : info->parts)
        fetchIfStale(dir, part.url, part.md5, callback);
    return true;
}

ZeffDeviceClientSevice::ZeffDeviceClientSevice(DeviceType type, bool useProductionServer,
                                               QPointer<QNetworkAccessManager> manager)
    : Fic760xDeviceClientSevice(type, useProductionServer, std::move(manager))
{
}

ZeffDeviceClientSevice::~ZeffDeviceClientSevice() = default;

void ZeffDeviceClientSevice::applyRemoteVer(VXDeviceRemoteInfo *remoteInfo)
{
    if (Fic760xDeviceRemoteInfo *info = remoteInfoAs<Fic760xDeviceRemoteInfo>(remoteInfo))
        info->version = joinedVersions(info, {QLatin1String("fic760x"), QLatin1String("ap")});
}

OrbiDeviceClientSevice::OrbiDeviceClientSevice(DeviceType type, bool useProductionServer,
                                               QPointer<QNetworkAccessManager> manager)
    : Fic760xDeviceClientSevice(type, useProductionServer, std::move(manager))
{
}

OrbiDeviceClientSevice::~OrbiDeviceClientSevice() = default;

void OrbiDeviceClientSevice::applyRemoteVer(VXDeviceRemoteInfo *remoteInfo)
{
    if (Fic760xDeviceRemoteInfo *info = remoteInfoAs<Fic760xDeviceRemoteInfo>(remoteInfo))
        info->version = joinedVersions(info, {QLatin1String("fic760x"), QLatin1String("ap"), QLatin1String("mcu")});
}

bool checkByAppVerLimit(VXDeviceRemoteInfo *)
{
    // The version is only logged; the record is ignored, and every path returns true.
    const QString version = appVersion();
    qDebug() << "Current app version:" << version;
    if (version.isEmpty() || !isValidVersionFormat(version))
        qInfo() << "Current app version is invalid, appVer:" << version;
    return true;
}
