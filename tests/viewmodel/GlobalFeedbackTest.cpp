/*
 * Tests the global view model's log bundling, its feedback text helpers and its feedback
 * submission against fakes. LogBundleTest points ProgramData at a temporary folder and installs a
 * System whose free-space and URL-opening callbacks the view model calls in place of the real
 * ones. Its teardown waits for the blocking task pool before deleting the log folder, so no zip
 * job is still writing there. FeedbackTest sets an upload signing key, installs a FakeRpcService,
 * and redirects ProgramData and TMPDIR into its own temporary folder. Its submit helper checks the
 * busy flag, the ignoring of a second submit, and that exactly one feedback.create call is made.
 */
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/CloudSettings.h"
#include "app/code/model/rpc/PbCodec.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/view_model/global/GlobalViewModel.h"

#include "cloud/AuthTestSupport.h"
#include "support/FakeRpcService.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/SysfsTree.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <QThreadPool>
#include <QUrl>
#include <QtGui/private/qzipreader_p.h>

#include <gtest/gtest.h>

#include <optional>

using namespace tavro::test;

// gtest finds this overload by argument lookup, so failing comparisons of QString values print the
// text in quotes rather than raw bytes.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Milliseconds; the one limit for every wait on a signal or on the blocking task pool.
constexpr int kWaitMs = 20000;
const QString kUploadKey = QStringLiteral("0123456789abcdef0123456789abcdef");
// 2^40 bytes (1 TiB), far above any threshold, so free space never limits a test unless the test
// lowers it.
constexpr qint64 kPlenty = qint64(1) << 40;

// The returned path ends in a slash: tests append file names to it directly, and the download test
// compares absolutePath() plus '/' with it.
QString logDir()
{
    return FileStoreManager::getLogPath();
}

// Parent folders are made first. A failing ASSERT inside this void helper only returns from the
// helper; the calling test goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// Entry paths in the order they are stored in the archive, which the tests compare against the
// expected packing order.
QStringList zipEntries(const QString &zipPath)
{
    QZipReader reader(zipPath);
    QStringList names;
    for (const QZipReader::FileInfo &info : reader.fileInfoList())
        names.append(info.filePath);
    return names;
}

// Bare file names, not full paths, of the files in the folder that match the wildcard.
QStringList bundlesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files);
}

// Free space and the desktop as the test sets them.
struct System
{
    // Returned for every free-space query, whatever path is asked about; rows set it to just below
    // or at a threshold.
    qint64 available = kPlenty;
    // Each URL the view model asked the desktop to open, in order; the opener always reports
    // success.
    QList<QUrl> opened;

    // Both callbacks capture this, so the object must stay in place while they are installed.
    System()
    {
        GlobalViewModel::setDiagnosticsSystem({
            [this](const QString &) { return available; },
            [this](const QUrl &url) {
                opened.append(url);
                return true;
            },
        });
    }
    // Clears the callbacks so the view model never calls into a destroyed System.
    ~System() { GlobalViewModel::setDiagnosticsSystem({}); }
};

class LogBundleTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so the ProgramData redirection still holds while the
    // pool drains.
    void TearDown() override
    {
        // A background zip job still running would write into the folder removed next.
        blockingTaskPool().waitForDone(kWaitMs);
        // Bundles are named by the second: the next test's would meet this
        // one's (or the folder a test put in its place).
        QDir(logDir()).removeRecursively();
    }

    // The full tree; returns the files a bundle packs, in order.
    QStringList writeLogTree()
    {
        const QDir logs(logDir());
        // Setup logs live under the redirected ProgramData folder, not under the log folder.
        const QDir setup(programData.path() + QStringLiteral("/TAVRO STUDIO"));
        // Some files here are absent from the returned list: the _3 rotations, the oldest of the
        // four obs recordings, and obs/notes.log. The bundle is expected to leave them out.
        for (const char *name : {"av.log", "av_1.log", "av_2.log", "av_3.log", "TAVROSTUDIO.log",
                                   "TAVROSTUDIO_1.log", "TAVROSTUDIO_3.log", "vcam/vcam.log", "vcam/vcam_2.log",
                                   "beautyfx/beautySDK_1.log", "obs/2026-01-01 10-00-00.txt",
                                   "obs/2026-01-02 10-00-00.txt", "obs/2026-01-03 10-00-00.txt",
                                   "obs/2026-01-04 10-00-00.txt", "obs/notes.log"})
            writeFile(logs.filePath(QString::fromLatin1(name)), name);
        // A log that cannot be opened.
        QDir().mkpath(logs.filePath(QStringLiteral("TAVROSTUDIO_2.log")));
        writeFile(setup.filePath(QStringLiteral("vcam/vcamSetup.log")), "setup");
        writeFile(setup.filePath(QStringLiteral("vmic/vmicSetup_1.log")), "setup");
        // Order: av, TAVROSTUDIO, vcam and beautyfx rotations, then obs recordings newest first,
        // then setup logs. The TAVROSTUDIO_2.log folder is listed, because collecting does not
        // check that a file is readable.
        return {
            logs.filePath("av.log"),
            logs.filePath("av_1.log"),
            logs.filePath("av_2.log"),
            logs.filePath("TAVROSTUDIO.log"),
            logs.filePath("TAVROSTUDIO_1.log"),
            logs.filePath("TAVROSTUDIO_2.log"),
            logs.filePath("vcam/vcam.log"),
            logs.filePath("vcam/vcam_2.log"),
            logs.filePath("beautyfx/beautySDK_1.log"),
            logs.filePath("obs/2026-01-04 10-00-00.txt"),
            logs.filePath("obs/2026-01-03 10-00-00.txt"),
            logs.filePath("obs/2026-01-02 10-00-00.txt"),
            setup.filePath("vcam/vcamSetup.log"),
            setup.filePath("vmic/vmicSetup_1.log"),
        };
    }

    // Downloads a bundle; the error type, or empty with the bundle's path.
    QString download(GlobalViewModel &viewModel, QString *zipPath = nullptr)
    {
        // The spies are made before the call, so a signal sent early is not missed.
        QSignalSpy ready(&viewModel, &GlobalViewModel::sigLogZipReady);
        QSignalSpy failed(&viewModel, &GlobalViewModel::sigLogZipFailed);
        viewModel.downloadLogZip();
        // The flag is raised before downloadLogZip returns, before any background work ends.
        EXPECT_TRUE(viewModel.property("isDownloadingLog").toBool());
        // Ignored while the first runs.
        viewModel.downloadLogZip();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ready.count() + failed.count() > 0; }, kWaitMs));
        // Draining the pool and the event queue lets a wrongly sent second signal arrive before
        // the count below.
        blockingTaskPool().waitForDone(kWaitMs);
        QCoreApplication::processEvents();
        EXPECT_EQ(ready.count() + failed.count(), 1);
        EXPECT_FALSE(viewModel.property("isDownloadingLog").toBool());
        if (!ready.isEmpty()) {
            if (zipPath)
                *zipPath = ready.first().first().toString();
            return QString();
        }
        // "nothing" tells a run that sent no signal apart from a failure; otherwise the failure's
        // first argument is its error type.
        return failed.isEmpty() ? QStringLiteral("nothing") : failed.first().first().toString();
    }

    // Declared before programDataVariable, which reads its path, and destroyed after it.
    TempDir programData;
    ScopedEnv programDataVariable{"ProgramData", programData.path().toUtf8()};
    System system;
};

} // namespace

TEST_F(LogBundleTest, CollectsTheNewestRotationsOfEachLogInOrder)
{
    const QStringList expected = writeLogTree();
    // collectLogFiles is static and works on the folder it is given, with no view model.
    EXPECT_EQ(GlobalViewModel::collectLogFiles(logDir()), expected);
}

