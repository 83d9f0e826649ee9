/*
 * Checks HttpClient against a LocalHttpServer running in the same process. Each test registers
 * routes or a handler on the server, builds a client by chaining setters such as param, header,
 * json and the callbacks, then fires get, post, put, remove, download or upload. It then spins the
 * event loop through Outcome::wait until a callback has run. After that it compares what the
 * server recorded, what the callbacks received and what LogCapture caught. The onSuccess and
 * onFail adapters write into an Outcome by reference, so every Outcome is declared before its
 * request and waited on before it leaves scope.
 */
#include "frameworks/upgrade/network/HttpClient.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include "support/CountingNetworkManager.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/ReplyTimeout.h"
#include "support/TempDir.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using tavro::test::CountingNetworkManager;
using tavro::test::HttpRequest;
using tavro::test::HttpResponse;
using tavro::test::LocalHttpServer;
using tavro::test::LogCapture;
using tavro::test::ReplyTimeout;
using tavro::test::TempDir;

namespace {

// Everything a request reported through its callbacks.
struct Outcome
{
    // Counted rather than flagged, so a test can tell one callback from a repeated one and can
    // check that only one of the two ran.
    int successCalls = 0;
    int failCalls = 0;
    // Last text given to the success callback. For downloads this is a fixed completion message,
    // not the file's content.
    QString text;
    QString error;
    // Error code as the two-argument failure callback reports it: a QNetworkReply error value, or
    // -1 where the client refuses before any reply exists.
    int code = 0;

    // True once either callback has run. The download test also uses it inside a complete callback
    // to see whether success had already fired.
    bool finished() const { return successCalls + failCalls > 0; }
    bool wait(int timeoutMs = 5000) const
    {
        // Runs the event loop until a callback fires or the time runs out, and returns false on
        // time-out, so ASSERT_TRUE(wait()) fails the test instead of hanging.
        return QTest::qWaitFor([this] { return finished(); }, timeoutMs);
    }
};

// Adapter for the success callback. The lambda keeps a reference to outcome, so outcome must
// outlive the request it is attached to.
std::function<void(const QString &)> onSuccess(Outcome &outcome)
{
    return [&outcome](const QString &text) {
        ++outcome.successCalls;
        outcome.text = text;
    };
}

// Adapter for the two-argument failure signature. Tests that need the HTTP status use the
// three-argument form and call this adapter from inside it.
std::function<void(const QString &, int)> onFail(Outcome &outcome)
{
    return [&outcome](const QString &error, int code) {
        ++outcome.failCalls;
        outcome.error = error;
        outcome.code = code;
    };
}

} // namespace

TEST(HttpClient, SendsEachMethodWithItsParametersBodyAndContentType)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    // Line breaks of a response never reach the caller.
    server.setHandler([](const HttpRequest &) { return HttpResponse::text("first\r\nsecond\nthird"); });

    // One row per method. fire sets up and sends the request on the client it is given, and the
    // other fields are what the server must see.
    struct Case
    {
        const char *name;
        std::function<QNetworkReply *(HttpClient &)> fire;
        QByteArray method;
        QByteArray target;
        QByteArray contentType;
        QByteArray body;
    };
    // Covers every character form encoding must escape. Space becomes %20, plus %2B, ampersand
    // %26, the literal percent of "%20" becomes %25 (so "%20" turns into %2520), and é becomes its
    // UTF-8 bytes %C3%A9.
    const QString awkward = QStringLiteral("x y+z&%20é");
    // The JSON case shows that json() sends its own content type and body, ignoring both the
    // parameters and the caller's text/plain. The form case shows that a repeated name "b" is sent
    // twice, in the order given. The DELETE case sends the form type, yet its parameter shows up
    // neither in the body nor in the URL.
    const Case cases[] = {
        {"GET with parameters",
         [&](HttpClient &c) { return c.param("a", 1).param("b", awkward).get(); },
         "GET", "/r?a=1&b=x%20y%2Bz%26%2520%C3%A9", "", ""},
        {"GET without parameters keeps the URL", [](HttpClient &c) { return c.get(); }, "GET", "/r", "", ""},
        {"POST JSON drops the parameters",
         [](HttpClient &c) { return c.param("p", "1").header("content-type", "text/plain").json("{\"k\":1}").post(); },
         "POST", "/r", "application/json; charset=utf-8", "{\"k\":1}"},
        {"POST form replaces the caller's content type",
         [&](HttpClient &c) { return c.header("Content-Type", "text/plain").param("b", awkward).param("b", "2").post(); },
         "POST", "/r", "application/x-www-form-urlencoded", "b=x%20y%2Bz%26%2520%C3%A9&b=2"},
        {"PUT form", [](HttpClient &c) { return c.param("a", "1").put(); },
         "PUT", "/r", "application/x-www-form-urlencoded", "a=1"},
        {"DELETE has the form type and no body", [](HttpClient &c) { return c.param("a", "1").remove(); },
         "DELETE", "/r", "application/x-www-form-urlencoded", ""},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        // Taking the count before each case lets the next check prove that exactly one request
        // went out.
        const int before = server.requestCount();
        HttpClient client(server.url("/r"));
        client.success(onSuccess(outcome)).fail(onFail(outcome));
        ASSERT_NE(c.fire(client), nullptr);
        ASSERT_TRUE(outcome.wait());
        ASSERT_EQ(server.requestCount(), before + 1);

        const HttpRequest request = server.lastRequest();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.header("Content-Type"), c.contentType);
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(outcome.successCalls, 1);
        EXPECT_EQ(outcome.failCalls, 0);
        // The handler's reply "first\r\nsecond\nthird" comes back with every CR and LF removed,
        // not turned into spaces.
        EXPECT_EQ(outcome.text, QStringLiteral("firstsecondthird"));
    }
    // What the server decodes is what the caller gave.
    EXPECT_EQ(server.requests().at(0).queryValue("b"), awkward);
    // Index 3 is the "POST form" row: the first four rows each send exactly one request, so
    // requests() lines up with the table.
    EXPECT_EQ(server.requests().at(3).formValue("b"), awkward);
}

