/*
 * Resolves the program's per-user folders from Qt's standard locations and reads and writes its
 * JSON files. Each folder getter joins a base location with the product folder name and creates
 * the folder through ensureFolder before returning it with a trailing slash.
 * getApplicationConfigPath only looks for a folder that already exists. Both JSON writers go
 * through replaceFileContent, which reports failure as text: the public writer logs that text, and
 * the private one only returns whether it succeeded. setAsideUnreadableJsonFile runs before a
 * rewrite, so that a damaged file survives as a ".bad" copy.
 */
#include "FileStoreManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The path comes back unchanged whether or not mkpath succeeded, because its result is ignored; a
// folder that could not be made only shows up when a later file access fails.
QString ensureFolder(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

QString productFolderIn(const QString &base)
{
    // Example: base "/home/u/.config" gives "/home/u/.config/<product folder>/", with the trailing
    // slash kept so callers can append a file name directly.
    return ensureFolder(QStringLiteral("%1/%2/").arg(base, FileStoreManager::kProductFolderName));
}

} // namespace

QString FileStoreManager::roamingBasePath()
{
    // cleanPath drops any trailing separator, so the "%1/%2/" joins built on this base get exactly
    // one slash between the parts.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString FileStoreManager::localBasePath()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString FileStoreManager::getConfigPath()
{
    return productFolderIn(roamingBasePath());
}

QString FileStoreManager::getCachesPath()
{
    return productFolderIn(localBasePath());
}

// This is the same folder as getCachesPath: caches and application data share one product folder
// under the data location.
QString FileStoreManager::getAppDataPath()
{
    return productFolderIn(localBasePath());
}

QString FileStoreManager::getLogPath()
{
    return ensureFolder(
        QStringLiteral("%1/%2/%3/").arg(localBasePath(), kProductFolderName, kLogFolderName));
}

QString FileStoreManager::getPicPath()
{
    return productFolderIn(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

QString FileStoreManager::getMoviePath()
{
    return productFolderIn(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

// No product subfolder is added here: the result is the user's download folder itself, with a
// trailing slash appended.
QString FileStoreManager::getDownloadPath()
{
    return ensureFolder(
        QStringLiteral("%1/").arg(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
}

QString FileStoreManager::getApplicationConfigPath()
{
    QDir dir(QCoreApplication::applicationDirPath());
    const QFileInfo besideProgram(dir.filePath(QStringLiteral("config")));
    if (besideProgram.isDir())
        return besideProgram.absoluteFilePath();

    // A build folder sits a fixed depth below the source tree.
    for (int i = 0; i < 6; ++i)
        dir.cdUp(); // stays put at the root
    // After six cdUp calls (cdUp leaves the directory where it is once it reaches the root), the
    // source tree's config folder is looked for relative to that point.
    const QString sourceConfig = dir.filePath(QStringLiteral("src/app/config"));
    if (QFileInfo(sourceConfig).isDir())
        return QFileInfo(sourceConfig).absoluteFilePath();
    // An empty result means neither candidate folder exists; callers have to treat it as having no
    // shipped configuration.
    return QString();
}

QJsonDocument FileStoreManager::readJsonDocumentFromFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.exists()) {
        qWarning() << "File not exists：" << filePath;
        return QJsonDocument();
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Unable to open file：" << file.errorString();
        return QJsonDocument();
    }
    const QByteArray content = file.readAll();
    file.close();
    const QJsonDocument document = QJsonDocument::fromJson(content);
    // fromJson returns a null document on any parse error, so this one check covers malformed
    // files; a valid array passes as well as an object.
    if (document.isNull()) {
        qWarning() << "JSON format error：" << filePath;
        return QJsonDocument();
    }
    return document;
}

QString FileStoreManager::replaceFileContent(const QString &filePath, const QByteArray &content, bool ownerOnly)
{
    // Written beside the target and renamed over it on commit, so a full disk
    // or a crash never leaves a truncated file behind.
    QSaveFile file(filePath);
    // Unbuffered: a short write (file-size limit, full disk) is no error to
    // QFile, and a buffered one would surface only inside commit(), where it
    // is dropped silently. The count has to be checked here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered))
        return QStringLiteral("Unable to open file %1 for writing, error: %2").arg(filePath, file.errorString());
    // Set on the temporary file before anything is written, so the content
    // is never readable by others, not even for a moment.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // cancelWriting discards the temporary file, so the existing target keeps its old content.
        file.cancelWriting();
        return QStringLiteral("Unable to restrict file %1 to its owner").arg(filePath);
    }
    const qint64 written = file.write(content);
    // write returns -1 on error or a short count; qMax turns -1 into 0 for the message. Example:
    // 100 bytes with 60 written reports "only 60 of 100 bytes written".
    if (written != content.size()) {
        file.cancelWriting();
        return QStringLiteral("Unable to write file %1, error: only %2 of %3 bytes written")
            .arg(filePath, QString::number(qMax<qint64>(written, 0)), QString::number(content.size()));
    }
    // commit renames the temporary file over the target, and only then does the new content become
    // visible.
    if (!file.commit())
        return QStringLiteral("Unable to write file %1, error: %2").arg(filePath, file.errorString());
    return QString();
}

bool FileStoreManager::writeJsonDocumentToFile(const QString &filePath, QJsonDocument document,
                                               QJsonDocument::JsonFormat format)
{
    const QString failure = replaceFileContent(filePath, document.toJson(format), false);
    if (!failure.isEmpty())
        qWarning().noquote() << failure;
    return failure.isEmpty();
}

bool FileStoreManager::writePrivateJsonDocumentToFile(const QString &filePath, const QJsonDocument &document)
{
    // Unlike writeJsonDocumentToFile, this discards the failure text, so nothing reaches the log.
    return replaceFileContent(filePath, document.toJson(QJsonDocument::Indented), true).isEmpty();
}

bool FileStoreManager::setAsideUnreadableJsonFile(const QString &filePath)
{
    QFile file(filePath);
    // A missing file leaves the path free to write.
    if (!file.exists())
        return true;
    // Only a JSON object counts as sound. An array, a parse error or a file that cannot be opened
    // all fall through and are set aside.
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        file.close();
        if (document.isObject())
            return true;
    }

    const QString keptPath = filePath + QStringLiteral(".bad");
    // The older ".bad" copy is removed first because QFile::rename does not overwrite an existing
    // target.
    QFile::remove(keptPath);
    // When the rename fails, the result is false, so the caller can avoid writing over the damaged
    // file.
    if (!QFile::rename(filePath, keptPath)) {
        qWarning().noquote() << QStringLiteral("Unable to set aside the unreadable file %1, it is left as it is")
                                    .arg(filePath);
        return false;
    }
    qWarning().noquote() << QStringLiteral("The unreadable file %1 was kept as %2 and will be written afresh")
                                .arg(filePath, keptPath);
    return true;
}