TEST_F(LogBundleTest, DownloadPacksAFlatBundleAndSkipsWhatCannotBeRead)
{
    const QStringList files = writeLogTree();
    LogCapture log;
    GlobalViewModel viewModel;
    QSignalSpy pathChanged(&viewModel, &GlobalViewModel::logZipTempPathChanged);

    QString zipPath;
    ASSERT_EQ(download(viewModel, &zipPath), QString());
    // The bundle is written straight into the log folder, not into a temporary one.
    EXPECT_EQ(QFileInfo(zipPath).absolutePath() + QLatin1Char('/'), logDir());
    EXPECT_TRUE(QFileInfo(zipPath).fileName().startsWith(QLatin1String("TAVRO_STUDIO_Logs_")));
    // The path property and its change signal follow the finished download.
    EXPECT_EQ(viewModel.property("logZipTempPath").toString(), zipPath);
    EXPECT_EQ(pathChanged.count(), 1);

    // Entries are bare file names, so vcam/vcam.log is packed as vcam.log; the folder posing as
    // TAVROSTUDIO_2.log is dropped.
    QStringList expected;
    for (const QString &file : files) {
        if (!file.endsWith(QLatin1String("TAVROSTUDIO_2.log")))
            expected.append(QFileInfo(file).fileName());
    }
    EXPECT_EQ(zipEntries(zipPath), expected);
    // Exactly one warning, for that one skipped entry.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[Feedback] Skip unreadable log file:")), 1);
}

TEST_F(LogBundleTest, DownloadFailuresLeaveNoBundle)
{
    // Rows: an empty folder and a folder whose only log cannot be read both give PermissionDenied.
    // Free space one byte below kMinFreeBytesForLogZip gives NotEnoughDiskSpace, and exactly the
    // limit succeeds, so only space strictly below the limit fails.
    const struct
    {
        const char *name;
        bool logs;
        bool onlyUnreadable;
        qint64 available;
        const char *expected;
    } rows[] = {
        {"empty folder", false, false, kPlenty, "PermissionDenied"},
        {"nothing could be added", false, true, kPlenty, "PermissionDenied"},
        {"100 MiB less one byte", true, false, GlobalViewModel::kMinFreeBytesForLogZip - 1, "NotEnoughDiskSpace"},
        {"exactly 100 MiB", true, false, GlobalViewModel::kMinFreeBytesForLogZip, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty log folder, so no bundle from an earlier row is counted.
        QDir(logDir()).removeRecursively();
        if (row.logs)
            writeLogTree();
        if (row.onlyUnreadable)
            QDir().mkpath(logDir() + QStringLiteral("TAVROSTUDIO.log"));
        system.available = row.available;
        GlobalViewModel viewModel;
        EXPECT_EQ(download(viewModel), QString::fromLatin1(row.expected));
        // An empty expected string (first char zero) means success and exactly one bundle; any
        // failure must leave none.
        EXPECT_EQ(bundlesIn(logDir(), QStringLiteral("*.zip")).size(), row.expected[0] ? 0 : 1);
    }
}

TEST_F(LogBundleTest, MissingLogFolderIsReportedByDownloadAndOpen)
{
    TempDir blocked;
    // A plain file, so nothing can be created below it.
    const QString file = blocked.write(QStringLiteral("plain-file"), "x");
    // Below a plain file no folder can be made, not even by root.
    std::optional<ScopedEnv> dataHome(std::in_place, "XDG_DATA_HOME", (file + QStringLiteral("/data")).toUtf8());
    // Made while the log folder cannot be created.
    GlobalViewModel viewModel;
    EXPECT_EQ(download(viewModel), QStringLiteral("LogFolderNotFound"));

    QSignalSpy failed(&viewModel, &GlobalViewModel::sigLogZipFailed);
    // openLogFolder reports the same error through sigLogZipFailed and opens nothing.
    viewModel.openLogFolder();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(), QStringLiteral("LogFolderNotFound"));
    EXPECT_TRUE(system.opened.isEmpty());
    // Restores XDG_DATA_HOME before the second call.
    dataHome.reset();

    // The same view model now opens the real log folder, so the folder is resolved when called,
    // not when the view model is built.
    viewModel.openLogFolder();
    EXPECT_EQ(system.opened, QList<QUrl>{QUrl::fromLocalFile(logDir())});
}