TEST(HttpClient, DecodesTheResponseWithTheGivenCharset)
{
    LocalHttpServer server;
    // Each route serves "café" as raw bytes: a single E9 byte as in ISO-8859-1, and C3 A9 as in
    // UTF-8.
    server.on("/latin1", HttpResponse::bytes("caf\xE9"));
    server.on("/utf8", HttpResponse::bytes("caf\xC3\xA9"));

    struct Case
    {
        QString path;
        QString charset;
        bool warns;
    };
    // A null charset means the client is left on its default, which must read the UTF-8 bytes. An
    // unknown name must still give the same text, and it must log exactly one warning.
    const Case cases[] = {
        {"/utf8", QString(), false},
        {"/latin1", "ISO-8859-1", false},
        {"/utf8", "no-such-charset", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.charset.toStdString());
        LogCapture log;
        Outcome outcome;
        HttpClient client(server.url(c.path));
        // charset() is called only for rows that name one, so the first row tests the client's own
        // default rather than an explicit UTF-8.
        if (!c.charset.isNull())
            client.charset(c.charset);
        client.success(onSuccess(outcome)).fail(onFail(outcome)).get();
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.text, QStringLiteral("café"));
        EXPECT_EQ(log.count(QtWarningMsg, "Unsupported charset:"), c.warns ? 1 : 0);
    }
}

