#pragma once

#include <QSet>
#include <QString>

// Copies what the previous major version left behind into the current
// folders, once per installation, before anything reads its files.
// Stateless; the old data is only ever copied, never moved or deleted.
class LegacyDataMigrator
{
public:
    struct Roots
    {
        QString oldConfigRoot;
        QString oldLogRoot;
        QString oldUserDataRoot;
        QString oldMovieRoot;
        QString newConfigRoot;
        QString newLogRoot;
        QString newMovieRoot;
    };

    LegacyDataMigrator() = delete;

    // Migrates between the real folders and drops the nested copy of the old
    // product folder that the configuration copy brings along.
    static void migrate();
    static void migrateWithRoots(const Roots &roots);

    static inline const QString kDoneMarkerName = QStringLiteral(".legacy_migration_done");
    static inline const QString kOldMarkerName = QStringLiteral(".migrated_to_new");

private:
    // The real folders of both versions.
    static Roots defaultRoots();
    // Copies real files and folders only: a symbolic link is skipped, so a
    // link to a parent folder cannot make the copy run without end, and
    // nothing outside the old folders is taken along. `visited` holds the
    // canonical paths of the folders copied so far.
    static bool copyDirRecursively(const QString &source, const QString &target, QSet<QString> &visited);
    static void migrateRootDir(const QString &source, const QString &target, const char *label);
    static void rewriteLegacyDefaultRecordPath(const QString &newConfigRoot,
                                               const QString &oldMovieRoot,
                                               const QString &newMovieRoot);
    static void writeMarkerFile(const QString &path);
};