TEST_F(LogBundleTest, SavingCopiesTheBundleAwayOrKeepsEverything)
{
    writeLogTree();
    TempDir target;
    GlobalViewModel viewModel;
    QSignalSpy failed(&viewModel, &GlobalViewModel::sigLogZipFailed);
    LogCapture log;

    // Nothing downloaded yet: a warning only.
    viewModel.saveLogZipTo(QUrl::fromLocalFile(target.filePath(QStringLiteral("a.zip"))).toString());
    // No failure signal is sent for this case, only the warning.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[Feedback] Save log zip aborted")), 1);
    EXPECT_EQ(failed.count(), 0);

    QString bundle;
    ASSERT_EQ(download(viewModel, &bundle), QString());
    // Read now, because a successful save below removes the bundle.
    const QByteArray content = [&] {
        QFile file(bundle);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // A copy that fails keeps the bundle and its path; the error follows the
    // destination's free space.
    const QString unreachable =
        QUrl::fromLocalFile(target.filePath(QStringLiteral("missing/folder/a.zip"))).toString();
    // The copy into a missing folder fails both times. With 0 bytes free it is reported as
    // NotEnoughDiskSpace, with plenty as PermissionDenied.
    const struct
    {
        qint64 available;
        const char *expected;
    } failures[] = {{0, "NotEnoughDiskSpace"}, {kPlenty, "PermissionDenied"}};
    for (const auto &row : failures) {
        system.available = row.available;
        // Cleared per row so each row counts only its own signal.
        failed.clear();
        viewModel.saveLogZipTo(unreachable);
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.first().first().toString(), QString::fromLatin1(row.expected));
        EXPECT_TRUE(QFileInfo::exists(bundle));
        EXPECT_EQ(viewModel.property("logZipTempPath").toString(), bundle);
    }

    // A successful copy replaces the user's file and removes the bundle.
    const QString chosen = target.write(QStringLiteral("chosen.zip"), "older file");
    // Overwrites an existing file at the chosen path.
    viewModel.saveLogZipTo(QUrl::fromLocalFile(chosen).toString());
    EXPECT_EQ(target.read(QStringLiteral("chosen.zip")), content);
    EXPECT_FALSE(QFileInfo::exists(bundle));
    EXPECT_EQ(viewModel.property("logZipTempPath").toString(), QString());
    // The one signal is from the last failure row; the success adds none.
    EXPECT_EQ(failed.count(), 1);
}

TEST_F(LogBundleTest, AFailedCopyLeavesTheExistingDestinationAlone)
{
    writeLogTree();
    TempDir target;
    GlobalViewModel viewModel;
    QString bundle;
    ASSERT_EQ(download(viewModel, &bundle), QString());
    // The bundle turns unreadable.
    ASSERT_TRUE(QFile::remove(bundle));
    // A folder at the bundle's path makes the source unreadable.
    ASSERT_TRUE(QDir().mkpath(bundle));

    const QString chosen = target.write(QStringLiteral("chosen.zip"), "keep me");
    QSignalSpy failed(&viewModel, &GlobalViewModel::sigLogZipFailed);
    viewModel.saveLogZipTo(QUrl::fromLocalFile(chosen).toString());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(), QStringLiteral("PermissionDenied"));
    // The destination keeps its old content, so the failed copy did not remove or truncate it
    // first.
    EXPECT_EQ(target.read(QStringLiteral("chosen.zip")), "keep me");
    // A failed save keeps the path, so the user can try again.
    EXPECT_EQ(viewModel.property("logZipTempPath").toString(), bundle);
}

TEST_F(LogBundleTest, SavingOntoTheBundleItselfKeepsIt)
{
    writeLogTree();
    GlobalViewModel viewModel;
    QString bundle;
    ASSERT_EQ(download(viewModel, &bundle), QString());
    QSignalSpy failed(&viewModel, &GlobalViewModel::sigLogZipFailed);
    // Source and destination are the same file: no failure, the archive stays intact, and only the
    // path property is cleared.
    viewModel.saveLogZipTo(QUrl::fromLocalFile(bundle).toString());
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(zipEntries(bundle).isEmpty());
    EXPECT_EQ(viewModel.property("logZipTempPath").toString(), QString());
}

