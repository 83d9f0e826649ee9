#pragma once

#include <QJsonDocument>
#include <QString>

// The program's folders on disk and the reading and writing of its JSON
// files. Stateless; every function may be called from any thread.
//
// Folders on this platform: configuration under $XDG_CONFIG_HOME, caches,
// application data and logs under $XDG_DATA_HOME, each in a folder named
// after the product; pictures and movies in the user's own folders.
class FileStoreManager
{
public:
    FileStoreManager() = delete;

    // Each getter creates its folder (with parents) and returns it with a
    // trailing "/". A folder that cannot be created shows up later as a
    // failing read or write.
    static QString getConfigPath();
    static QString getCachesPath();
    static QString getAppDataPath();
    static QString getLogPath();
    static QString getPicPath();
    static QString getMoviePath();
    static QString getDownloadPath();

    // Configuration shipped beside the program ("config"), or the source
    // tree's when running from a build folder; empty when neither exists.
    // Creates nothing.
    static QString getApplicationConfigPath();

    // A null document when the file is missing, unreadable or not JSON.
    static QJsonDocument readJsonDocumentFromFile(const QString &filePath);
    // Replaces the file atomically: readers see the old content or the new,
    // never a partial file. False when the file could not be written.
    static bool writeJsonDocumentToFile(const QString &filePath, QJsonDocument document,
                                        QJsonDocument::JsonFormat format = QJsonDocument::Indented);
    // The same, indented, for a file only its owner may read and write (mode
    // 0600, also while it is being written). Reports by its result only:
    // nothing is logged.
    static bool writePrivateJsonDocumentToFile(const QString &filePath, const QJsonDocument &document);

    // For a settings file about to be rewritten: one that exists but is not a
    // readable JSON object (damaged, hand-edited, from an unknown version)
    // is moved to "<name>.bad", replacing an older copy, with a warning, so
    // that the rewrite never destroys it. True when the path is free to be
    // written: nothing was there to keep, the file is sound, or it was moved.
    static bool setAsideUnreadableJsonFile(const QString &filePath);

    static inline const QString kProductFolderName = QStringLiteral("TAVRO STUDIO");
    static inline const QString kPreviousProductFolderName = QStringLiteral("TAVRO STUDIO 2");
    static inline const QString kLogFolderName = QStringLiteral("Logs");

private:
    friend class LegacyDataMigrator;

    // Replaces the file atomically; the failure's text, empty on success.
    static QString replaceFileContent(const QString &filePath, const QByteArray &content, bool ownerOnly);

    // The per-user base folders the product folders live in: the one for
    // configuration, and the one for caches, data and logs.
    static QString roamingBasePath();
    static QString localBasePath();
};