TEST(HttpClient, ErrorStatusesAndBrokenConnectionsReachOnlyTheFailureCallback)
{
    LocalHttpServer server;
    HttpResponse closed;
    // Zero bytes before closing means the server drops the connection without any status line. Qt
    // reports RemoteHostClosedError and the HTTP status reads 0.
    closed.closeAfterBytes = 0;
    server.on("/401", HttpResponse::withStatus(401, "secret body"));
    server.on("/404", HttpResponse::withStatus(404, "secret body"));
    server.on("/500", HttpResponse::withStatus(500, "secret body"));
    server.on("/closed", closed);

    struct Case
    {
        QString path;
        int code;
        int httpStatus;
    };
    // The last row has no route, so the server answers 404. It is there to check that a path
    // segment is kept out of the error text as well as the query.
    const Case cases[] = {
        {"/401", QNetworkReply::AuthenticationRequiredError, 401},
        {"/404", QNetworkReply::ContentNotFoundError, 404},
        {"/500", QNetworkReply::InternalServerError, 500},
        {"/closed", QNetworkReply::RemoteHostClosedError, 0},
        // A credential in a path segment.
        {"/v1/SECRET-PATH", QNetworkReply::ContentNotFoundError, 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Qt's text of an HTTP error names the whole URL.
        const QString url = server.url(c.path + "?access_token=SECRET-TOKEN&page=SECRET-PAGE");
        LogCapture log;
        Outcome outcome;
        HttpClient(url).success(onSuccess(outcome)).fail(onFail(outcome)).get();
        ASSERT_TRUE(outcome.wait());
        // A zero wait lets events already queued run, so a late second callback or an extra log
        // line would be counted by the checks that follow.
        QTest::qWait(0);
        EXPECT_EQ(outcome.successCalls, 0);
        EXPECT_EQ(outcome.failCalls, 1);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_FALSE(outcome.error.isEmpty());
        // The response body must never be copied into the error text, even for a 4xx or 5xx that
        // carries one.
        EXPECT_FALSE(outcome.error.contains("secret body"));
        EXPECT_FALSE(outcome.error.contains("SECRET")) << outcome.error.toStdString();
        EXPECT_EQ(log.count(QtWarningMsg, "Network error:"), 1);

        // The handler that asks for them gets the status and the error apart.
        Outcome both;
        // -1 is a sentinel. For the /closed row the callback must overwrite it with 0, which shows
        // the status argument was really supplied.
        int httpStatus = -1;
        HttpClient(url)
            .success(onSuccess(both))
            .fail([&](const QString &error, int status, int networkError) {
                httpStatus = status;
                onFail(both)(error, networkError);
            })
            .get();
        ASSERT_TRUE(both.wait());
        EXPECT_EQ(both.failCalls, 1);
        EXPECT_EQ(httpStatus, c.httpStatus);
        EXPECT_EQ(both.code, c.code);
        // Both callback forms must produce the same text for the same URL.
        EXPECT_EQ(both.error, outcome.error);
        for (const LogCapture::Entry &entry : log.entries())
            EXPECT_FALSE(entry.text.contains("SECRET")) << entry.text.toStdString();
    }
}

TEST(HttpClient, PlainRequestsTimeOut)
{
    // Lowers the client's request time-out to 100 ms while it is in scope. The download test shows
    // its effect: its 600 ms value shows up in the stall message.
    const ReplyTimeout timeout(100);
    LocalHttpServer server;
    server.setHandler([](const HttpRequest &) { return HttpResponse::silent(); });
    LogCapture log;

    // The log is captured across both rounds. In round r, r earlier "Timeout" lines already exist
    // when the failure fires, and r + 1 exist afterwards.
    for (int round = 0; round < 2; ++round) {
        Outcome outcome;
        int timeoutLinesAtFailure = -1;
        HttpClient(server.url("/slow"))
            .json("{}")
            .success(onSuccess(outcome))
            .fail([&](const QString &error, int code) {
                onFail(outcome)(error, code);
                // Counting inside the callback records the log state at the moment of failure,
                // which shows the debug line is written only after the callback returns.
                timeoutLinesAtFailure = log.count(QtDebugMsg, "Timeout");
            })
            .post();
        ASSERT_TRUE(outcome.wait());
        QTest::qWait(0);
        EXPECT_EQ(outcome.failCalls, 1);
        EXPECT_EQ(outcome.successCalls, 0);
        // The time-out aborts the reply, so Qt reports a cancelled operation rather than
        // TimeoutError. Downloads report TimeoutError instead.
        EXPECT_EQ(outcome.code, QNetworkReply::OperationCanceledError);
        // The failure is reported first, then the time-out is logged.
        EXPECT_EQ(timeoutLinesAtFailure, round);
        EXPECT_EQ(log.count(QtDebugMsg, "Timeout"), round + 1);
    }
}

// A download has no overall limit, only a limit on silence: a slow body
// that keeps coming finishes, one that stops arriving fails.
TEST(HttpClient, DownloadsFailOnlyWhenNothingArrivesForTheTimeOut)
{
    constexpr int kTimeoutMs = 600;
    const ReplyTimeout timeout(kTimeoutMs);
    LocalHttpServer server;
    // 24 blocks of 64 bytes, 1536 bytes in all.
    const QByteArray payload(24 * 64, 'p');
    // About twice the time-out in all, with short pauses.
    HttpResponse trickle = HttpResponse::bytes(payload);
    trickle.chunked = true;
    trickle.chunkSize = 64;
    // 24 chunks 50 ms apart take about 1200 ms, twice the 600 ms limit. Yet no gap comes close to
    // 600 ms, so a download that only times out on silence completes.
    trickle.chunkIntervalMs = 50;
    server.on("/trickle", trickle);
    server.on("/silent", HttpResponse::silent());
    // Half the body, then nothing.
    HttpResponse stalls = HttpResponse::bytes(payload);
    stalls.chunked = true;
    // The first chunk is 768 bytes, half the payload. The 600000 ms interval means the second half
    // never arrives while the test runs.
    stalls.chunkSize = payload.size() / 2;
    stalls.chunkIntervalMs = 600000;
    server.on("/stalls", stalls);
    TempDir dir;
    LogCapture log;

    struct Case
    {
        const char *path;
        bool succeeds;
    };
    // Every case writes the same file path. Only /trickle succeeds; /silent sends nothing and
    // /stalls stops halfway.
    for (const Case &c : {Case{"/trickle", true}, Case{"/silent", false}, Case{"/stalls", false}}) {
        SCOPED_TRACE(c.path);
        const QString file = dir.filePath("download.bin");
        Outcome outcome;
        HttpClient(server.url(c.path)).success(onSuccess(outcome)).fail(onFail(outcome)).download(file);
        // 10 s leaves room for the roughly 1.2 s trickle and for the 600 ms stall detection.
        ASSERT_TRUE(outcome.wait(10000));
        EXPECT_EQ(outcome.successCalls + outcome.failCalls, 1);
        if (c.succeeds) {
            EXPECT_EQ(outcome.successCalls, 1);
            EXPECT_EQ(dir.read("download.bin"), payload);
        } else {
            EXPECT_EQ(outcome.failCalls, 1);
            EXPECT_EQ(outcome.code, QNetworkReply::TimeoutError);
            // The message carries the limit in milliseconds, here the 600 set by ReplyTimeout,
            // followed by more text the test does not fix.
            EXPECT_TRUE(outcome.error.startsWith("[Error] Download stalled, nothing received for 600 ms: "))
                << outcome.error.toStdString();
        }
    }
    // One warning each from /silent and /stalls. The successful trickle must not log a stall.
    EXPECT_EQ(log.count(QtWarningMsg, "Download stalled"), 2);

    // The same slow body ends a plain request, whose limit is on the whole.
    Outcome plain;
    // A plain GET is bound by the same 600 ms over its whole duration, so the roughly 1.2 s
    // trickle is aborted with OperationCanceledError.
    HttpClient(server.url("/trickle")).success(onSuccess(plain)).fail(onFail(plain)).get();
    ASSERT_TRUE(plain.wait(10000));
    EXPECT_EQ(plain.failCalls, 1);
    EXPECT_EQ(plain.code, QNetworkReply::OperationCanceledError);
}

TEST(HttpClient, DownloadsStreamIntoTheFileWithProgress)
{
    LocalHttpServer server;
    QByteArray payload;
    // 100000 bytes cycling 'a' to 'z'. The repeating pattern makes a misplaced or duplicated block
    // show up in the comparison.
    for (int i = 0; i < 100000; ++i)
        payload.append(char('a' + i % 26));
    server.on("/sized", HttpResponse::bytes(payload));
    HttpResponse chunked = HttpResponse::bytes(payload);
    chunked.chunked = true;
    chunked.chunkSize = 8192;
    // 100000 / 8192 gives 13 chunks, the last one partial. Chunked encoding sends no
    // Content-Length, which is why this row expects a total of -1.
    chunked.chunkIntervalMs = 1;
    server.on("/chunked", chunked);
    TempDir dir;

    struct Case
    {
        QString path;
        qint64 total;
    };
    // /sized reports its length, so the first progress call already knows the total of 100000.
    // /chunked reports -1 until the end.
    for (const Case &c : {Case{"/sized", payload.size()}, Case{"/chunked", -1}}) {
        SCOPED_TRACE(c.path.toStdString());
        // Old content is written first. The file at success must equal the payload exactly, which
        // shows the download replaces the file and leaves no stale tail.
        const QString file = dir.write("download.bin", "old content that must go");
        Outcome outcome;
        QList<QPair<qint64, qint64>> progress;
        QByteArray fileAtSuccess;
        // Set true only if complete runs while no success or failure has yet been recorded, so
        // complete must fire before success.
        bool completeFirst = false;
        HttpClient(server.url(c.path))
            .progress([&](qint64 received, qint64 total) { progress.append({received, total}); })
            .complete([&] { completeFirst = !outcome.finished(); })
            .success([&](const QString &text) {
                onSuccess(outcome)(text);
                // Reading the file inside the success callback checks that every byte is already
                // flushed to disk by the time success is reported.
                QFile written(file);
                written.open(QIODevice::ReadOnly);
                fileAtSuccess = written.readAll();
            })
            .fail(onFail(outcome))
            .download(file);
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.successCalls, 1);
        // Downloads report this fixed text to the success callback instead of the response body.
        EXPECT_EQ(outcome.text, QStringLiteral("下载完成"));
        EXPECT_TRUE(completeFirst);
        EXPECT_EQ(fileAtSuccess, payload);
        // Without a length the total stays unknown until the end.
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.first().second, c.total);
        // The last report is (100000, 100000) for both routes, so the chunked download fills in
        // its total once the body is complete.
        EXPECT_EQ(progress.last(), (QPair<qint64, qint64>(payload.size(), payload.size())));
    }
}