// --- texts

TEST(FeedbackTexts, FilterKeepsWordsAndPunctuationOnly)
{
    // Per the rows: letters of any script, digits, spaces, tabs, newlines and punctuation stay.
    // Trademark, currency and math signs, circled and superscript digits, emoji, combining marks,
    // zero-width and line-separator characters are dropped.
    const GlobalViewModel viewModel;
    const struct
    {
        QString input;
        QString expected;
    } rows[] = {
        {QStringLiteral("Hello, Wörld! ÇA 123"), QStringLiteral("Hello, Wörld! ÇA 123")},
        {QStringLiteral("日本語と한국어 и русский"), QStringLiteral("日本語と한국어 и русский")},
        {QStringLiteral("a\tb\nc\r\n(d)-[e]_\"f\"«g»"), QStringLiteral("a\tb\nc\r\n(d)-[e]_\"f\"«g»")},
        {QStringLiteral("Brand\u2122 \u2103"), QStringLiteral("Brand ")},
        {QStringLiteral("5\u20ac $3 \u00a5"), QStringLiteral("5 3 ")},
        {QStringLiteral("\u2460\u2461 x\u00b2 +="), QStringLiteral(" x ")},
        {QStringLiteral("ok \U0001F600\U0001F44D!"), QStringLiteral("ok !")},
        {QStringLiteral("e\u0301\u200b\u2028"), QStringLiteral("e")},
    };
    for (const auto &row : rows)
        EXPECT_EQ(viewModel.filterSpecialCharacters(row.input), row.expected) << row.input.toStdString();
}

TEST(FeedbackTexts, SystemInfoNamesTheMachineWhenItsFirmwareTablesDo)
{
    // Fakes the firmware attribute folder; it starts with no attributes, so neither brand nor
    // model can be read.
    SysfsTree sysfs;
    const GlobalViewModel viewModel;
    LogCapture log;
    QJsonObject info = QJsonDocument::fromJson(viewModel.collectSystemInfo().toUtf8()).object();
    // With no attributes only two keys exist, and one warning is logged.
    EXPECT_EQ(info.keys(), (QStringList{"studio_version", "system_version"}));
    // Type and version are joined with no separator.
    EXPECT_EQ(info.value("system_version").toString(), QSysInfo::productType() + QSysInfo::productVersion());
    EXPECT_EQ(info.value("studio_version").toString(), viewModel.appVersion());
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Failed to read system brand/model")), 1);

    // The value is trimmed. Once a model exists, system_brand is present as an empty string even
    // though sys_vendor is missing.
    sysfs.setDmiAttribute("product_name", "  Desk 9000 ");
    info = QJsonDocument::fromJson(viewModel.collectSystemInfo().toUtf8()).object();
    EXPECT_EQ(info.value("system_brand"), QJsonValue(QString()));
    EXPECT_EQ(info.value("system_model").toString(), QStringLiteral("Desk 9000"));

    sysfs.setDmiAttribute("sys_vendor", "Maker");
    info = QJsonDocument::fromJson(viewModel.collectSystemInfo().toUtf8()).object();
    EXPECT_EQ(info.value("system_brand").toString(), QStringLiteral("Maker"));
}

TEST(FeedbackTexts, DeviceInfoWithoutCamerasIsAnEmptyArray)
{
    const GlobalViewModel viewModel;
    // With no camera found, the device list is the JSON text of an empty array.
    EXPECT_EQ(viewModel.collectDeviceInfo(), QStringLiteral("[]"));
}

TEST(FeedbackTexts, LegalPagesAreThoseOfTheInternationalSiteOutsideTheDomesticEdition)
{
    const GlobalViewModel viewModel;
    // Both legal URLs are the GlobalWebSite setting plus a fixed page path.
    const QString site = CloudSettings::value(CloudSetting::GlobalWebSite);
    EXPECT_TRUE(site.startsWith(QLatin1String("https://")));
    EXPECT_EQ(viewModel.privacyPolicyUrl(), site + QStringLiteral("/pages/tavrostudio-privacy"));
    EXPECT_EQ(viewModel.termsOfUseUrl(), site + QStringLiteral("/pages/tavrostudio-terms"));
}

