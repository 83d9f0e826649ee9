/*
 * Downloads the installer named by this edition's entry in the server's version description into
 * the cache folder. It accepts the file only when its MD5 matches the published one.
 * on_StartDownload runs one HTTP download at a time, and its callbacks carry a generation number:
 * a callback of a cancelled or replaced download finds a newer m_generation and does nothing.
 * Every failure path deletes the partial file and emits a false status.
 */
#include "AppUpgradeMgr.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXApplication.h"
#include "frameworks/upgrade/network/HttpClient.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QUrl>

// Picks the application's Windows entry, cn when getInternal() holds and intl otherwise, or an
// empty static entry when there is no application object.
const EditionVersionInfo &pickedEdition()
{
    static const EditionVersionInfo none;
    VXApplication *app = VXApplication::getInstance();
    if (app == nullptr)
        return none;
    const PlatformVersionInfo &win = app->serverVersionInfo().win;
    return app->getInternal() ? win.cn : win.intl;
}

namespace {

// The installer's path in the cache folder; empty when the URL names no
// acceptable file there.
QString installerPath(const QString &url)
{
    // The name comes from installerFileName, which refuses separators, ':', control characters,
    // "." and "..".
    const QString name = AppUpgradeMgr::installerFileName(url);
    if (name.isEmpty()) {
        qWarning() << QStringLiteral("installer file name refused. url:%1").arg(vx::http::redactText(url));
        return QString();
    }
    const QDir cache(FileStoreManager::getCachesPath());
    const QString path = cache.absoluteFilePath(name);
    // Also compares the folder the joined path resolves to, so that a name leading out of the
    // cache folder is refused.
    if (QFileInfo(path).absolutePath() != cache.absolutePath()) {
        qWarning() << QStringLiteral("installer path outside the cache folder refused. url:%1")
                          .arg(vx::http::redactText(url));
        return QString();
    }
    return path;
}

} // namespace

AppUpgradeMgr::AppUpgradeMgr(QObject *parent)
    : QObject(parent)
{
}

AppUpgradeMgr *AppUpgradeMgr::getInstance()
{
    static AppUpgradeMgr instance;
    return &instance;
}

QString AppUpgradeMgr::installerFileName(const QString &url)
{
    // The path is taken encoded and decoded only after splitting, so an encoded "%2F" stays inside
    // the last segment and is then refused. ".../a/setup%20v2.exe" gives "setup v2.exe".
    const QString encodedPath = QUrl(url).path(QUrl::FullyEncoded);
    const QString name = QUrl::fromPercentEncoding(encodedPath.section(QLatin1Char('/'), -1).toUtf8());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            return QString();
    }
    return name;
}

QString AppUpgradeMgr::fileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Empty on a failed read, as on a failed open, so callers treat both the same way.
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool AppUpgradeMgr::isDownloading() const
{
    // m_reply is a QPointer and becomes null once the reply object is deleted.
    return m_reply && m_reply->isRunning();
}

bool AppUpgradeMgr::checkInstallerMd5(QString &localPath)
{
    const EditionVersionInfo &entry = pickedEdition();
    // Both the URL and the published MD5 are needed: without either, no file can be located or
    // verified.
    if (entry.url.isEmpty() || entry.md5.isEmpty()) {
        qWarning() << "url or serverMd5 is empty.";
        return false;
    }
    // localPath is set before the later checks; callers rely on it only when the result is true.
    localPath = installerPath(entry.url);
    if (localPath.isEmpty())
        return false;
    if (!QFileInfo(localPath).isFile()) {
        qWarning() << QStringLiteral("local installer not found: %1").arg(localPath);
        return false;
    }
    const QString localMd5 = fileMd5(localPath);
    if (localMd5.isEmpty()) {
        qWarning() << QStringLiteral("open local installer failed: %1").arg(localPath);
        return false;
    }
    // Compared case-insensitively, so a published digest in upper-case hexadecimal still matches.
    const bool match = localMd5.compare(entry.md5, Qt::CaseInsensitive) == 0;
    qInfo() << QStringLiteral("localMd5:%1 serverMd5:%2 match:%3").arg(localMd5, entry.md5).arg(match);
    return match;
}

void AppUpgradeMgr::on_StartDownload()
{
    // Only one download runs at a time; a second start is ignored without emitting a status.
    if (isDownloading()) {
        qWarning() << "download already in progress.";
        return;
    }
    const QString url = pickedEdition().url;
    if (url.isEmpty()) {
        qWarning() << "url is empty.";
        emit downlaodStatus(false, QString());
        return;
    }
    m_localPath = installerPath(url);
    if (m_localPath.isEmpty()) {
        emit downlaodStatus(false, QString());
        return;
    }
    qInfo() << QStringLiteral("url:%1 fileName:%2").arg(vx::http::redactText(url), QFileInfo(m_localPath).fileName());

    // Raising the generation first makes the callbacks of any earlier download stale.
    const quint64 generation = ++m_generation;
    const QString localPath = m_localPath;
    // Each callback checks both that the manager still exists and that its generation is still
    // current before touching it.
    QPointer<AppUpgradeMgr> self(this);
    m_reply = HttpClient(url)
                  .progress([self, generation](qint64 received, qint64 total) {
                      if (!self || generation != self->m_generation)
                          return;
                      qInfo() << QStringLiteral("bytesReceived:%1 bytesTotal:%2").arg(received).arg(total);
                      emit self->downloadProgress(received, total);
                  })
                  .success([self, generation, localPath](const QString &response) {
                      if (!self || generation != self->m_generation)
                          return;
                      qInfo() << QStringLiteral("response:%1 ").arg(response);
                      // Cleared before the check, so isDownloading() is already false when the
                      // status is emitted.
                      self->m_reply = nullptr;
                      // A file that does not match the published MD5 is never
                      // offered for installation.
                      QString checkedPath;
                      // checkInstallerMd5 works out the path again from the current entry. If the
                      // entry changed during the download, the paths differ and the file is
                      // refused.
                      if (!self->checkInstallerMd5(checkedPath) || checkedPath != localPath) {
                          qWarning() << QStringLiteral("downloaded installer does not match its MD5: %1").arg(localPath);
                          self->fail(localPath);
                          return;
                      }
                      emit self->downlaodStatus(true, localPath);
                  })
                  .fail([self, generation, localPath](const QString &error, int errorCode) {
                      if (!self || generation != self->m_generation)
                          return;
                      qWarning() << QStringLiteral("error:%1 errorCode:%2").arg(error).arg(errorCode);
                      // Cleared before fail() emits, so a new start from a status handler is not
                      // refused as a running download.
                      self->m_reply = nullptr;
                      self->fail(localPath);
                  })
                  .download(m_localPath);
    // A download refused or not started has already failed through the
    // failure callback.
}

void AppUpgradeMgr::on_CancelDownload()
{
    if (!isDownloading())
        return;
    qInfo() << "cancel download.";
    // Raised before the abort, so whatever callbacks the aborted reply still makes do nothing and
    // no failure status follows a cancel.
    ++m_generation;
    QNetworkReply *reply = m_reply;
    // Cleared before the abort, so isDownloading() is false from here on.
    m_reply = nullptr;
    reply->abort();
    // What arrived so far is no installer: it must not be found in the
    // cache as one.
    QFile::remove(m_localPath);
}

void AppUpgradeMgr::fail(const QString &localPath)
{
    // Deletes whatever was written, then reports the failure with an empty path.
    QFile::remove(localPath);
    emit downlaodStatus(false, QString());
}
