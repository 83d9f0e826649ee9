/*
 * Checks the app upgrade flow end to end: how `AppUpgradeCache` reads and rewrites the
 * "upgrade.json" record at start, how `AppUpgradeMgr` names, downloads, MD5-checks and cancels the
 * installer, and how `AppUpgradeVM` turns an announced server offer into versions, progress,
 * release notes and the launch of the installer. Downloads run against a `LocalHttpServer` serving
 * set responses, and `QSignalSpy` waits on the manager's `downlaodStatus` for each outcome. The
 * tests share process-wide state: the application's server version info, the caches path, the
 * default locale and the language manager. Most tests put these back when they end, either through
 * `OfferedEntry`'s destructor or by announcing an empty `ServerVersionInfo`.
 */
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXApplication.h"
#include "app/code/view_model/AppUpgrade/AppUpgradeCache.h"
#include "app/code/view_model/AppUpgrade/AppUpgradeMgr.h"
#include "app/code/view_model/AppUpgrade/AppUpgradeVM.h"
#include "app/code/language/LanguageManagerV2.h"
#include "frameworks/upgrade/network/HttpClient.h"

#include "support/LocalHttpServer.h"
#include "support/ReplyTimeout.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QQmlEngine>
#include <QTranslator>

#include <algorithm>

#include <gtest/gtest.h>

using tavro::test::HttpResponse;
using tavro::test::LocalHttpServer;
using tavro::test::ReplyTimeout;
using tavro::test::TempDir;

namespace {

// One start-time scenario: a cache text written before `evaluateAtStart` runs, and the two
// outcomes the test then expects.
struct StartCase
{
    const char *name;
    const char *cache;  // null: no "upgrade.json"
    bool removed;       // the installers are gone
    bool rewritten;     // "startupgrade" is false afterwards, other keys kept
};

// Lets gtest print a failing parameter as its case name, not as the raw bytes of the struct.
void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

// Holds no state; it only binds `StartCase` as the parameter type for `TEST_P`.
class AppUpgradeStart : public ::testing::TestWithParam<StartCase>
{
};

} // namespace

TEST_P(AppUpgradeStart, EvaluatesTheStartedInstallation)
{
    const StartCase &c = GetParam();
    TempDir dir;
    // Three decoys sit around the record: an ".exe" installer that may be removed, a ".EXE.part"
    // file that must stay because it does not end in ".exe", and a directory named like an
    // installer.
    dir.write(QStringLiteral("TAVRO_STUDIO_2.0.5.exe"), "installer");
    dir.write(QStringLiteral("old.EXE.part"), "partial");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.exe")));
    if (c.cache)
        dir.write(QStringLiteral("upgrade.json"), c.cache);

    // The running version is 2.0.4. The table below counts a target of "2.0.4" or "2.0.4-Beta.16"
    // as reached, so the installers go, while "2.0.4-Beta.17" and "2.0.5" leave them.
    AppUpgradeCache::evaluateAtStart(dir.path(), QStringLiteral("2.0.4"));

    EXPECT_EQ(QFile::exists(dir.filePath(QStringLiteral("TAVRO_STUDIO_2.0.5.exe"))), !c.removed);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("old.EXE.part"))));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("folder.exe"))).exists()) << "only files are removed";
    // With no record present, evaluation must not create one.
    if (!c.cache) {
        EXPECT_FALSE(QFile::exists(AppUpgradeCache::filePath(dir.path())));
        return;
    }
    const QByteArray after = dir.read(QStringLiteral("upgrade.json"));
    // `NotStarted` and `NotJson` expect the file byte for byte as written.
    if (!c.rewritten) {
        EXPECT_EQ(after, QByteArray(c.cache));
        return;
    }
    // In a rewrite, only "startupgrade" changes to false. For `EmptyTarget` both sides of the
    // target check are undefined, so a missing key must stay missing, and "extra" must keep its 7.
    const QJsonObject state = QJsonDocument::fromJson(after).object();
    EXPECT_EQ(state.value(QStringLiteral("startupgrade")), QJsonValue(false));
    EXPECT_EQ(state.value(QStringLiteral("target_version")),
              QJsonDocument::fromJson(c.cache).object().value(QStringLiteral("target_version")));
    EXPECT_EQ(state.value(QStringLiteral("extra")), QJsonValue(7));
}