// --- feedback

namespace {

// Path on the fake server that receives file uploads.
const QString kUploadPath = QStringLiteral("/api/v1/file_upload");

class FeedbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before any upload, so uploads can be signed.
        CloudSettings::setValue(CloudSetting::UploadSigningKey, kUploadKey);
        useFakeService(service);
        // Held in an optional so TearDown can restore it before temp is deleted.
        programDataVariable.emplace("ProgramData",
                                    QDir(temp.path()).filePath(QStringLiteral("programdata")).toUtf8());
        // The feedback bundles go to the temporary folder: this test's own.
        const QString tmp = QDir(temp.path()).filePath(QStringLiteral("tmp"));
        QDir().mkpath(tmp);
        // QDir::tempPath() follows TMPDIR on Unix, so the feedback bundles land here and
        // tempBundles() finds leftovers.
        tmpVariable.emplace("TMPDIR", tmp.toUtf8());
    }
    void TearDown() override
    {
        // Waits for background upload jobs before the environment is restored.
        blockingTaskPool().waitForDone(kWaitMs);
        tmpVariable.reset();
        programDataVariable.reset();
    }

    // Every later upload to kUploadPath gets this same response.
    void uploadsAnswer(const HttpResponse &response) { service.server().on(kUploadPath, response); }

    // Returns a file URL, the form submitFeedback takes for images.
    QString picture(const QString &name, const QByteArray &content)
    {
        return QUrl::fromLocalFile(temp.write(name, content)).toString();
    }

    // Submits and waits for the outcome; the flag is already down when the
    // signal arrives.
    QList<QVariant> submit(const QStringList &images, bool details, bool logs, bool crashes)
    {
        QList<QVariant> outcome;
        bool flagDownAtSignal = false;
        // The slot runs in the test thread, because the view model is the context object.
        QObject::connect(&viewModel, &GlobalViewModel::sigFeedbackSubmitted, &viewModel,
                         [&](bool success, const QString &message) {
                             // Read inside the slot: the flag must already be down when the
                             // outcome is emitted.
                             flagDownAtSignal = !viewModel.property("isSubmittingFeedback").toBool();
                             outcome = {success, message};
                         });
        viewModel.submitFeedback(QStringLiteral("It stutters"), QStringLiteral("me@example.org"), images, details,
                                 logs, crashes);
        EXPECT_TRUE(viewModel.property("isSubmittingFeedback").toBool());
        // Ignored while the first runs.
        viewModel.submitFeedback(QStringLiteral("again"), QString(), {}, false, false, false);
        // Fails the test if no outcome arrives within kWaitMs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !outcome.isEmpty(); }, kWaitMs));
        EXPECT_TRUE(flagDownAtSignal);
        // Only one feedback.create call, so the second submit was ignored.
        EXPECT_EQ(service.calls(QStringLiteral("feedback.create")).size(), 1);
        return outcome;
    }

    void writeLogsAndDumps()
    {
        writeFile(logDir() + QStringLiteral("TAVROSTUDIO.log"), "main log");
        // Crash dumps are taken from the dump folder under the caches path.
        const QString dumps = FileStoreManager::getCachesPath() + QStringLiteral("dump/");
        const QDateTime now = QDateTime::currentDateTime();
        // Modification times are now minus 100, 90, 80 and 70 seconds, so crash3 is the newest.
        for (int i = 0; i < 4; ++i) {
            const QString path = dumps + QStringLiteral("crash%1.dmp").arg(i);
            writeFile(path, "dump");
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // crash0 is the oldest.
            ASSERT_TRUE(file.setFileTime(now.addSecs(-100 + i * 10), QFileDevice::FileModificationTime));
        }
    }

    QStringList tempBundles() const
    {
        return bundlesIn(QDir::tempPath(), QStringLiteral("TAVRO_STUDIO_*.zip"));
    }

    // viewModel is declared last, so it is destroyed first, before the fake service and the temp
    // folder it uses.
    FakeRpcService service;
    TempDir temp;
    std::optional<ScopedEnv> programDataVariable;
    std::optional<ScopedEnv> tmpVariable;
    GlobalViewModel viewModel;
};

} // namespace

