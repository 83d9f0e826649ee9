/*
 * Implements the firmware-fetching steps shared by the client services. downloadFile drives one
 * HttpClient download and turns its success, fail and progress handlers into (path, state,
 * percent) reports. An overrun record is shared by the progress and success handlers and filled
 * with the reply once the download starts. fetchIfStale skips the download when the file on disk
 * already has the expected MD5, and countDistinctFiles counts files by the same file names.
 * readLocalUpgradeJson loads the local-mode document, and queryUrl looks up the address of the
 * firmware query.
 */
#include "AbstractDeviceClientSevice.h"

#include "VXDeviceUpgradeUtils.h"
#include "VXUpgradeModule.h"
#include "frameworks/upgrade/network/HttpClient.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>

#include <memory>
#include <utility>

AbstractDeviceClientSevice::AbstractDeviceClientSevice(DeviceType type, bool useProductionServer,
                                                       QPointer<QNetworkAccessManager> manager)
    : VXDeviceClientSevice(type, useProductionServer, std::move(manager))
{
}

AbstractDeviceClientSevice::~AbstractDeviceClientSevice() = default;

void AbstractDeviceClientSevice::downloadFile(QString url, QString md5, QString filePath,
                                              DownloadCallback callback)
{
    // Copies filePath and callback but never captures this, so the handlers stay usable after the
    // service is gone; an empty callback turns every report into a no-op.
    const auto report = [filePath, callback](VXDonwloadSta state, int percent) {
        if (callback)
            callback(filePath, state, percent);
    };

    // From fetchIfStale this is reached only after the file on disk failed its MD5 check, so in
    // local mode there is nothing left to try and the failure is reported synchronously.
    if (localUpgrade) {
        qCritical() << "local upgrade: firmware file missing or md5 mismatch, path:" << filePath;
        report(DownloadFailed, 0);
        return;
    }

    // A body longer than announced is not the file that was announced: the
    // download fails as a whole, ended at once when it is still running.
    struct Overrun
    {
        QPointer<QNetworkReply> reply;
        bool seen = false;
    };
    // Held by shared_ptr so it lives as long as any handler that captured it; the QPointer becomes
    // null once the reply object is deleted.
    auto overrun = std::make_shared<Overrun>();

    HttpClient client(url);
    client.manager(networkManager ? networkManager.data() : nullptr)
        .success([report, filePath, md5, overrun](const QString &text) {
            qDebug() << "download finished:" << text;
            // An overrun fails the download even when the reply itself ends successfully, and the
            // MD5 check then rejects a truncated or altered file.
            if (!overrun->seen && VXDeviceUpgrade::isLocalFileNewest(filePath, md5)) {
                report(DownloadDone, 100);
            } else {
                qCritical() << "download failed!";
                report(DownloadFailed, 0);
            }
        })
        .fail([report, filePath](const QString &error, int code) {
            // Firmware may come slowly; the client ends only a download that
            // has received nothing for its reply time-out.
            if (code == QNetworkReply::TimeoutError)
                qWarning() << "firmware download received nothing for" << HttpClient::replyTimeoutMs()
                           << "ms, abort:" << filePath;
            qDebug() << "download error:" << vx::http::redactText(error) << ", code:" << code;
            report(DownloadFailed, 0);
        })
        .progress([report, overrun, filePath](qint64 received, qint64 total) {
            qDebug() << "bytesTotal:" << total << ", bytesReceived:" << received;
            // Without a length there is no percentage to give.
            if (total <= 0 || overrun->seen)
                return;
            if (received > total) {
                qWarning() << "firmware download longer than announced:" << received << "of" << total
                           << "bytes:" << filePath;
                overrun->seen = true;
                // The reply may already be finished or deleted when the overrun is noticed, so
                // only a running one is aborted.
                if (overrun->reply && overrun->reply->isRunning())
                    overrun->reply->abort();
                return;
            }
            // The product is formed in 64 bits before dividing: 512 of 2048 bytes gives 51200 /
            // 2048 = 25 percent.
            report(Downloading, int(received * 100 / total));
        });
    // Until this assignment the reply pointer is null, so an overrun noticed before it only sets
    // the flag.
    overrun->reply = client.download(filePath);
}

void AbstractDeviceClientSevice::fetchIfStale(const QString &dir, const QString &url, const QString &md5,
                                              const DownloadCallback &callback)
{
    // An empty path means firmwareFilePath refused the name taken from the URL.
    const QString path = firmwareFilePath(dir, url);
    if (path.isEmpty()) {
        // The failure still names a path, dir followed by the URL's last segment with no separator
        // added, so the caller can match it: dir "/tmp/" and ".../fw.bin" give "/tmp/fw.bin".
        callback(dir + url.section(QLatin1Char('/'), -1), DownloadFailed, 0);
        return;
    }
    // A file already current is reported done synchronously, before this call returns.
    if (VXDeviceUpgrade::isLocalFileNewest(path, md5)) {
        callback(path, DownloadDone, 100);
        return;
    }
    downloadFile(url, md5, path, callback);
}

int AbstractDeviceClientSevice::countDistinctFiles(const QStringList &urls)
{
    QSet<QString> names;
    for (const QString &url : urls) {
        const QString name = fileNameFromUrl(url);
        // Falls back to the URL's last segment when fileNameFromUrl gives nothing; two URLs ending
        // in the same name count once.
        names.insert(name.isEmpty() ? url.section(QLatin1Char('/'), -1) : name);
    }
    return int(names.size());
}

bool AbstractDeviceClientSevice::readLocalUpgradeJson(QJsonObject *object) const
{
    // An empty path means no local JSON was found; that case returns false without a log line
    // here.
    const QString path = VXDeviceUpgrade::resolveLocalUpgradeJsonPath(localUpgradeDir, localUpgradeJson);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "open local upgrade json failed:" << path;
        return false;
    }
    // A document that parses but is not an object yields an empty QJsonObject, and the call still
    // returns true.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical() << "local upgrade json parse error!";
        return false;
    }
    *object = document.object();
    return true;
}

QString AbstractDeviceClientSevice::queryUrl() const
{
    const QString url = VXUpgradeModule::getConfigUrl(deviceType, useProductionServer);
    if (url.isEmpty())
        qCritical() << "url is null!";
    return url;
}