// The lambda turns each case name into the test name suffix, so the names must stay valid
// identifiers: letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppUpgradeStart,
    ::testing::Values(
        StartCase{"TargetReached", "{\"startupgrade\":true,\"target_version\":\"2.0.4\",\"extra\":7}", true, true},
        StartCase{"BetaTargetReached", "{\"startupgrade\":true,\"target_version\":\"2.0.4-Beta.16\",\"extra\":7}",
                  true, true},
        StartCase{"OtherBetaTarget", "{\"startupgrade\":true,\"target_version\":\"2.0.4-Beta.17\",\"extra\":7}",
                  false, true},
        StartCase{"OtherTarget", "{\"startupgrade\":true,\"target_version\":\"2.0.5\",\"extra\":7}", false, true},
        StartCase{"EmptyTarget", "{\"startupgrade\":true,\"extra\":7}", false, true},
        StartCase{"NotStarted", "{\"startupgrade\":false,\"target_version\":\"2.0.4\"}", false, false},
        StartCase{"NotJson", "startupgrade", false, false},
        StartCase{"NoFile", nullptr, false, false}),
    [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

// Even a record that claims the target is reached has no effect when it cannot be read as a file.
TEST(AppUpgradeStartFile, AnUnreadableFileIsLeftAlone)
{
    // A folder where the file belongs: there, and unreadable as a file, also
    // for root. What it holds stays, and so do the installers.
    TempDir dir;
    dir.write(QStringLiteral("TAVRO_STUDIO_2.0.5.exe"), "installer");
    const QString inside = dir.write(QStringLiteral("upgrade.json/kept"),
                                     "{\"startupgrade\":true,\"target_version\":\"2.0.4\"}");

    AppUpgradeCache::evaluateAtStart(dir.path(), QStringLiteral("2.0.4"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("TAVRO_STUDIO_2.0.5.exe"))));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("upgrade.json"))).isDir());
    EXPECT_TRUE(QFile::exists(inside));
}

// Unlike the start-time rewrite, `markStarted` replaces the whole content. "extra" is dropped, and
// the JSON is compact with "startupgrade" written before "target_version".
TEST(AppUpgradeStartFile, MarkStartedWritesTheTargetCompactly)
{
    TempDir dir;
    dir.write(QStringLiteral("upgrade.json"), "{\"extra\":7}");
    ASSERT_TRUE(AppUpgradeCache::markStarted(dir.path(), QStringLiteral("2.1.0-Beta.3")));
    EXPECT_EQ(dir.read(QStringLiteral("upgrade.json")),
              QByteArray("{\"startupgrade\":true,\"target_version\":\"2.1.0-Beta.3\"}"));
}

// -- the installer download