TEST(HttpClient, DownloadFailuresAreReported)
{
    LocalHttpServer server;
    server.on("/file", HttpResponse::bytes(QByteArray(4096, 'x')));
    TempDir dir;

    struct Case
    {
        const char *name;
        QString path;
        QString url;
        bool replyExpected;
        QString error;
        int code;
    };
    // The folder does not exist, so the client cannot open the file. It fails before sending
    // anything: no reply, no complete callback, and no request reaches the server.
    const QString missingFolder = dir.filePath("missing/folder/file.bin");
    // The /dev/full row relies on that device failing every write for lack of space, so opening
    // succeeds but writing fails after the reply exists. The not-found row leaves the error text
    // null, and only its code is checked.
    const Case cases[] = {
        {"file cannot be opened", missingFolder, server.url("/file"), false,
         "[Error] Error opening file: " + missingFolder, -1},
        {"disk full", "/dev/full", server.url("/file"), true, "[Error] Error writing file: /dev/full", -1},
        {"not found", dir.filePath("nf.bin"), server.url("/none"), true, QString(),
         QNetworkReply::ContentNotFoundError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Skipped where the device is absent, since the row would otherwise test an ordinary
        // write.
        if (c.path == "/dev/full" && !QFile::exists(c.path))
            continue;
        const int before = server.requestCount();
        Outcome outcome;
        int completes = 0;
        QNetworkReply *reply = HttpClient(c.url)
                                   .complete([&] { ++completes; })
                                   .success(onSuccess(outcome))
                                   .fail(onFail(outcome))
                                   .download(c.path);
        EXPECT_EQ(reply != nullptr, c.replyExpected);
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.successCalls, 0);
        EXPECT_EQ(outcome.failCalls, 1);
        EXPECT_EQ(outcome.code, c.code);
        if (!c.error.isNull()) {
            EXPECT_EQ(outcome.error, c.error);
        }
        // complete fires only when a reply was created. Failures found before sending call fail
        // alone.
        EXPECT_EQ(completes, c.replyExpected ? 1 : 0);
        // The server count shows that the open failure sent nothing, while the other two rows sent
        // exactly one request.
        EXPECT_EQ(server.requestCount(), before + (c.replyExpected ? 1 : 0));
    }
}

