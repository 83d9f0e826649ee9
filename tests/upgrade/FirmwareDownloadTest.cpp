/*
 * Checks how AbstractDeviceClientSevice::downloadFile fetches one firmware file from a local HTTP
 * server into a temporary folder and reports the outcome through a Reports callback.
 * DownloadingService is a minimal subclass: it stubs the three abstract operations, exposes the
 * protected downloadFile and shows the stored local-upgrade folder and file name. The helpers
 * build response bodies, bodies that end before their announced length, and chunked bodies. A
 * table test checks the final state, percentage, progress order, file contents and request count
 * for each server answer. Further tests cover an overlong body, refusal before any request, a
 * deleted network manager, a silent server and how setLocalUpgrade stores its folder.
 */
#include "frameworks/upgrade/base/AbstractDeviceClientSevice.h"
#include "frameworks/upgrade/network/HttpClient.h"
#include "frameworks/upgrade/network/HttpSecurity.h"
#include "support/CountingNetworkManager.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/ReplyTimeout.h"
#include "support/TempDir.h"
#include "FirmwareReports.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using tavro::test::CountingNetworkManager;
using tavro::test::HttpResponse;
using tavro::test::LocalHttpServer;
using tavro::test::LogCapture;
using tavro::test::ReplyTimeout;
using tavro::test::TempDir;
using tavro::test::Reports;
using tavro::test::md5Of;

namespace {

// The concrete services' operations are not needed to fetch one file.
class DownloadingService : public AbstractDeviceClientSevice
{
public:
    // Device type 0x00C8 and the flag true are fixed for every test here. The QPointer turns null
    // when the watched manager is deleted, and RunsOnAPrivateManagerOnceTheWatchedOneIsGone relies
    // on that.
    explicit DownloadingService(QPointer<QNetworkAccessManager> manager)
        : AbstractDeviceClientSevice(DeviceType(0x00C8), true, std::move(manager))
    {
    }

    // Each stub returns false without calling its callback, and no test in this file calls them.
    bool getRemoteInfo(RemoteInfoCallback) override { return false; }
    bool isNeedUpgrade(VXDeviceRemoteInfo *, const VXDeviceLocalInfo &) override { return false; }
    bool downloadNeedFiles(QString, VXDeviceRemoteInfo *, DownloadCallback) override { return false; }

    using AbstractDeviceClientSevice::downloadFile;
    // Lets LocalUpgradeFolderEndsInASeparator read what setLocalUpgrade stored.
    QString dir() const { return localUpgradeDir; }
    QString json() const { return localUpgradeJson; }
};

// The bytes cycle through 23 letters, so 'A' comes back at i = 23. As a result any shorter body is
// a prefix of a longer one: firmwareBody(512) is the first 512 bytes of firmwareBody(2048), which
// lets the cut-short cases compare the partial file on disk.
QByteArray firmwareBody(int size)
{
    QByteArray body;
    for (int i = 0; i < size; ++i)
        body.append(char('A' + i % 23));
    return body;
}

// A body shorter than its announced length, then the connection closes.
HttpResponse cutShort(int sent, int announced)
{
    // The Content-Length header overrides the real size. With 512 bytes sent under 2048 announced,
    // the client sees the connection end early.
    HttpResponse response = HttpResponse::bytes(firmwareBody(sent));
    response.header("Content-Length", QByteArray::number(announced));
    response.closeAfterBytes = 1 << 20;
    return response;
}

// The body in chunks of chunkSize bytes that arrive apart.
HttpResponse inChunks(const QByteArray &body, int chunkSize)
{
    // For example, 3000 bytes in 700-byte chunks arrive as four chunks of 700 and one of 200, each
    // 20 ms after the last.
    HttpResponse response = HttpResponse::bytes(body);
    response.chunked = true;
    response.chunkSize = chunkSize;
    response.chunkIntervalMs = 20;
    return response;
}

} // namespace

