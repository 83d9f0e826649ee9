/*
 * Copies the previous version's configuration, logs and user data into the current folders once,
 * and records this with marker files so later starts skip it. migrate builds the real folder pairs
 * with defaultRoots and hands them to migrateWithRoots. migrateWithRoots checks the markers,
 * copies each old root through migrateRootDir and copyDirRecursively, repoints a default recording
 * folder, then writes the markers. A file already present in the new folder is never overwritten,
 * and a failed copy is logged without stopping the rest.
 */
#include "LegacyDataMigrator.h"

#include "FileStoreManager.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
// These are the settings file and the key that rewriteLegacyDefaultRecordPath inspects inside the
// new configuration folder.
const QString kGlobalSettingFileName = QStringLiteral("globalSettingConfig.json");
const QString kRecordFilePathKey = QStringLiteral("recordFilePath");
} // namespace

LegacyDataMigrator::Roots LegacyDataMigrator::defaultRoots()
{
    const QString roaming = FileStoreManager::roamingBasePath();
    const QString local = FileStoreManager::localBasePath();
    const QString &old = FileStoreManager::kPreviousProductFolderName;

    Roots roots;
    // The old roots reuse the current base folders with the old product folder name. They are only
    // read, never created.
    roots.oldConfigRoot = QStringLiteral("%1/%2/").arg(roaming, old);
    roots.oldLogRoot = QStringLiteral("%1/%2/%3/").arg(local, old, FileStoreManager::kLogFolderName);
    // The old name appears twice because the user data sat in a folder of that name inside the old
    // configuration root, giving "<config base>/<old>/<old>/UserData/".
    roots.oldUserDataRoot = QStringLiteral("%1/%2/%2/UserData/").arg(roaming, old);
    roots.oldMovieRoot = QStringLiteral("%1/%2/").arg(
        QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), old);
    // Unlike the old roots, the new-folder getters create their folders as a side effect.
    roots.newConfigRoot = FileStoreManager::getConfigPath();
    roots.newLogRoot = FileStoreManager::getLogPath();
    roots.newMovieRoot = FileStoreManager::getMoviePath();
    return roots;
}

void LegacyDataMigrator::migrate()
{
    const Roots roots = defaultRoots();
    migrateWithRoots(roots);

    // The old version kept its user data in a folder of its own name inside
    // its configuration root; that data has been taken already, so the
    // nested copy is only clutter.
    QDir nested(roots.newConfigRoot + FileStoreManager::kPreviousProductFolderName);
    // This runs on every call, including when the markers made migrateWithRoots skip, so a folder
    // of the old name in the new configuration root is removed whenever it is present.
    if (nested.exists())
        nested.removeRecursively();
}

void LegacyDataMigrator::migrateWithRoots(const Roots &roots)
{
    // The done marker lives in the new configuration root. The old marker lives in the old one,
    // and it is empty when no old root is given.
    const QString doneMarker = roots.newConfigRoot + kDoneMarkerName;
    const QString oldMarker =
        roots.oldConfigRoot.isEmpty() ? QString() : roots.oldConfigRoot + kOldMarkerName;

    // A done marker means this installation was migrated before, so nothing is copied again.
    if (QFileInfo::exists(doneMarker))
        return;

    // Here the old folder carries its marker while the new folder lacks one. The old data is not
    // copied a second time; only the new marker is written.
    if (!oldMarker.isEmpty() && QFileInfo::exists(oldMarker)) {
        qInfo() << "[LegacyMigration] legacy dir already migrated before, skip re-migration:"
                << roots.oldConfigRoot;
        QDir().mkpath(roots.newConfigRoot);
        writeMarkerFile(doneMarker);
        return;
    }

    // The new root is created first so the done marker can be written even when nothing was
    // copied.
    QDir().mkpath(roots.newConfigRoot);
    migrateRootDir(roots.oldConfigRoot, roots.newConfigRoot, "config");
    migrateRootDir(roots.oldLogRoot, roots.newLogRoot, "logs");
    // The user data is merged into the same folder as the old configuration. Because existing
    // files win, a name present in both keeps the configuration copy, which was copied first.
    migrateRootDir(roots.oldUserDataRoot, roots.newConfigRoot, "documents/UserData -> config");
    // This runs after the copies, so the settings file it edits is already in the new root.
    rewriteLegacyDefaultRecordPath(roots.newConfigRoot, roots.oldMovieRoot, roots.newMovieRoot);

    // Marked even after a partial copy: the next start must not copy again
    // over files the user may already have changed.
    writeMarkerFile(doneMarker);
    // The old marker is written only when the old configuration folder exists. Opening the marker
    // file does not create its folder.
    if (!roots.oldConfigRoot.isEmpty() && QFileInfo(roots.oldConfigRoot).isDir())
        writeMarkerFile(oldMarker);
}