TEST(HttpClient, UploadsNameTheirParts)
{
    LocalHttpServer server;
    server.setHandler([](const HttpRequest &) { return HttpResponse::text("ok"); });
    TempDir dir;
    const QString one = dir.write("one.txt", "first file");
    const QString two = dir.write("two.bin", "second file");

    struct Expected
    {
        QString name;
        QString fileName;
        QByteArray body;
    };
    struct Case
    {
        const char *name;
        std::function<QNetworkReply *(HttpClient &)> fire;
        QList<Expected> parts;
    };
    // A single path gives a part named "file" after the text parameters. A list names every part
    // "files" and skips the null entry. Raw bytes go out as "file" with the file name "no-name".
    const Case cases[] = {
        {"one path", [&](HttpClient &c) { return c.param("kind", "log").upload(one); },
         {{"kind", QString(), "log"}, {"file", "one.txt", "first file"}}},
        {"two paths", [&](HttpClient &c) { return c.upload(QStringList{one, QString(), two}); },
         {{"files", "one.txt", "first file"}, {"files", "two.bin", "second file"}}},
        {"raw data", [](HttpClient &c) { return c.upload(QByteArray("raw bytes")); },
         {{"file", "no-name", "raw bytes"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        // The largest value reported, which must equal the whole multipart body the server
        // received, so the final progress call covers every byte.
        qint64 mostSent = 0;
        HttpClient client(server.url("/upload"));
        client.uploadProgress([&](qint64 sent, qint64) { mostSent = qMax(mostSent, sent); })
            .success(onSuccess(outcome))
            .fail(onFail(outcome));
        ASSERT_NE(c.fire(client), nullptr);
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.text, QStringLiteral("ok"));

        const HttpRequest request = server.lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_TRUE(request.header("Content-Type").startsWith("multipart/form-data"));
        EXPECT_EQ(mostSent, request.body.size());
        const auto parts = request.multipartParts();
        ASSERT_EQ(parts.size(), c.parts.size());
        for (int i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].name, c.parts[i].name);
            EXPECT_EQ(parts[i].fileName, c.parts[i].fileName);
            EXPECT_EQ(parts[i].body, c.parts[i].body);
        }
    }

    // A file that cannot be read stops the upload before anything is sent.
    Outcome outcome;
    // Connections are counted rather than requests, so even a connection opened without a full
    // request would fail the check.
    const int connections = server.connectionCount();
    const QString missing = dir.filePath("missing.txt");
    // The first file is readable and the second is missing. The whole upload is refused, fail runs
    // before the call returns, and no reply is made.
    EXPECT_EQ(HttpClient(server.url("/upload")).fail(onFail(outcome)).upload(QStringList{one, missing}), nullptr);
    EXPECT_EQ(outcome.failCalls, 1);
    EXPECT_EQ(outcome.code, -1);
    // The error has a fixed prefix, a bracketed detail the test does not fix, and then "]: " with
    // the missing path.
    EXPECT_TRUE(outcome.error.startsWith("打开文件失败[")) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.endsWith("]: " + missing));
    // Lets any queued socket work run, so a connection opened late would still show up in the
    // count.
    QTest::qWait(0);
    EXPECT_EQ(server.connectionCount(), connections);
}

