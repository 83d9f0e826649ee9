/*
 * Each test drives LinkAppDownloadVM against a local HTTP server whose URL replaces the view
 * model's configuration address. The edition flag is set through an internal.json file, and the
 * view model is expected to open only that edition's https link. UrlRecorder takes every URL the
 * code hands to the desktop, so tests can count what would have opened. SignalLog keeps the order
 * of the downloading and finished signals. Each test must clear the configuration override
 * afterwards, which the parameterised fixture does in TearDown.
 */
#include "app/code/VXApplication.h"
#include "app/code/view_model/LinkAppDownload/LinkAppDownloadVM.h"

#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using tavro::test::HttpResponse;
using tavro::test::LocalHttpServer;
using tavro::test::LogCapture;
using tavro::test::TempDir;

// Takes the place of the desktop's browser for every scheme a test may hand
// over, so that nothing is opened on the machine running the tests.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    UrlRecorder()
    {
        // Handlers are registered per scheme, so each scheme a case may use, including file and
        // javascript, is caught here rather than reaching the system.
        for (const QString &scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override
    {
        // Each scheme is unregistered again, so no handler points at this object once it is gone.
        for (const QString &scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Every URL handed over, in arrival order; the tests check its size and first entry.
    QList<QUrl> opened;

public slots:
    // The slot's name must match the "open" string given to setUrlHandler, which invokes it by
    // name with the URL.
    void open(const QUrl &url) { opened.append(url); }

private:
    static QStringList schemes()
    {
        return {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"), QStringLiteral("javascript")};
    }
};

namespace {

// Sets the edition flag for one test and restores the domestic default after.
class EditionScope
{
public:
    explicit EditionScope(bool internal) { set(internal); }
    // The destructor always restores the internal (domestic) edition, whatever the flag was before
    // the scope.
    ~EditionScope() { set(true); }

private:
    void set(bool internal)
    {
        // The file is written into this scope's own temporary directory and read straight away.
        // m_dir is constructed before the constructor body runs, so it exists at the first call.
        VXApplication::getInstance()->readInternalFile(
            m_dir.write(QStringLiteral("internal.json"), internal ? "{\"internal\": true}" : "{\"internal\": false}"));
    }
    TempDir m_dir;
};

// The view model's signals in the order they came.
struct SignalLog
{
    // A downloadingChanged(true) is logged as "downloading" and a false as "idle"; a finished
    // signal is logged with its outcome.
    explicit SignalLog(LinkAppDownloadVM &vm)
    {
        QObject::connect(&vm, &LinkAppDownloadVM::downloadingChanged, [this](bool value) {
            events.append(value ? QStringLiteral("downloading") : QStringLiteral("idle"));
        });
        QObject::connect(&vm, &LinkAppDownloadVM::downloadFinished, [this](bool success) {
            events.append(success ? QStringLiteral("finished:ok") : QStringLiteral("finished:failed"));
        });
    }
    QStringList events;
};

const char *const kLink = "https://downloads.tavro.example/TavroLink_Setup.exe";

// internal picks the edition, status and body form the server's reply, and opened says whether the
// link should be opened and the download reported as successful.
struct ConfigCase
{
    const char *name;
    bool internal;
    int status;
    QByteArray body;
    bool opened;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ConfigCase &c, std::ostream *os)
{
    *os << c.name;
}

class LinkAppDownloadConfig : public ::testing::TestWithParam<ConfigCase>
{
protected:
    void TearDown() override { LinkAppDownloadVM::setConfigUrl(QString()); }
};

} // namespace

TEST_P(LinkAppDownloadConfig, OpensOnlyTheEditionsHttpsLink)
{
    const ConfigCase &c = GetParam();
    EditionScope edition(c.internal);
    LocalHttpServer server;
    server.on(QStringLiteral("/config.json"), HttpResponse::json(c.body, c.status));
    LinkAppDownloadVM::setConfigUrl(server.url(QStringLiteral("/config.json")));
    UrlRecorder browser;
    LinkAppDownloadVM vm;
    SignalLog log(vm);
    QSignalSpy finished(&vm, &LinkAppDownloadVM::downloadFinished);

    vm.startDownload();
    // downloading is already true right after the call, before the reply arrives.
    EXPECT_TRUE(vm.downloading());
    ASSERT_TRUE(finished.wait(5000)) << c.name;
    // Runs pending events once, so signals queued after downloadFinished also reach the log before
    // it is compared.
    QTest::qWait(0);

    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(vm.downloading());
    const QString outcome = c.opened ? QStringLiteral("finished:ok") : QStringLiteral("finished:failed");
    // The idle change always comes before the finished signal, for success and failure alike.
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("downloading"), QStringLiteral("idle"), outcome}));
    if (c.opened) {
        ASSERT_EQ(browser.opened.size(), 1);
        EXPECT_EQ(browser.opened.first(), QUrl(QString::fromLatin1(kLink)));
    } else {
        EXPECT_TRUE(browser.opened.isEmpty());
    }
}

// Only the key of the case's edition counts: win_cn_url when internal is true, win_global_url when
// it is false. An extra key such as mac_url is ignored. An empty value, a top-level array, a
// non-JSON body, file, javascript or plain http links, and a 404 all finish as failed with nothing
// opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkAppDownloadConfig,
    ::testing::Values(
        ConfigCase{"DomesticLink", true, 200, QByteArray("{\"win_cn_url\": \"") + kLink + "\", \"mac_url\": \"x\"}", true},
        ConfigCase{"GlobalLink", false, 200, QByteArray("{\"win_global_url\": \"") + kLink + "\"}", true},
        ConfigCase{"DomesticWithOnlyTheGlobalKey", true, 200, QByteArray("{\"win_global_url\": \"") + kLink + "\"}",
                   false},
        ConfigCase{"GlobalWithOnlyTheDomesticKey", false, 200, QByteArray("{\"win_cn_url\": \"") + kLink + "\"}",
                   false},
        ConfigCase{"EmptyValue", true, 200, "{\"win_cn_url\": \"\"}", false},
        ConfigCase{"Array", true, 200, "[{\"win_cn_url\": \"https://a.example/\"}]", false},
        ConfigCase{"NotJson", true, 200, "win_cn_url=https://a.example/", false},
        ConfigCase{"FileLink", true, 200, "{\"win_cn_url\": \"file:///setup.exe\"}", false},
        ConfigCase{"ScriptLink", true, 200, "{\"win_cn_url\": \"javascript:alert(1)\"}", false},
        ConfigCase{"PlainHttpLink", true, 200, "{\"win_cn_url\": \"http://a.example/setup.exe\"}", false},
        ConfigCase{"NotFound", true, 404, "{}", false}),
    [](const ::testing::TestParamInfo<ConfigCase> &info) { return std::string(info.param.name); });