void LegacyDataMigrator::migrateRootDir(const QString &source, const QString &target,
                                        const char *label)
{
    // An empty or non-folder source means there is nothing to migrate, and no log line is written.
    if (source.isEmpty() || !QFileInfo(source).isDir())
        return;
    qInfo() << "[LegacyMigration] migrating" << label << source << "->" << target;
    // Each root gets a fresh set, so the loop guard applies within one root's copy only.
    QSet<QString> visited;
    if (!copyDirRecursively(source, target, visited)) {
        qWarning() << "[LegacyMigration]" << label << "migration incomplete, legacy data kept at"
                   << source;
    }
}

bool LegacyDataMigrator::copyDirRecursively(const QString &source, const QString &target, QSet<QString> &visited)
{
    const QDir sourceDir(source);
    if (!sourceDir.exists())
        return true;
    // The canonical path resolves links. It is empty when the path cannot be resolved, and then
    // the folder is skipped as a success.
    const QString canonical = QFileInfo(source).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical)) {
        qInfo() << "[LegacyMigration] skip folder seen before:" << source;
        return true;
    }
    visited.insert(canonical);
    if (!QDir().mkpath(target)) {
        qWarning() << "[LegacyMigration] mkpath failed:" << target;
        return false;
    }

    bool ok = true;
    // The filter lacks QDir::Hidden, so hidden entries (dot names on this platform) are not listed
    // and not copied.
    const QFileInfoList entries = sourceDir.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString targetPath = QStringLiteral("%1/%2").arg(target, entry.fileName());
        if (entry.isSymLink()) {
            qInfo() << "[LegacyMigration] skip symbolic link:" << entry.absoluteFilePath();
            continue;
        }
        if (entry.isDir()) {
            // A failed subfolder marks the result false, but the remaining entries are still
            // copied.
            if (!copyDirRecursively(entry.absoluteFilePath(), targetPath, visited))
                ok = false;
            continue;
        }
        if (QFileInfo::exists(targetPath))
            continue; // the file already in the new folder wins
        // QFile::copy does not overwrite, and the existence check above already skipped any target
        // that was present.
        if (!QFile::copy(entry.absoluteFilePath(), targetPath)) {
            qWarning() << "[LegacyMigration] copy failed:" << entry.absoluteFilePath() << "->"
                       << targetPath;
            ok = false;
        }
    }
    // The result is true only when every file copy and every subfolder succeeded.
    return ok;
}

void LegacyDataMigrator::rewriteLegacyDefaultRecordPath(const QString &newConfigRoot,
                                                        const QString &oldMovieRoot,
                                                        const QString &newMovieRoot)
{
    const QString settingsPath = newConfigRoot + kGlobalSettingFileName;
    QFile in(settingsPath);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
    in.close();
    if (!document.isObject())
        return;
    QJsonObject settings = document.object();
    if (!settings.contains(kRecordFilePathKey))
        return;

    const QString recordPath = settings.value(kRecordFilePathKey).toString();
    // The comparison uses cleaned paths, ignoring case, so "/home/u/Videos/<old>/" matches
    // "/home/u/videos/<old>"; any other folder is treated as the user's own choice.
    if (recordPath.isEmpty()
        || QDir::cleanPath(recordPath).compare(QDir::cleanPath(oldMovieRoot), Qt::CaseInsensitive)
               != 0) {
        return; // a folder the user chose stays
    }

    // cleanPath drops the trailing slash that getMoviePath adds.
    const QString newDefault = QDir::cleanPath(newMovieRoot);
    settings.insert(kRecordFilePathKey, newDefault);
    // Replaced atomically: this file holds every other global setting too.
    QSaveFile out(settingsPath);
    // Every failure from here on returns without a log line, leaving the settings file as it was.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray content = QJsonDocument(settings).toJson(QJsonDocument::Indented);
    // With an unbuffered file, a short write shows up in this count rather than inside commit.
    if (out.write(content) != content.size()) {
        out.cancelWriting();
        return;
    }
    if (!out.commit())
        return;
    qInfo() << "[LegacyMigration] rewrote recordFilePath to new default:" << newDefault;
}

void LegacyDataMigrator::writeMarkerFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // The timestamp is only informative: migrateWithRoots checks just whether the marker exists.
    file.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8());
}