TEST(HttpClient, OwnManagersAreReleasedAndACallersManagerIsKept)
{
    LocalHttpServer server;
    server.setHandler([](const HttpRequest &) { return HttpResponse::text("ok"); });

    Outcome own;
    // QPointer turns null when the manager is deleted, which lets the test watch for the client
    // freeing a manager it created itself.
    QPointer<QNetworkAccessManager> ownManager;
    QNetworkReply *reply = HttpClient(server.url("/a")).success(onSuccess(own)).get();
    ASSERT_NE(reply, nullptr);
    // Read right away, while the reply is certain to be alive. After the wait it may already be
    // deleted.
    ownManager = reply->manager();
    ASSERT_TRUE(own.wait());
    // A manager the client created must be freed soon after the request ends, within 2 s of
    // event-loop time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ownManager.isNull(); }, 2000));

    QNetworkAccessManager shared;
    for (int i = 0; i < 2; ++i) {
        Outcome outcome;
        QNetworkReply *sharedReply = HttpClient(server.url("/b")).manager(&shared).success(onSuccess(outcome)).get();
        EXPECT_EQ(sharedReply->manager(), &shared);
        ASSERT_TRUE(outcome.wait());
    }
    QTest::qWait(0);
    // The caller's manager survives both requests, and the zero wait lets deferred deletes run so
    // that no reply is left among its children.
    EXPECT_EQ(shared.findChildren<QNetworkReply *>().size(), 0) << "replies are released";
}

TEST(HttpClient, DebugLogsNeverShowSecrets)
{
    LocalHttpServer server;
    server.on("/login", HttpResponse::json(R"({"access_token":"SECRET-RESPONSE","user":"alice"})"));
    LogCapture log;

    Outcome login;
    // debug(true) turns on request and response logging. Secrets sit in the query, a header,
    // top-level and nested JSON fields, and the response body, and every one must be masked in the
    // logs.
    HttpClient(server.url("/login?api_key=SECRET-QUERY&lang=en"))
        .debug(true)
        .header("Authorization", "Bearer SECRET-BEARER")
        .json(R"({"account":"alice","password":"SECRET-PASSWORD","device":{"secretKey":"SECRET-NESTED"}})")
        .success(onSuccess(login))
        .post();
    ASSERT_TRUE(login.wait());
    // Masking applies only to logs: the server still receives the real header.
    EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer SECRET-BEARER");
    EXPECT_TRUE(login.text.contains("SECRET-RESPONSE")) << "callers get the body unchanged";

    Outcome missing;
    // No route matches, so this request fails with 404, which covers the failure log line and a
    // form parameter named password.
    HttpClient(server.url("/missing?token=SECRET-ERROR"))
        .debug(true)
        .param("password", "SECRET-FORM")
        .param("name", "bob")
        .fail(onFail(missing))
        .post();
    ASSERT_TRUE(missing.wait());

    QString all;
    for (const auto &entry : log.entries())
        all += entry.text + QLatin1Char('\n');
    EXPECT_FALSE(all.contains("SECRET")) << all.toStdString();
    // The address as every log line shows one: without its query values.
    const QString loginLine = "[网址] " + server.url("/login?***");
    // Masking must not blank everything: the labels, the non-secret "alice" and the form pair
    // name=bob must still be visible.
    for (const QString &kept : {loginLine, QStringLiteral("[参数]"), QStringLiteral("[结束] 成功:"),
                                QStringLiteral("[结束] 失败:"), QStringLiteral("alice"),
                                QStringLiteral("name=bob")})
        EXPECT_TRUE(all.contains(kept)) << kept.toStdString();
}