namespace {

// 18 bytes repeated 200 times gives 3600 bytes, which is the size the progress and size-text
// checks below rely on.
const QByteArray kInstaller = QByteArray("MZ installer body ").repeated(200);

QString md5Of(const QByteArray &data)
{
    // `toHex` yields lower-case hex, so the upper-case cases must call `toUpper` themselves.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Offers the domestic entry with the given installer, restoring an empty
// description afterwards.
class OfferedEntry
{
public:
    // Fills only the domestic Windows entry (`win.cn`) of the shared server info; version 2.1.0 is
    // a fixed value here.
    OfferedEntry(const QString &url, const QString &md5)
    {
        EditionVersionInfo &entry = VXApplication::getInstance()->serverVersionInfo().win.cn;
        entry.url = url;
        entry.md5 = md5;
        entry.version = QStringLiteral("2.1.0");
    }
    // Resets the whole `ServerVersionInfo` to a default, not just the entry set above.
    ~OfferedEntry() { VXApplication::getInstance()->serverVersionInfo() = ServerVersionInfo(); }
};

} // namespace

// Expected rule: the last path segment, percent-decoded, with query and fragment dropped. The name
// is empty when there is no segment, when the segment is "." or "..", or when decoding yields a
// slash, backslash, colon or control character (e.g. "..%5Cb.exe" becomes "..\b.exe").
TEST(AppUpgradeInstallerName, OnlyAPlainDecodedFileName)
{
    const struct
    {
        const char *url;
        const char *name;
    } cases[] = {
        {"https://h.example/dl/TAVRO%20STUDIO_2.1.0.exe", "TAVRO STUDIO_2.1.0.exe"},
        {"https://h.example/dl/setup.exe?x=1#y", "setup.exe"},
        {"https://h.example/dl/", ""},
        {"https://h.example", ""},
        {"https://h.example/dl/%2E%2E", ""},
        {"https://h.example/dl/.", ""},
        {"https://h.example/dl/a%2Fb.exe", ""},
        {"https://h.example/dl/..%5Cb.exe", ""},
        {"https://h.example/dl/C%3Ab.exe", ""},
        {"https://h.example/dl/b%0A.exe", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppUpgradeMgr::installerFileName(QString::fromLatin1(c.url)), QString::fromLatin1(c.name)) << c.url;
}

// `status` is what the server answers; `upperCaseMd5` and `wrongMd5` change the published digest;
// `success` is the single outcome expected.
struct DownloadCase
{
    const char *name;
    int status;
    bool upperCaseMd5;
    bool wrongMd5;
    bool success;
};

void PrintTo(const DownloadCase &c, std::ostream *os)
{
    *os << c.name;
}

class AppUpgradeDownload : public ::testing::TestWithParam<DownloadCase>
{
};

TEST_P(AppUpgradeDownload, EndsInOneVerifiedStatus)
{
    const DownloadCase &c = GetParam();
    LocalHttpServer server;
    server.on(QStringLiteral("/dl/TAVRO_STUDIO_2.1.0.exe"),
              c.status == 200 ? HttpResponse::bytes(kInstaller) : HttpResponse::withStatus(c.status, "missing"));
    QString md5 = c.wrongMd5 ? md5Of("another file") : md5Of(kInstaller);
    // The same file must still pass with an upper-case digest, so the MD5 comparison has to ignore
    // case.
    if (c.upperCaseMd5)
        md5 = md5.toUpper();
    OfferedEntry entry(server.url(QStringLiteral("/dl/TAVRO_STUDIO_2.1.0.exe")), md5);
    // A manager of its own, separate from the singleton the view model uses further down.
    AppUpgradeMgr mgr;
    QSignalSpy status(&mgr, &AppUpgradeMgr::downlaodStatus);
    QSignalSpy progress(&mgr, &AppUpgradeMgr::downloadProgress);
    // The installer is saved in the caches directory under the name `installerFileName` derives
    // from the URL.
    const QString expectedPath = QDir(FileStoreManager::getCachesPath()).absoluteFilePath(QStringLiteral("TAVRO_STUDIO_2.1.0.exe"));

    mgr.on_StartDownload();
    ASSERT_TRUE(status.wait(5000)) << c.name;
    // A short extra wait lets a second status emission show up, so the exact count of 1 below is
    // meaningful.
    QTest::qWait(20);

    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toBool(), c.success);
    EXPECT_EQ(status.at(0).at(1).toString(), c.success ? expectedPath : QString());
    EXPECT_EQ(QFile::exists(expectedPath), c.success) << "a failed download leaves no file";
    if (c.success) {
        EXPECT_GE(progress.count(), 1);
        // The last progress report carries the full 3600 bytes as its first argument.
        EXPECT_EQ(progress.last().at(0).toLongLong(), kInstaller.size());
        QString found;
        // After a good download, the MD5 check finds the file on disk and returns its path.
        EXPECT_TRUE(mgr.checkInstallerMd5(found));
        EXPECT_EQ(found, expectedPath);
        // Removed so that later tests do not find a cached installer.
        QFile::remove(expectedPath);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AppUpgradeDownload,
                         ::testing::Values(DownloadCase{"GoodMd5", 200, false, false, true},
                                           DownloadCase{"UpperCaseMd5", 200, true, false, true},
                                           DownloadCase{"WrongMd5", 200, false, true, false},
                                           DownloadCase{"NotFound", 404, false, false, false}),
                         [](const ::testing::TestParamInfo<DownloadCase> &info) { return std::string(info.param.name); });

TEST(AppUpgradeInstaller, ACancelledDownloadLeavesNoPartialInstaller)
{
    LocalHttpServer server;
    // 256 KiB in 4096-byte pieces every 20 ms is 64 pieces over about 1.3 s, long enough for the
    // cancel to arrive mid-body.
    HttpResponse slow = HttpResponse::bytes(QByteArray(256 * 1024, 'x'));
    slow.chunked = true;
    slow.chunkSize = 4096;
    slow.chunkIntervalMs = 20;
    server.on(QStringLiteral("/dl/TAVRO_STUDIO_2.1.0.exe"), slow);
    OfferedEntry entry(server.url(QStringLiteral("/dl/TAVRO_STUDIO_2.1.0.exe")), md5Of(kInstaller));
    AppUpgradeMgr mgr;
    QSignalSpy status(&mgr, &AppUpgradeMgr::downlaodStatus);
    QSignalSpy progress(&mgr, &AppUpgradeMgr::downloadProgress);
    const QString path =
        QDir(FileStoreManager::getCachesPath()).absoluteFilePath(QStringLiteral("TAVRO_STUDIO_2.1.0.exe"));

    mgr.on_StartDownload();
    // Cancel only once progress has been signalled and bytes are on disk, so the test covers
    // removing a partly written file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.count() > 0 && QFileInfo(path).size() > 0; }, 5000));
    mgr.on_CancelDownload();
    // Gives late signals and deferred cleanup time to run before the checks.
    QTest::qWait(50);
    EXPECT_FALSE(QFile::exists(path));
    // A cancel reports no outcome: `downlaodStatus` is not emitted.
    EXPECT_EQ(status.count(), 0);
    EXPECT_FALSE(mgr.isDownloading());
}

TEST(AppUpgradeInstaller, NothingToCheckOrDownloadWithoutUrlOrMd5)
{
    AppUpgradeMgr mgr;
    QString path;
    {
        // With no URL, the start fails at once: the status is already there without any event loop
        // wait.
        OfferedEntry entry(QString(), md5Of(kInstaller));
        EXPECT_FALSE(mgr.checkInstallerMd5(path));
        QSignalSpy status(&mgr, &AppUpgradeMgr::downlaodStatus);
        mgr.on_StartDownload();
        ASSERT_EQ(status.count(), 1);
        EXPECT_FALSE(status.at(0).at(0).toBool());
    }
    {
        // A URL with no published MD5 cannot be checked either.
        OfferedEntry entry(QStringLiteral("https://h.example/dl/a.exe"), QString());
        EXPECT_FALSE(mgr.checkInstallerMd5(path));
    }
    {
        // Refused names fail at once, with nothing requested.
        OfferedEntry entry(QStringLiteral("https://h.example/dl/%2E%2E"), md5Of(kInstaller));
        EXPECT_FALSE(mgr.checkInstallerMd5(path));
        QSignalSpy status(&mgr, &AppUpgradeMgr::downlaodStatus);
        mgr.on_StartDownload();
        ASSERT_EQ(status.count(), 1);
        EXPECT_FALSE(status.at(0).at(0).toBool());
    }
    // Cancelling with nothing running does nothing.
    QSignalSpy status(&mgr, &AppUpgradeMgr::downlaodStatus);
    // The zero wait processes pending events, so a queued status emission would still be counted.
    mgr.on_CancelDownload();
    QTest::qWait(0);
    EXPECT_EQ(status.count(), 0);
}

// -- the view model

TEST(AppUpgradeVMSize, FormatsInTheLargestUnitBelow1024)
{
    // Saved and restored because the expected texts use the United States group separator, and the
    // default locale is global state.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0.00 B"},          {500, "500.00 B"},        {1023, "1,023.00 B"},
        {1024, "1.00 KB"},      {1536, "1.50 KB"},        {1048575, "1,024.00 KB"},
        {1048576, "1.00 MB"},   {1073741824, "1.00 GB"},  {Q_INT64_C(1) << 40, "1.00 TB"},
        {Q_INT64_C(1) << 52, "4,096.00 TB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppUpgradeVM::formatSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    QLocale::setDefault(saved);
}

namespace {

// Builds an offer with only the domestic Windows entry set, as `OfferedEntry` does, but as a value
// for `announce`.
ServerVersionInfo offer(const QString &version, bool force, const QString &url, const QString &md5)
{
    ServerVersionInfo info;
    info.needUpgrade = true;
    info.win.cn.version = version;
    info.win.cn.forceUpdate = force;
    info.win.cn.url = url;
    info.win.cn.md5 = md5;
    return info;
}

// Announces the offer as the update check does.
void announce(const ServerVersionInfo &info)
{
    // The stored info is set before the signal, so receivers that read it back from the
    // application see the new offer.
    VXApplication::getInstance()->serverVersionInfo() = info;
    emit VXApplication::getInstance()->serverVersion(info);
}

} // namespace

TEST(AppUpgradeVMOffer, NewVersionOrStraightToInstallWhenTheInstallerIsCached)
{
    const QString cache = FileStoreManager::getCachesPath();
    QDir().mkpath(cache);
    const QString cached = QDir(cache).absoluteFilePath(QStringLiteral("cached.exe"));
    AppUpgradeVM vm;
    QSignalSpy needUpgrade(&vm, &AppUpgradeVM::needUpgrade);
    QSignalSpy direct(&vm, &AppUpgradeVM::openDownloadProcessDialog);

    // With no MD5 there is nothing to verify a cached file against, so the offer goes to
    // `needUpgrade`. `displayVersion` drops the "-Beta.3" suffix.
    announce(offer(QStringLiteral("2.1.0-Beta.3"), true, QStringLiteral("https://h.example/dl/cached.exe"), QString()));
    EXPECT_EQ(vm.newVersion(), QStringLiteral("2.1.0-Beta.3"));
    EXPECT_EQ(vm.displayVersion(), QStringLiteral("2.1.0"));
    EXPECT_TRUE(vm.forceUpgrade());
    EXPECT_EQ(needUpgrade.count(), 1) << "no MD5 published: download again";

    // The cached file now matches the published digest, given in upper case. The offer skips
    // `needUpgrade` and opens the progress dialog directly, already counted as downloaded.
    QFile file(cached);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kInstaller);
    file.close();
    announce(offer(QStringLiteral("2.1.0"), false, QStringLiteral("https://h.example/dl/cached.exe"),
                   md5Of(kInstaller).toUpper()));
    EXPECT_EQ(direct.count(), 1);
    EXPECT_EQ(needUpgrade.count(), 1);
    EXPECT_TRUE(vm.downloadSuc());
    EXPECT_FALSE(vm.forceUpgrade());

    // Installing: the file is checked again, recorded, then handed over.
    QStringList launched;
    // Replaces the real launch with a recorder; it is reset to null at the end so later tests are
    // not affected.
    AppUpgradeVM::setInstallerLauncher([&](const QString &path) { launched.append(path); });
    vm.startInstall();
    EXPECT_EQ(launched, QStringList{cached});
    QFile state(AppUpgradeCache::filePath(cache));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    // The record names the version of the current offer, 2.1.0, in the compact form `markStarted`
    // writes.
    EXPECT_EQ(state.readAll(), QByteArray("{\"startupgrade\":true,\"target_version\":\"2.1.0\"}"));
    state.close();
    // Removed so the absence checks below show that the refused install wrote nothing.
    QFile::remove(AppUpgradeCache::filePath(cache));

    // Changed after the check: refused, removed, the failure shown.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("tampered");
    file.close();
    vm.startInstall();
    EXPECT_EQ(launched.size(), 1);
    EXPECT_FALSE(QFile::exists(cached));
    EXPECT_FALSE(QFile::exists(AppUpgradeCache::filePath(cache)));
    EXPECT_FALSE(vm.downloadSuc());
    EXPECT_TRUE(vm.downloadFailed());

    // Without a downloaded installer nothing is written or handed over.
    vm.startInstall();
    EXPECT_EQ(launched.size(), 1);
    EXPECT_FALSE(QFile::exists(AppUpgradeCache::filePath(cache)));
    AppUpgradeVM::setInstallerLauncher(nullptr);
    announce(ServerVersionInfo());
}

TEST(AppUpgradeVMProgress, AnUnknownTotalGivesAMovingBar)
{
    AppUpgradeVM vm;
    // The slot is reached by name through Qt's meta-object system. 512 of 2048 bytes gives a
    // fraction of 0.25.
    QMetaObject::invokeMethod(&vm, "on_DownlaodProcess", Q_ARG(qint64, 512), Q_ARG(qint64, 2048));
    EXPECT_DOUBLE_EQ(vm.downloadProcess(), 0.25);
    EXPECT_FALSE(vm.downloadIndeterminate());
    EXPECT_FALSE(vm.downloadTotalSize().isEmpty());
    // A total of 0 or -1 means the size is unknown: the fraction reads 0, the bar is indeterminate
    // and no total text is shown.
    for (qint64 total : {qint64(0), qint64(-1)}) {
        QMetaObject::invokeMethod(&vm, "on_DownlaodProcess", Q_ARG(qint64, 512), Q_ARG(qint64, total));
        EXPECT_EQ(vm.downloadProcess(), 0.0) << total;
        EXPECT_TRUE(vm.downloadIndeterminate());
        EXPECT_TRUE(vm.downloadTotalSize().isEmpty());
    }
}

// The view model over real downloads: progress as the body comes, the
// outcome, and a retry after a failure.
TEST(AppUpgradeVMDownload, ProgressOutcomeAndRetry)
{
    const ReplyTimeout timeout(500);
    const QLocale savedLocale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LocalHttpServer server;
    const QString path = QStringLiteral("/dl/TAVRO_STUDIO_2.1.0.exe");
    const QString local = QDir(FileStoreManager::getCachesPath()).absoluteFilePath(QStringLiteral("TAVRO_STUDIO_2.1.0.exe"));
    OfferedEntry entry(server.url(path), md5Of(kInstaller));
    AppUpgradeVM vm;
    QList<double> fractions;
    QObject::connect(&vm, &AppUpgradeVM::downloadProcessChanged, [&](double value) { fractions.append(value); });
    QList<bool> indeterminate;
    QObject::connect(&vm, &AppUpgradeVM::downloadIndeterminateChanged, [&](bool value) { indeterminate.append(value); });

    // The installer in four pieces, a moment apart: longer than the 100 ms
    // for which Qt holds back a reply's progress signals, so pieces in the
    // middle are reported however fast the machine is.
    HttpResponse slow = HttpResponse::bytes(kInstaller);
    // 3600 / 4 gives 900-byte pieces.
    slow.chunkSize = kInstaller.size() / 4;
    slow.chunkIntervalMs = 150;
    HttpResponse noLength = slow;
    // Sent chunked, the response has no length, so the total is unknown until the body ends.
    noLength.chunked = true;
    HttpResponse stalls = slow;
    // The next piece would come only after 600 s, far past the 10 s wait below, so this case
    // passes only if the download fails on its own first.
    stalls.chunkIntervalMs = 600000;
    struct Case
    {
        const char *name;
        HttpResponse response;
        bool succeeds;
    };
    const Case cases[] = {
        {"slow body under its length", slow, true},
        {"no length", noLength, true},
        {"stalls after the first piece", stalls, false},
        {"retry after the stall", HttpResponse::bytes(kInstaller), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.on(path, c.response);
        fractions.clear();
        indeterminate.clear();
        // The spy is on the shared manager, since the view model's download runs through
        // `getInstance`.
        QSignalSpy status(AppUpgradeMgr::getInstance(), &AppUpgradeMgr::downlaodStatus);
        // Emitted the way the interface would request a download.
        emit vm.startDownload();
        ASSERT_TRUE(status.wait(10000));
        EXPECT_EQ(vm.downloadSuc(), c.succeeds);
        EXPECT_EQ(vm.downloadFailed(), !c.succeeds);
        EXPECT_EQ(QFile::exists(local), c.succeeds) << "a failed download leaves no file";
        if (c.succeeds) {
            // 3600 bytes.
            EXPECT_EQ(vm.downloadSize(), QStringLiteral("3.52 KB"));
            EXPECT_EQ(vm.downloadTotalSize(), QStringLiteral("3.52 KB"));
            ASSERT_FALSE(fractions.isEmpty());
            EXPECT_EQ(fractions.last(), 1.0);
            // The fraction never goes back while the body arrives.
            EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
        }
        // Cases are told apart by their address in the array, so the array order above matters.
        if (&c == &cases[0]) {
            EXPECT_TRUE(std::any_of(fractions.begin(), fractions.end(), [](double f) { return f > 0 && f < 1; }))
                << "the bar moves while the body comes";
            EXPECT_TRUE(indeterminate.isEmpty());
        }
        if (&c == &cases[1]) {
            // Moving while the size is unknown; the end gives it.
            EXPECT_EQ(indeterminate, (QList<bool>{true, false}));
        }
        QFile::remove(local);
    }
    QLocale::setDefault(savedLocale);
}

TEST(AppUpgradeVMNotes, FollowTheInterfaceLanguage)
{
    // The order must follow `LanguageType`, whose values 1 to 14 are reached through `i + 1`
    // below.
    const char *const codes[] = {"en", "zh-Hans", "zh-Hant", "ja", "de", "fr", "es",
                                 "it", "pt", "th", "vi", "id", "ms", "fil"};
    ServerVersionInfo info = offer(QStringLiteral("2.1.0"), false, QString(), QString());
    for (const char *code : codes) {
        // German has no notes: it shows none.
        if (QLatin1String(code) != QLatin1String("de"))
            info.win.cn.releaseNotes.insert(QString::fromLatin1(code), QStringLiteral("notes in ") + QLatin1String(code));
    }
    VXApplication::getInstance()->serverVersionInfo() = info;
    QTranslator translator;
    QQmlEngine engine;
    LanguageManagerV2 *languages = LanguageManagerV2::getInstance();
    languages->setTranslator(&translator);
    languages->setEngine(&engine);

    AppUpgradeVM vm;
    // Before any interface language is set, no notes are chosen, even though the offer has some.
    EXPECT_TRUE(vm.upgradeMsg().isEmpty()) << "no interface language yet";
    for (int i = 0; i < 14; ++i) {
        const LanguageType language = static_cast<LanguageType>(i + 1);
        QSignalSpy changed(languages, &LanguageManagerV2::languageChanged);
        languages->setCurrentLanguage(language);
        // Wait for `languageChanged` before reading the notes, so the switch has taken effect.
        ASSERT_TRUE(changed.wait(5000));
        const QString expected = QLatin1String(codes[i]) == QLatin1String("de")
                                     ? QString()
                                     : QStringLiteral("notes in ") + QLatin1String(codes[i]);
        EXPECT_EQ(vm.upgradeMsg(), expected) << codes[i];
    }
    // Detaches the local translator and engine before they go out of scope, then clears the offer.
    languages->setEngine(nullptr);
    languages->setTranslator(nullptr);
    VXApplication::getInstance()->serverVersionInfo() = ServerVersionInfo();
}

TEST(AppUpgradeVMOffer, TheEditionFlagPicksTheEntry)
{
    ServerVersionInfo info;
    info.needUpgrade = true;
    info.win.cn.forceUpdate = true;
    info.win.cn.version = QStringLiteral("2.1.0-Beta.1");
    info.win.cn.url = QStringLiteral("https://h.example/cn/cn.exe");
    info.win.intl.version = QStringLiteral("2.2.0");
    info.win.intl.url = QStringLiteral("https://h.example/intl/intl.exe");
    TempDir dir;
    for (const bool internal : {true, false}) {
        SCOPED_TRACE(internal ? "domestic" : "global");
        // `readInternalFile` sets the edition flag. Domestic picks `win.cn` and global picks
        // `win.intl`; `intl.forceUpdate` is left at its default, so `forceUpgrade` matches the
        // flag.
        VXApplication::getInstance()->readInternalFile(
            dir.write(QStringLiteral("internal.json"), internal ? "{\"internal\": true}" : "{\"internal\": false}"));
        ASSERT_EQ(VXApplication::getInstance()->getInternal(), internal);
        AppUpgradeVM vm;
        announce(info);
        EXPECT_EQ(vm.newVersion(), internal ? QStringLiteral("2.1.0-Beta.1") : QStringLiteral("2.2.0"));
        EXPECT_EQ(vm.forceUpgrade(), internal);
        // `pickedEdition` must pick the same entry the view model used, as shown by the matching
        // URL.
        EXPECT_EQ(pickedEdition().url, internal ? info.win.cn.url : info.win.intl.url);
    }
    announce(ServerVersionInfo());
}
