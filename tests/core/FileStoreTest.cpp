/*
 * Checks FileStoreManager's folder getters, its JSON read and write helpers and the setting aside
 * of unreadable files, then LegacyDataMigrator's copying of the previous version's folders into
 * the new ones. Folder tests compare against paths built from XDG_CONFIG_HOME, XDG_DATA_HOME and
 * HOME. Failures are forced with real obstacles: a file where a folder should be, a folder where a
 * file should go, and a file-size limit. Each failure is checked through the warning it logs and
 * through files left as they were. Migration tests use a fixture whose roots lie below a temporary
 * folder, while the last test runs the real migrate() against the environment folders.
 */
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/FileStore/LegacyDataMigrator.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using tavro::test::LogCapture;
using tavro::test::TempDir;

namespace {

QString env(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing file reads as an empty array, which the tests compare with the empty or absent
    // content they expect.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Parent folders are made first so that nested paths such as scenes/scene_1.json can be
    // written in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

QByteArray objectJson(const QJsonObject &object)
{
    // toJson() without arguments writes indented JSON.
    return QJsonDocument(object).toJson();
}

} // namespace

TEST(FileStoreManager, FoldersLieInTheUserFoldersOfThisPlatform)
{
    const QString config = env("XDG_CONFIG_HOME");
    const QString data = env("XDG_DATA_HOME");
    const QString home = env("HOME");
    const struct
    {
        const char *getter;
        QString (*get)();
        QString expected;
    } cases[] = {
        {"config", &FileStoreManager::getConfigPath, config + "/TAVRO STUDIO/"},
        {"caches", &FileStoreManager::getCachesPath, data + "/TAVRO STUDIO/"},
        {"app data", &FileStoreManager::getAppDataPath, data + "/TAVRO STUDIO/"},
        {"logs", &FileStoreManager::getLogPath, data + "/TAVRO STUDIO/Logs/"},
        {"pictures", &FileStoreManager::getPicPath, home + "/Pictures/TAVRO STUDIO/"},
        {"movies", &FileStoreManager::getMoviePath, home + "/Videos/TAVRO STUDIO/"},
        {"downloads", &FileStoreManager::getDownloadPath, home + "/Downloads/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.getter);
        EXPECT_EQ(c.get(), c.expected);
        // The getter creates the folder, so it exists after the call.
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
        // A folder removed while the program runs comes back at the next call.
        QDir(c.expected).removeRecursively();
        EXPECT_EQ(c.get(), c.expected);
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
    }
}

TEST(FileStoreManager, ApplicationConfigPathIsEmptyWithoutAShippedFolder)
{
    const QString beside = QCoreApplication::applicationDirPath() + "/config";
    if (QFileInfo::exists(beside))
        GTEST_SKIP() << "a configuration folder is installed beside the test programs";
    // An empty path comes back, and the check that follows shows the getter does not create the
    // folder.
    EXPECT_EQ(FileStoreManager::getApplicationConfigPath(), QString());
    EXPECT_FALSE(QFileInfo::exists(beside));
}

TEST(FileStoreManager, ReadingReturnsTheDocumentOrANullOneWithTheCause)
{
    TempDir dir;
    const struct
    {
        const char *name;
        QString path;
        const char *warning; // nullptr: the document is expected back
    } cases[] = {
        {"missing", dir.filePath("missing.json"), "File not exists："},
        {"empty", dir.write("empty.json", ""), "JSON format error："},
        {"malformed", dir.write("malformed.json", "{\"a\": 1,"), "JSON format error："},
        {"folder", dir.path(), "Unable to open file："},
        {"object", dir.write("object.json", "{\"a\": 1}"), nullptr},
        {"array", dir.write("array.json", "[1, 2]"), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const QJsonDocument document = FileStoreManager::readJsonDocumentFromFile(c.path);
        if (c.warning) {
            EXPECT_TRUE(document.isNull());
            EXPECT_EQ(log.count(QtWarningMsg, QString::fromUtf8(c.warning)), 1);
        } else {
            EXPECT_FALSE(document.isNull());
            EXPECT_EQ(log.entries().size(), 0);
        }
    }
}

TEST(FileStoreManager, WritingReplacesTheFileWithIndentedJson)
{
    TempDir dir;
    // The old content is longer than the new indented JSON, so any bytes left over from it would
    // show in the comparison.
    const QString path = dir.write("settings.json", "{\"old\": true, \"padding\": \"xxxxxxxxxxxxxxx\"}");
    const QJsonObject object{{"b", 2}, {"a", QJsonArray{1, 2}}};
    ASSERT_TRUE(FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(object)));
    EXPECT_EQ(readAll(path), QJsonDocument(object).toJson(QJsonDocument::Indented));
    EXPECT_EQ(FileStoreManager::readJsonDocumentFromFile(path).object(), object);
    // The folder holds only the settings file afterwards, hidden files included, so nothing is
    // left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
}

TEST(FileStoreManager, AnUnreadableSettingsFileIsKeptAsideBeforeItIsRewritten)
{
    TempDir dir;
    const struct
    {
        const char *name;
        QByteArray content; // empty name below: no file at all
        bool keptAside;
    } cases[] = {
        {"missing", {}, false},
        {"object", "{\"a\": 1}", false},
        {"malformed", "{\"a\": 1,", true},
        {"array", "[1, 2]", true},
        {"empty", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.json").arg(c.name));
        // The missing row writes neither the file nor an older .bad copy.
        if (qstrcmp(c.name, "missing") != 0) {
            writeFile(path, c.content);
            // An older copy is replaced, not added to.
            writeFile(path + ".bad", "older copy");
        }
        LogCapture log;
        EXPECT_TRUE(FileStoreManager::setAsideUnreadableJsonFile(path));
        if (c.keptAside) {
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_EQ(readAll(path + ".bad"), c.content);
            EXPECT_EQ(log.count(QtWarningMsg, path + ".bad"), 1);
        } else {
            // For the missing row the content is null, so the file must still not exist.
            EXPECT_EQ(QFileInfo::exists(path), !c.content.isNull());
            EXPECT_EQ(readAll(path), c.content);
            EXPECT_EQ(log.entries().size(), 0);
        }
    }
}

TEST(FileStoreManager, AnUnreadableFileThatCannotBeMovedIsNotGivenUp)
{
    // A non-empty folder in the way of the copy stops the move even for root.
    TempDir dir;
    const QString path = dir.write("settings.json", "{broken");
    dir.write("settings.json.bad/inside", "x");
    LogCapture log;
    // The call returns false, the broken file stays in place byte for byte, and a warning names
    // it.
    EXPECT_FALSE(FileStoreManager::setAsideUnreadableJsonFile(path));
    EXPECT_EQ(readAll(path), QByteArray("{broken"));
    EXPECT_EQ(log.count(QtWarningMsg, "Unable to set aside the unreadable file " + path), 1);
}

TEST(FileStoreManager, AFolderThatCannotHoldTheFileIsReported)
{
    // A regular file where the folder should be fails even for root.
    TempDir dir;
    const QString blocker = dir.write("blocker", "not a folder");
    const QString path = blocker + "/settings.json";
    LogCapture log;
    EXPECT_FALSE(FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(QJsonObject{{"a", 1}})));
    EXPECT_EQ(log.count(QtWarningMsg, "Unable to open file " + path + " for writing, error: "), 1);
    // The file in the way is left as it was.
    EXPECT_EQ(readAll(blocker), QByteArray("not a folder"));
}

TEST(FileStoreManager, AWriteThatFailsMidwayKeepsTheOldFileAndIsReported)
{
    TempDir dir;
    const QByteArray previous = "{\"kept\": true}";
    const QString path = dir.write("settings.json", previous);

    // A file-size limit makes the write itself fail, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit limited = original;
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    QJsonObject big;
    // 500 keys with their values come to well over the 1024-byte limit.
    for (int i = 0; i < 500; ++i)
        big.insert(QStringLiteral("key%1").arg(i), QStringLiteral("value %1").arg(i));
    LogCapture log;
    const bool written = FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(big));
    // The limit is restored before any expectation, so later tests write without it.
    setrlimit(RLIMIT_FSIZE, &original);

    EXPECT_FALSE(written);
    EXPECT_EQ(log.count(QtWarningMsg, path), 1);
    // The failed write leaves the old content whole and no extra file in the folder.
    EXPECT_EQ(readAll(path), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
}

namespace {

// Both versions' folders laid out below one temporary folder as they are on
// this platform.
class Migration : public ::testing::Test
{
protected:
    // The old user-data folder lies inside the old config folder, and the new layout has no
    // user-data root: its files land in the new config folder.
    Migration()
    {
        roots.oldConfigRoot = dir.filePath("config/TAVRO STUDIO 2/");
        roots.oldLogRoot = dir.filePath("data/TAVRO STUDIO 2/Logs/");
        roots.oldUserDataRoot = dir.filePath("config/TAVRO STUDIO 2/TAVRO STUDIO 2/UserData/");
        roots.oldMovieRoot = dir.filePath("Videos/TAVRO STUDIO 2/");
        roots.newConfigRoot = dir.filePath("config/TAVRO STUDIO/");
        roots.newLogRoot = dir.filePath("data/TAVRO STUDIO/Logs/");
        roots.newMovieRoot = dir.filePath("Videos/TAVRO STUDIO/");
    }

    // Written in the new config folder once migration has run, it stops any later run.
    QString doneMarker() const { return roots.newConfigRoot + ".legacy_migration_done"; }
    // Written in the old config folder once its data has been copied, it stops the same old folder
    // being copied again.
    QString oldMarker() const { return roots.oldConfigRoot + ".migrated_to_new"; }

    TempDir dir;
    LegacyDataMigrator::Roots roots;
};

} // namespace

TEST_F(Migration, AFreshInstallationOnlyMarksItselfOnce)
{
    LogCapture log;
    // With no old data the run makes the new config folder and the done marker, writes no old
    // marker and logs nothing.
    LegacyDataMigrator::migrateWithRoots(roots);
    EXPECT_TRUE(QFileInfo(roots.newConfigRoot).isDir());
    EXPECT_TRUE(QFileInfo::exists(doneMarker()));
    EXPECT_FALSE(QFileInfo::exists(oldMarker()));
    EXPECT_EQ(log.entries().size(), 0);

    // Old data that shows up later is not taken any more.
    writeFile(roots.oldConfigRoot + "late.json", "{}");
    const QByteArray marker = readAll(doneMarker());
    // The done marker stops this run: the late file is not copied, and the marker is not
    // rewritten.
    LegacyDataMigrator::migrateWithRoots(roots);
    EXPECT_EQ(log.entries().size(), 0);
    EXPECT_FALSE(QFileInfo::exists(roots.newConfigRoot + "late.json"));
    EXPECT_FALSE(QFileInfo::exists(oldMarker()));
    EXPECT_EQ(readAll(doneMarker()), marker);
}

TEST_F(Migration, CopiesTheOldDataOnceWithoutOverwritingNewFiles)
{
    writeFile(roots.oldConfigRoot + "both.json", "old");
    writeFile(roots.oldConfigRoot + "scenes/scene_1.json", "scene");
    writeFile(roots.oldConfigRoot + ".hidden", "hidden");
    writeFile(roots.oldLogRoot + "main.log", "log");
    writeFile(roots.oldUserDataRoot + "user.json", "user");
    writeFile(roots.newConfigRoot + "both.json", "new");

    LogCapture log;
    LegacyDataMigrator::migrateWithRoots(roots);

    // A file already in the new folder is kept; files only in the old folder are copied, nested
    // folders included, except the hidden one.
    EXPECT_EQ(readAll(roots.newConfigRoot + "both.json"), "new");
    EXPECT_EQ(readAll(roots.newConfigRoot + "scenes/scene_1.json"), "scene");
    EXPECT_FALSE(QFileInfo::exists(roots.newConfigRoot + ".hidden"));
    EXPECT_EQ(readAll(roots.newLogRoot + "main.log"), "log");
    EXPECT_EQ(readAll(roots.newConfigRoot + "user.json"), "user");
    EXPECT_EQ(readAll(roots.oldConfigRoot + "both.json"), "old"); // only ever copied
    EXPECT_TRUE(QFileInfo::exists(doneMarker()));
    EXPECT_TRUE(QFileInfo::exists(oldMarker()));
    // Each of the three areas logs exactly one info line naming its label.
    for (const char *label : {"config", "logs", "documents/UserData -> config"})
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[LegacyMigration] migrating %1 ").arg(label)), 1)
            << label;
    EXPECT_EQ(log.matching(QtWarningMsg, "[LegacyMigration]"), QStringList());
}

TEST_F(Migration, AnOldFolderTakenBeforeIsNotCopiedAgain)
{
    writeFile(roots.oldConfigRoot + "settings.json", "old");
    writeFile(oldMarker(), "2025-01-01T10:00:00");

    LogCapture log;
    LegacyDataMigrator::migrateWithRoots(roots);

    // The old marker skips the copy, but the done marker is still written.
    EXPECT_EQ(log.count(QtInfoMsg, "[LegacyMigration] legacy dir already migrated before, "
                                   "skip re-migration:"),
              1);
    EXPECT_FALSE(QFileInfo::exists(roots.newConfigRoot + "settings.json"));
    EXPECT_TRUE(QFileInfo::exists(doneMarker()));
}

TEST_F(Migration, SymbolicLinksAreNotFollowed)
{
    writeFile(roots.oldConfigRoot + "live.json", "live");
    writeFile(roots.oldConfigRoot + "scenes/scene_1.json", "scene");
    // Two links to the parent folder would make the copy branch without end.
    ASSERT_TRUE(QFile::link(roots.oldConfigRoot, roots.oldConfigRoot + "scenes/up"));
    ASSERT_TRUE(QFile::link(roots.oldConfigRoot, roots.oldConfigRoot + "scenes/again"));
    // Nothing outside the old folders comes along.
    writeFile(dir.filePath("elsewhere.json"), "not the program's");
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere.json"), roots.oldConfigRoot + "linked.json"));

    LogCapture log;
    LegacyDataMigrator::migrateWithRoots(roots);

    EXPECT_EQ(readAll(roots.newConfigRoot + "live.json"), "live");
    EXPECT_EQ(readAll(roots.newConfigRoot + "scenes/scene_1.json"), "scene");
    const QStringList copied = QDir(roots.newConfigRoot + "scenes").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(copied, QStringList{"scene_1.json"});
    EXPECT_FALSE(QFileInfo::exists(roots.newConfigRoot + "linked.json"));
    // The two folder links and the file link each log one skip, three in all.
    EXPECT_EQ(log.count(QtInfoMsg, "[LegacyMigration] skip symbolic link:"), 3);
    EXPECT_TRUE(QFileInfo::exists(doneMarker()));
}

TEST_F(Migration, AFailedCopyIsReportedAndNotRetried)
{
    writeFile(roots.oldLogRoot + "main.log", "log");
    writeFile(dir.filePath("blocker"), "a file where the log folder's parent should be");
    // A regular file stands in the path of the new log folder, so making that folder fails.
    roots.newLogRoot = dir.filePath("blocker/Logs/");

    LogCapture log;
    LegacyDataMigrator::migrateWithRoots(roots);

    EXPECT_EQ(log.count(QtWarningMsg, "[LegacyMigration] mkpath failed:"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "logs migration incomplete, legacy data kept at"), 1);
    // The old log stays in place, and the done marker is still written, so the failed copy is not
    // tried again.
    EXPECT_TRUE(QFileInfo::exists(roots.oldLogRoot + "main.log"));
    EXPECT_TRUE(QFileInfo::exists(doneMarker()));
}

TEST_F(Migration, OnlyTheOldDefaultRecordingFolderIsReplaced)
{
    const QString oldDefault = roots.oldMovieRoot; // ends in "/"
    const QString newDefault = QDir::cleanPath(roots.newMovieRoot);
    const struct
    {
        const char *name;
        QString stored;
        QString expected;
    } cases[] = {
        {"old default", oldDefault, newDefault},
        {"other case, no trailing slash", QDir::cleanPath(oldDefault).toUpper(), newDefault},
        {"doubled separators", QString(oldDefault).replace("/TAVRO", "//TAVRO"), newDefault},
        {"user's folder", dir.filePath("MyRecordings"), dir.filePath("MyRecordings")},
        {"inside the old default", oldDefault + "sub", oldDefault + "sub"},
        {"empty", QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the whole config tree clears both markers and the settings file, so each row
        // starts a first migration.
        QDir(dir.filePath("config")).removeRecursively();
        const QJsonObject settings{{"recordFilePath", c.stored}, {"themeMode", 1}};
        writeFile(roots.newConfigRoot + "globalSettingConfig.json", objectJson(settings));

        LogCapture log;
        LegacyDataMigrator::migrateWithRoots(roots);

        const QJsonObject after = readObject(roots.newConfigRoot + "globalSettingConfig.json");
        EXPECT_EQ(after.value("recordFilePath").toString(), c.expected);
        // Keys other than recordFilePath survive the rewrite.
        EXPECT_EQ(after.value("themeMode").toInt(), 1);
        // The rewrite is logged only when the value changes; the new default comes from cleanPath,
        // so it has no trailing slash.
        EXPECT_EQ(log.count(QtInfoMsg, "[LegacyMigration] rewrote recordFilePath to new default:"),
                  c.stored == c.expected ? 0 : 1);
    }
}

TEST(LegacyDataMigrator, MigratesBetweenThePlatformFoldersOfBothVersions)
{
    const QString config = env("XDG_CONFIG_HOME");
    const QString data = env("XDG_DATA_HOME");
    const QString videos = env("HOME") + "/Videos";
    const QString oldConfig = config + "/TAVRO STUDIO 2/";
    writeFile(oldConfig + "live.json", "{}");
    writeFile(oldConfig + "TAVRO STUDIO 2/UserData/deviceView.json", "{}");
    writeFile(oldConfig + "globalSettingConfig.json",
              objectJson({{"recordFilePath", videos + "/TAVRO STUDIO 2"}}));
    writeFile(data + "/TAVRO STUDIO 2/Logs/old.log", "log");

    // migrate() builds the roots from the environment folders, with the old user data nested as
    // UserData in a same-named folder inside the old config folder.
    LegacyDataMigrator::migrate();

    const QString newConfig = config + "/TAVRO STUDIO/";
    EXPECT_TRUE(QFileInfo::exists(newConfig + "live.json"));
    // The nested user data arrives flat in the new config folder, and its old nesting folder is
    // not copied.
    EXPECT_TRUE(QFileInfo::exists(newConfig + "deviceView.json"));
    EXPECT_FALSE(QFileInfo::exists(newConfig + "TAVRO STUDIO 2"));
    EXPECT_TRUE(QFileInfo::exists(data + "/TAVRO STUDIO/Logs/old.log"));
    EXPECT_EQ(readObject(newConfig + "globalSettingConfig.json").value("recordFilePath").toString(),
              videos + "/TAVRO STUDIO");
    EXPECT_TRUE(QFileInfo::exists(newConfig + ".legacy_migration_done"));
    EXPECT_TRUE(QFileInfo::exists(oldConfig + ".migrated_to_new"));
    // The old copy of the user data stays where it was.
    EXPECT_TRUE(QFileInfo::exists(oldConfig + "TAVRO STUDIO 2/UserData/deviceView.json"));
}