TEST(FirmwareDownload, ReportsTheOutcomeOfEachServerAnswer)
{
    const QByteArray body = firmwareBody(3000);
    const HttpResponse chunked = inChunks(body, 700);

    // The expected final percent is 100 on success and 0 on failure. The cut-short rows expect
    // last progress 25 and 99, because 512 of 2048 is exactly 25 percent and 2047 of 2048 is
    // 99.95, so a fraction of a percent is dropped rather than rounded up. The wrong-digest row
    // expects the received body to stay on disk and one failed line at the end.
    const struct
    {
        const char *what;
        HttpResponse response;
        QByteArray md5;
        QByteArray existing; // written to the path first
        VXDonwloadSta state;
        int percent;
        std::optional<QByteArray> fileAfter;
        std::optional<int> lastProgress; // nullopt: any
        int failedLines;
    } cases[] = {
        {"good body", HttpResponse::bytes(body), md5Of(body), {}, DownloadDone, 100, body, 100, 0},
        {"upper-case digest", HttpResponse::bytes(body), md5Of(body).toUpper(), {}, DownloadDone, 100, body, 100, 0},
        {"longer wrong file is replaced", HttpResponse::bytes(body), md5Of(body), QByteArray(9000, 'x'),
         DownloadDone, 100, body, 100, 0},
        {"body with another digest stays on disk", HttpResponse::bytes("tampered"), md5Of(body), {},
         DownloadFailed, 0, "tampered", 100, 1},
        {"not found", HttpResponse::withStatus(404, "nope"), md5Of(body), {}, DownloadFailed, 0, std::nullopt,
         std::nullopt, 0},
        {"closed at 512 of 2048", cutShort(512, 2048), md5Of(firmwareBody(2048)), {}, DownloadFailed, 0,
         firmwareBody(512), 25, 0},
        {"closed at 2047 of 2048", cutShort(2047, 2048), md5Of(firmwareBody(2048)), {}, DownloadFailed, 0,
         firmwareBody(2047), 99, 0},
        // Until the end there is no length, hence no percentage.
        {"chunked without length", chunked, md5Of(body), {}, DownloadDone, 100, body, 100, 0},
    };

    // One manager serves every case, while each case gets its own server, folder, log capture and
    // reports.
    QNetworkAccessManager manager;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LocalHttpServer server;
        server.on("/files/fw.bin", c.response);
        TempDir dir;
        const QString path = dir.filePath("fw.bin");
        // The 9000-byte file is longer than the 3000-byte body, so fileAfter catches a download
        // that only overwrote its head.
        if (!c.existing.isEmpty())
            dir.write("fw.bin", c.existing);

        LogCapture log;
        Reports reports;
        reports.log = &log;
        auto service = std::make_shared<DownloadingService>(&manager);
        service->downloadFile(server.url("/files/fw.bin"), QString::fromLatin1(c.md5), path, reports.callback());
        // Dropping the last owner here shows that the download runs on and reports without its
        // service.
        service.reset(); // the download does not need its service
        ASSERT_TRUE(reports.wait());
        // Lets events that are already queued run, so any late second final report is counted
        // below.
        QTest::qWait(0);

        const QList<Reports::Report> finals = reports.finals();
        ASSERT_EQ(finals.size(), 1);
        EXPECT_EQ(finals.first().state, c.state);
        EXPECT_EQ(finals.first().percent, c.percent);
        for (const Reports::Report &r : reports.all)
            EXPECT_EQ(r.path, path);
        const QList<int> progress = reports.progress();
        // The percentages reported must never go down and must stay within 0 to 100.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        for (const int percent : progress)
            EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
        if (c.lastProgress) {
            ASSERT_FALSE(progress.isEmpty());
            EXPECT_EQ(progress.last(), *c.lastProgress);
        }
        if (c.fileAfter) {
            EXPECT_EQ(dir.read("fw.bin"), *c.fileAfter);
        }
        EXPECT_EQ(reports.failedLinesAtEnd, c.failedLines);
        // Exactly one request per case, so a failure never causes a retry.
        EXPECT_EQ(server.requestCount(), 1);
    }
}

// A server that sends more than it announced (a chunked body of 3000 bytes
// under a length of 1000): the percentage never passes 100, and the
// download fails.
TEST(FirmwareDownload, MoreThanTheAnnouncedLengthIsAFailedDownload)
{
    // The 3000-byte body arrives in six 500-byte chunks under a Content-Length of 1000, three
    // times what the header promises.
    const QByteArray body = firmwareBody(3000);
    HttpResponse longer = inChunks(body, 500);
    longer.header("Content-Length", "1000");
    LocalHttpServer server;
    server.on("/files/fw.bin", longer);
    TempDir dir;
    const QString path = dir.filePath("fw.bin");
    QNetworkAccessManager manager;
    LogCapture log;
    Reports reports;
    reports.log = &log;
    DownloadingService service(&manager);
    service.downloadFile(server.url("/files/fw.bin"), QString::fromLatin1(md5Of(body)), path,
                         reports.callback());
    ASSERT_TRUE(reports.wait());
    QTest::qWait(0);

    for (const int percent : reports.progress())
        EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
    const QList<Reports::Report> finals = reports.finals();
    ASSERT_EQ(finals.size(), 1);
    EXPECT_EQ(finals.first().state, DownloadFailed);
    EXPECT_EQ(finals.first().percent, 0);
}