TEST(HttpClient, PlainHttpToAnotherHostIsRefusedBeforeAnyConnection)
{
    // The rule is switched off in developer builds, so the test would have nothing to check there.
    if (vx::http::isDeveloperBuild())
        GTEST_SKIP() << "a developer build lets plain HTTP through";

    TempDir dir;
    const QString existing = dir.write("keep.bin", "keep me");
    // A plain-http address that is not loopback. Refusal must happen before any connection is
    // tried, so nothing is ever sent to it.
    const QString url = QStringLiteral("http://192.0.2.10/firmware?token=SECRET");
    const std::function<QNetworkReply *(HttpClient &)> fires[] = {
        [](HttpClient &c) { return c.get(); },
        [](HttpClient &c) { return c.json("{}").post(); },
        [](HttpClient &c) { return c.put(); },
        [](HttpClient &c) { return c.remove(); },
        [&](HttpClient &c) { return c.download(existing); },
        [](HttpClient &c) { return c.upload(QByteArray("x")); },
    };
    // Passed as the client's manager. Its created counter must stay at zero, so the refusal must
    // happen before the client asks the manager for anything.
    CountingNetworkManager manager;
    LogCapture log;
    for (const auto &fire : fires) {
        Outcome outcome;
        HttpClient client(url);
        client.manager(&manager).success(onSuccess(outcome)).fail(onFail(outcome));
        // Every method, download and upload included, returns no reply for this URL.
        EXPECT_EQ(fire(client), nullptr);
        // Reported at once, not from the event loop.
        EXPECT_EQ(outcome.failCalls, 1);
        EXPECT_EQ(outcome.code, -1);
    }
    EXPECT_EQ(manager.created, 0);
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The download target already exists and is left untouched, so the refusal comes before the
    // file is opened for writing.
    EXPECT_EQ(kept.readAll(), "keep me");
    for (const auto &entry : log.entries())
        EXPECT_FALSE(entry.text.contains("SECRET")) << entry.text.toStdString();
}

TEST(HttpClient, RedirectsAreHeldToThePlainHttpRule)
{
    if (vx::http::isDeveloperBuild())
        GTEST_SKIP() << "a developer build lets plain HTTP through";

    LocalHttpServer server;
    // 0.0.0.0 is no loopback address to the rule, yet it names this machine,
    // so a redirect followed by mistake still stays here.
    const QByteArray elsewhere = QStringLiteral("http://0.0.0.0:%1/landed?token=SECRET").arg(server.port()).toUtf8();
    // /hop sends the client to an address the rule rejects. /hop-here sends it to a relative path
    // on the same loopback server.
    server.on(QStringLiteral("/hop"), HttpResponse::withStatus(302).header("Location", elsewhere));
    server.on(QStringLiteral("/hop-here"), HttpResponse::withStatus(302).header("Location", "/landed"));
    server.on(QStringLiteral("/landed"), HttpResponse::text("landed"));

    TempDir dir;
    const std::function<QNetworkReply *(HttpClient &)> fires[] = {
        [](HttpClient &c) { return c.get(); },
        [](HttpClient &c) { return c.json("{}").post(); },
        [&](HttpClient &c) { return c.download(dir.filePath("file.bin")); },
        [](HttpClient &c) { return c.upload(QByteArray("x")); },
    };
    LogCapture log;
    for (const auto &fire : fires) {
        Outcome outcome;
        HttpClient client(server.url(QStringLiteral("/hop")));
        client.success(onSuccess(outcome)).fail(onFail(outcome));
        // The first hop is loopback and allowed, so a reply exists. The failure comes when the
        // redirect names a host the rule rejects.
        ASSERT_NE(fire(client), nullptr);
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.failCalls, 1);
        EXPECT_EQ(outcome.code, -1);
        // The error shows the address up to the port. The checks below confirm the token in its
        // query never reaches the logs.
        EXPECT_TRUE(outcome.error.startsWith("Plain HTTP is refused for a host that is not loopback: http://0.0.0.0:"))
            << outcome.error.toStdString();
    }
    for (const HttpRequest &request : server.requests())
        EXPECT_EQ(request.path, QStringLiteral("/hop"));
    for (const auto &entry : log.entries())
        EXPECT_FALSE(entry.text.contains("SECRET")) << entry.text.toStdString();

    // A redirect that stays on loopback is followed.
    Outcome outcome;
    // A relative Location stays on the same loopback server and is followed through to the landed
    // text.
    HttpClient(server.url(QStringLiteral("/hop-here"))).success(onSuccess(outcome)).fail(onFail(outcome)).get();
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.text, QStringLiteral("landed"));
}

