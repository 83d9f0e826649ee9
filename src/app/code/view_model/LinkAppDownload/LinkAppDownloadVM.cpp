/*
 * Fetches the companion application's configuration file, picks the download link for the edition,
 * checks that it is an HTTPS web address and opens it in the desktop browser. startDownload sets
 * the downloading flag and starts the request. The success path continues in onConfigFetched.
 * Every ending, good or bad, goes through finish, which clears the flag and emits
 * downloadFinished. A call while the flag is set is refused, so one request runs at a time.
 */
#include "LinkAppDownloadVM.h"

#include "LinkAppServers.h"
#include "app/code/VXApplication.h"
#include "frameworks/upgrade/network/HttpClient.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDebug>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

namespace {

// Read and written on the GUI thread only.
QString g_configUrlOverride;

// With no application object, as in a test, the internal edition is taken.
bool internalEdition()
{
    const VXApplication *app = VXApplication::getInstance();
    return app == nullptr || app->getInternal();
}

} // namespace

LinkAppDownloadVM::LinkAppDownloadVM(QObject *parent)
    : QObject(parent)
{
}

LinkAppDownloadVM *LinkAppDownloadVM::getInstance()
{
    static LinkAppDownloadVM instance;
    return &instance;
}

void LinkAppDownloadVM::setDownloading(bool value)
{
    if (m_downloading == value)
        return;
    m_downloading = value;
    emit downloadingChanged(value);
}

QString LinkAppDownloadVM::configUrl(bool internal)
{
    // A non-empty override wins over both editions' servers.
    if (!g_configUrlOverride.isEmpty())
        return g_configUrlOverride;
    if (internal)
        return QStringLiteral("https://%1/software/TavroLink/software_upgrade_config.json")
            .arg(QStringLiteral(TAVRO_LINKAPP_CN_HOST));
    return QStringLiteral("https://%1/tavro_link/software_upgrade_config.json")
        .arg(QStringLiteral(TAVRO_LINKAPP_GLOBAL_HOST));
}

void LinkAppDownloadVM::setConfigUrl(const QString &url)
{
    g_configUrlOverride = url;
}

void LinkAppDownloadVM::startDownload()
{
    if (m_downloading) {
        qWarning() << "link app download already in progress.";
        return;
    }
    setDownloading(true);
    const QString url = configUrl(internalEdition());
    // The address is logged through redactText, not as it stands.
    qInfo() << QStringLiteral("startDownload configUrl:%1").arg(vx::http::redactText(url));

    // The request may answer after this object is gone; the guarded pointer then turns both
    // callbacks into no-ops, apart from the failure log.
    QPointer<LinkAppDownloadVM> self(this);
    HttpClient(url)
        .success([self](const QString &response) {
            if (self)
                self->onConfigFetched(response);
        })
        .fail([self](const QString &error, int errorCode) {
            qWarning() << QStringLiteral("fetch link app config failed. error:%1 errorCode:%2").arg(error).arg(errorCode);
            if (self)
                self->finish(false);
        })
        .get();
}

void LinkAppDownloadVM::onConfigFetched(const QString &response)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // The reason names the parser's error, or says that valid JSON was not an object, such as
        // a top-level array.
        const QString reason = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                             : QStringLiteral("not an object");
        qWarning() << QStringLiteral("parse link app config failed:%1").arg(reason);
        finish(false);
        return;
    }

    const bool internal = internalEdition();
    const QString link =
        document.object().value(internal ? QStringLiteral("win_cn_url") : QStringLiteral("win_global_url")).toString();
    if (link.isEmpty()) {
        qWarning() << QStringLiteral("link app download url is empty. internal:%1").arg(internal);
        finish(false);
        return;
    }

    // The link comes from a file on the network: only a web page over HTTPS
    // is handed to the desktop, never a local file or a script.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        qWarning() << QStringLiteral("link app download url is not an https address:%1")
                          .arg(vx::http::redactText(link));
        finish(false);
        return;
    }

    qInfo() << QStringLiteral("link app download url:%1, opening in browser").arg(vx::http::redactText(link));
    // Success means only that the desktop accepted the address, not that any download happened.
    finish(QDesktopServices::openUrl(url));
}

void LinkAppDownloadVM::finish(bool success)
{
    setDownloading(false);
    emit downloadFinished(success);
}