TEST_F(FeedbackTest, WithoutFilesTheFeedbackGoesOutAtOnceAnonymously)
{
    const QList<QVariant> outcome = submit({}, false, false, false);
    EXPECT_EQ(outcome, (QList<QVariant>{true, QString()}));
    // A single request, the RPC itself: with no files, nothing is uploaded.
    EXPECT_EQ(service.server().requestCount(), 1);
    const FakeRpcService::Call call = service.lastCall();
    // No one is signed in, so the user id is "0" and the token is empty.
    EXPECT_EQ(call.userId, QStringLiteral("0"));
    EXPECT_EQ(call.userToken, QString());
    // Field 1 is the text and field 3 the contact. With no images and no details, fields 2 and 6
    // are absent.
    EXPECT_EQ(pbString(call.fields, 1), QStringLiteral("It stutters"));
    EXPECT_EQ(pbString(call.fields, 3), QStringLiteral("me@example.org"));
    EXPECT_FALSE(call.fields.contains(2));
    EXPECT_FALSE(call.fields.contains(6));
}

TEST_F(FeedbackTest, UploadedFilesAndDetailsTravelWithTheSignedInUser)
{
    ASSERT_TRUE(signInWithEmail(service, {4711, QStringLiteral("Kim"), QStringLiteral("secret-token-4711")}));
    writeLogsAndDumps();
    // Each upload succeeds with the same URL, so each URL field below can hold it.
    uploadsAnswer(HttpResponse::json(R"({"error_code":0,"url":"https://files.example.org/f"})"));
    LogCapture log;

    const QList<QVariant> outcome =
        submit({picture("a.png", "small picture"), QStringLiteral("file:///no/such/picture.png")}, true, true, true);
    EXPECT_EQ(outcome, (QList<QVariant>{true, QString()}));

    const QList<HttpRequest> requests = service.server().requests();
    const auto uploads = std::count_if(requests.begin(), requests.end(),
                                       [](const HttpRequest &request) { return request.path == kUploadPath; });
    EXPECT_EQ(uploads, 3);
    for (const HttpRequest &request : requests) {
        if (request.path == kUploadPath) {
            EXPECT_EQ(request.queryValue("rpc_method"), QStringLiteral("user.uploadFile"));
            // Uploads carry the signed-in user's id.
            EXPECT_EQ(request.queryValue("userid"), QStringLiteral("4711"));
        }
    }
    // The crash bundle holds the three newest dumps, newest first.
    int crashBundles = 0;
    for (const HttpRequest &request : requests) {
        for (const HttpRequest::Part &part : request.multipartParts()) {
            if (!part.fileName.startsWith(QLatin1String("TAVRO_STUDIO_CrashLogs_")))
                continue;
            const QString copy = temp.write(QStringLiteral("crash-copy.zip"), part.body);
            // The three newest dumps, newest first: crash0, the oldest, is left out.
            EXPECT_EQ(zipEntries(copy), (QStringList{"crash3.dmp", "crash2.dmp", "crash1.dmp"}));
            ++crashBundles;
        }
    }
    EXPECT_EQ(crashBundles, 1);
    const FakeRpcService::Call call = service.calls(QStringLiteral("feedback.create")).first();
    EXPECT_EQ(call.userId, QStringLiteral("4711"));
    EXPECT_EQ(call.userToken, QStringLiteral("secret-token-4711"));
    // Fields 2, 4 and 5 carry upload URLs; field 6 is the details JSON.
    EXPECT_EQ(pbStrings(call.fields, 2), QStringList{QStringLiteral("https://files.example.org/f")});
    EXPECT_EQ(pbString(call.fields, 4), QStringLiteral("https://files.example.org/f"));
    EXPECT_EQ(pbString(call.fields, 5), QStringLiteral("https://files.example.org/f"));
    const QJsonObject details = QJsonDocument::fromJson(pbString(call.fields, 6).toUtf8()).object();
    EXPECT_TRUE(details.value("connected_device_details").isArray());
    EXPECT_TRUE(details.contains("studio_version"));

    // Bundles made for upload are removed from the temporary folder after submitting.
    EXPECT_TRUE(tempBundles().isEmpty());
    // The session token is never written to the log.
    for (const LogCapture::Entry &entry : log.entries())
        EXPECT_FALSE(entry.text.contains(QLatin1String("secret-token-4711"))) << entry.text.toStdString();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Feedback] Calling feedback.create RPC...")), 1);
}

TEST_F(FeedbackTest, FailedUploadsAndUnshrinkablePicturesAreLeftOut)
{
    writeLogsAndDumps();
    // Every upload answers with HTTP 500.
    uploadsAnswer(HttpResponse::withStatus(500));
    LogCapture log;
    // Not a picture at all, and above the limit: nothing can shrink it.
    const QString broken = picture("broken.png", QByteArray(GlobalViewModel::kFeedbackImageLimitBytes + 1, 'x'));

    const QList<QVariant> outcome = submit({picture("a.png", "small"), broken}, false, true, true);
    EXPECT_EQ(outcome, (QList<QVariant>{true, QString()}));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[Feedback] Skip image")), 1);
    // The small picture, the log bundle and the crash bundle each fail to upload, are warned about
    // and left out, and the submission still succeeds.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("upload failed (ignored)")), 3);
    const FakeRpcService::Call call = service.calls(QStringLiteral("feedback.create")).first();
    EXPECT_FALSE(call.fields.contains(2));
    EXPECT_FALSE(call.fields.contains(4));
    EXPECT_FALSE(call.fields.contains(5));
    EXPECT_TRUE(tempBundles().isEmpty());
}

TEST_F(FeedbackTest, AFailedCallReportsTheMessageAndCleansUp)
{
    writeLogsAndDumps();
    uploadsAnswer(HttpResponse::json(R"({"error_code":0,"url":"https://files.example.org/f"})"));
    // An RPC body with field 1 set to 7 and field 2 as message text; the view model reports field
    // 2 as the failure message.
    QByteArray refused;
    writePbVarintField(refused, 1, 7);
    writePbStringField(refused, 2, QStringLiteral("too many"));
    const struct
    {
        const char *name;
        FakeRpcService::Reply reply;
        const char *message; // any text for none
    } rows[] = {
        {"cloud refuses", FakeRpcService::Reply::ok(refused), "too many"},
        {"service error", FakeRpcService::Reply::error(12, QStringLiteral("down for maintenance")),
         "down for maintenance"},
        {"transport failure", FakeRpcService::Reply::http(503), nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Applies only to the next feedback.create call.
        service.replyOnce(QStringLiteral("feedback.create"), row.reply);
        QList<QVariant> outcome;
        // Connected per row and disconnected at the end of the row, so an earlier row's slot,
        // which refers to its own outcome, never fires again.
        QObject::connect(&viewModel, &GlobalViewModel::sigFeedbackSubmitted, &viewModel,
                         [&](bool success, const QString &message) { outcome = {success, message}; });
        viewModel.submitFeedback(QStringLiteral("d"), QStringLiteral("c"), {}, false, true, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !outcome.isEmpty(); }, kWaitMs));
        EXPECT_FALSE(outcome.value(0).toBool());
        if (row.message)
            EXPECT_EQ(outcome.value(1).toString(), QString::fromLatin1(row.message));
        else
            EXPECT_FALSE(outcome.value(1).toString().isEmpty());
        EXPECT_FALSE(viewModel.property("isSubmittingFeedback").toBool());
        // Bundles are cleaned up even when the call fails.
        EXPECT_TRUE(tempBundles().isEmpty());
        QObject::disconnect(&viewModel, &GlobalViewModel::sigFeedbackSubmitted, &viewModel, nullptr);
    }
}