// A second start while the first request is pending logs exactly one warning and sends no request.
// The 50 ms wait gives a stray second finish time to arrive, and there is no fixture here, so the
// test clears the override itself.
TEST(LinkAppDownload, ASecondStartWhileRunningOnlyLogs)
{
    LocalHttpServer server;
    server.on(QStringLiteral("/config.json"),
              HttpResponse::json(QByteArray("{\"win_cn_url\": \"") + kLink + "\"}"));
    LinkAppDownloadVM::setConfigUrl(server.url(QStringLiteral("/config.json")));
    UrlRecorder browser;
    LinkAppDownloadVM vm;
    QSignalSpy finished(&vm, &LinkAppDownloadVM::downloadFinished);
    LogCapture log;

    vm.startDownload();
    vm.startDownload();
    EXPECT_EQ(log.matching(QtWarningMsg, "link app download already in progress.").size(), 1);
    ASSERT_TRUE(finished.wait(5000));
    QTest::qWait(50);

    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(browser.opened.size(), 1);
    LinkAppDownloadVM::setConfigUrl(QString());
}

// configUrl(true) is the domestic address and configUrl(false) the global one. Both must be https
// and differ by path; the hosts are not checked.
TEST(LinkAppDownload, EachEditionHasItsOwnHttpsConfiguration)
{
    const QUrl domestic(LinkAppDownloadVM::configUrl(true));
    const QUrl global(LinkAppDownloadVM::configUrl(false));
    EXPECT_EQ(domestic.scheme(), QStringLiteral("https"));
    EXPECT_EQ(global.scheme(), QStringLiteral("https"));
    EXPECT_EQ(domestic.path(), QStringLiteral("/software/TavroLink/software_upgrade_config.json"));
    EXPECT_EQ(global.path(), QStringLiteral("/tavro_link/software_upgrade_config.json"));
}

#include "LinkAppDownloadVMTest.moc"