// Both refusals must come back through the callback before downloadFile returns and must create no
// request, as the counting manager shows.
TEST(FirmwareDownload, RefusedBeforeAnyRequestInLocalModeAndOverPlainHttp)
{
    LocalHttpServer server;
    server.on("/fw.bin", HttpResponse::bytes("body"));
    TempDir dir;
    CountingNetworkManager manager;

    {
        SCOPED_TRACE("local upgrade");
        LogCapture log;
        Reports reports;
        DownloadingService service(&manager);
        service.setLocalUpgrade(dir.path(), QString());
        service.downloadFile(server.url("/fw.bin"), md5Of("body"), dir.filePath("fw.bin"), reports.callback());
        // In local mode the report arrives synchronously, so no wait comes before this check.
        ASSERT_EQ(reports.all.size(), 1); // before the call returned
        EXPECT_EQ(reports.all.first().state, DownloadFailed);
        EXPECT_EQ(reports.all.first().percent, 0);
        EXPECT_EQ(log.count(QtCriticalMsg, "local upgrade: firmware file missing or md5 mismatch, path:"), 1);
    }
    // Plain HTTP to another host is checked only outside developer builds.
    if (!vx::http::isDeveloperBuild()) {
        SCOPED_TRACE("plain HTTP off this host");
        Reports reports;
        DownloadingService service(&manager);
        service.downloadFile("http://192.0.2.1/fw.bin", md5Of("body"), dir.filePath("fw.bin"), reports.callback());
        ASSERT_EQ(reports.all.size(), 1);
        EXPECT_EQ(reports.all.first().state, DownloadFailed);
        EXPECT_EQ(reports.all.first().percent, 0);
    }
    EXPECT_EQ(manager.created, 0);
    // Neither refusal may leave a file at the target path.
    EXPECT_FALSE(QFile::exists(dir.filePath("fw.bin")));
}

// The manager is deleted before the download starts, yet the file still arrives.
TEST(FirmwareDownload, RunsOnAPrivateManagerOnceTheWatchedOneIsGone)
{
    LocalHttpServer server;
    server.on("/fw.bin", HttpResponse::bytes("body"));
    TempDir dir;
    auto *manager = new QNetworkAccessManager;
    DownloadingService service(manager);
    delete manager;

    Reports reports;
    service.downloadFile(server.url("/fw.bin"), md5Of("body"), dir.filePath("fw.bin"), reports.callback());
    ASSERT_TRUE(reports.wait());
    ASSERT_EQ(reports.finals().size(), 1);
    EXPECT_EQ(reports.finals().first().state, DownloadDone);
    EXPECT_EQ(dir.read("fw.bin"), "body");
}

TEST(FirmwareDownload, ServerThatNeverAnswersFailsAfterTheReplyTimeOut)
{
    // Shortens the reply time-out for this test to 200 ms, so the silent server ends in a failure
    // quickly.
    const ReplyTimeout timeout(200);
    LocalHttpServer server;
    server.on("/fw.bin", HttpResponse::silent());
    TempDir dir;
    QNetworkAccessManager manager;
    DownloadingService service(&manager);
    LogCapture log;

    Reports reports;
    service.downloadFile(server.url("/fw.bin"), md5Of("body"), dir.filePath("fw.bin"), reports.callback());
    ASSERT_TRUE(reports.wait());
    ASSERT_EQ(reports.finals().size(), 1);
    EXPECT_EQ(reports.finals().first().state, DownloadFailed);
    EXPECT_EQ(reports.finals().first().percent, 0);
    EXPECT_EQ(log.count(QtWarningMsg, "firmware download received nothing for"), 1);
}

// setLocalUpgrade adds a trailing '/' only when the folder does not already end in a separator,
// and it accepts a trailing backslash as one. The JSON file name is stored as given, case
// included. A null manager is enough here because nothing is downloaded.
TEST(FirmwareClientService, LocalUpgradeFolderEndsInASeparator)
{
    const struct
    {
        const char *dir;
        const char *stored;
    } cases[] = {
        {"/data/fw", "/data/fw/"},
        {"/data/fw/", "/data/fw/"},
        {"C:\\fw\\", "C:\\fw\\"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        DownloadingService service(nullptr);
        EXPECT_FALSE(service.isLocalUpgrade());
        service.setLocalUpgrade(c.dir, "Fw.JSON");
        EXPECT_TRUE(service.isLocalUpgrade());
        EXPECT_EQ(service.dir(), c.stored);
        EXPECT_EQ(service.json(), "Fw.JSON");
    }
}