// A request with a body or a credential keeps to its origin whatever the
// redirect status; one without either may still be sent on (a download
// handed to another host).
TEST(HttpClient, RequestsWithABodyOrACredentialFollowRedirectsOnlyWithinTheirOrigin)
{
    LocalHttpServer server;
    // A second server listens on its own port, which makes its URLs a different origin from
    // server's.
    LocalHttpServer other;
    server.on(QStringLiteral("/landed"), HttpResponse::text("landed here"));
    other.on(QStringLiteral("/landed"), HttpResponse::text("landed there"));

    const struct
    {
        const char *name;
        bool credential;
        // Builds and sends the request on the given client. Only the last row carries no body, no
        // credential header and no secret query value.
        std::function<QNetworkReply *(HttpClient &)> fire;
    } requests[] = {
        {"POST with a token in its body", true,
         [](HttpClient &c) { return c.json(R"({"user_token":"SECRET"})").post(); }},
        {"GET with an authorisation header", true,
         [](HttpClient &c) { return c.header("Authorization", "Bearer SECRET").get(); }},
        {"GET with a cookie", true, [](HttpClient &c) { return c.header("Cookie", "sid=SECRET").get(); }},
        {"GET with a token in its query", true, [](HttpClient &c) { return c.param("token", "SECRET").get(); }},
        {"upload", true, [](HttpClient &c) { return c.upload(QByteArray("SECRET")); }},
        {"GET without a credential", false, [](HttpClient &c) { return c.get(); }},
    };
    // The rule must hold for every redirect status, including 307 and 308, which keep the method
    // and body.
    const int statuses[] = {301, 302, 303, 307, 308};

    LogCapture log;
    for (const auto &request : requests) {
        for (const int status : statuses) {
            for (const bool sameOrigin : {true, false}) {
                SCOPED_TRACE(QStringLiteral("%1, %2, %3")
                                 .arg(QLatin1String(request.name))
                                 .arg(status)
                                 .arg(sameOrigin ? "same origin" : "other origin")
                                 .toStdString());
                const QString target = (sameOrigin ? server : other).url(QStringLiteral("/landed"));
                // /hop is registered again on each pass so that it points at this pass's target.
                server.on(QStringLiteral("/hop"), HttpResponse::withStatus(status).header("Location", target.toUtf8()));
                // Clearing the log makes the check of exactly one warning below apply to this pass
                // alone.
                log.clear();

                Outcome outcome;
                // -2 is a sentinel, so the check below shows the failure callback really received
                // the redirect status.
                int httpStatus = -2;
                HttpClient client(server.url(QStringLiteral("/hop")));
                client.success(onSuccess(outcome))
                    .fail([&](const QString &error, int statusCode, int code) {
                        ++outcome.failCalls;
                        outcome.error = error;
                        outcome.code = code;
                        httpStatus = statusCode;
                    });
                ASSERT_NE(request.fire(client), nullptr);
                ASSERT_TRUE(outcome.wait());
                for (const auto &entry : log.entries())
                    EXPECT_FALSE(entry.text.contains("SECRET")) << entry.text.toStdString();

                // Same-origin redirects are always followed. A credential-free GET may also go to
                // the other origin, which is what gives other its requests.
                if (sameOrigin || !request.credential) {
                    EXPECT_EQ(outcome.successCalls, 1) << outcome.error.toStdString();
                    EXPECT_EQ(outcome.text, sameOrigin ? QStringLiteral("landed here") : QStringLiteral("landed there"));
                    continue;
                }
                EXPECT_EQ(outcome.failCalls, 1);
                EXPECT_EQ(outcome.code, -1);
                // The failure reports the redirect status received, not 0 or -1.
                EXPECT_EQ(httpStatus, status);
                // Both origins appear as "from -> to" in the error text and in a single warning
                // line.
                const QString both = QStringLiteral("%1 -> %2")
                                         .arg(vx::http::originOf(QUrl(server.url())), vx::http::originOf(QUrl(target)));
                EXPECT_TRUE(outcome.error.contains(both)) << outcome.error.toStdString();
                EXPECT_EQ(log.count(QtWarningMsg, both), 1);
            }
        }
    }
    // The other server saw only what carried nothing of the user's.
    ASSERT_GT(other.requestCount(), 0);
    for (const HttpRequest &seen : other.requests()) {
        EXPECT_EQ(seen.method, QByteArray("GET"));
        EXPECT_TRUE(seen.body.isEmpty());
        EXPECT_FALSE(seen.target.contains("SECRET"));
        for (const auto &header : seen.headers)
            EXPECT_FALSE(header.second.contains("SECRET")) << header.first.toStdString();
    }
}
