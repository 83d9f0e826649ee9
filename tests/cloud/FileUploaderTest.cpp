/*
 * Tests that FileUploader posts a signed multipart form to a local HTTP server and reports each
 * upload through exactly one of its two callbacks. The upload helper routes both callbacks into an
 * Outcome, and the tests poll that Outcome while the Qt event loop runs. expectedSignature
 * recomputes the HMAC-SHA256 from the form values the server actually received, so the signature
 * check follows whatever the uploader sent. Each test starts with the signing key and application
 * version set, and afterwards the hard-timeout margin is put back to -1 so a test that changes it
 * does not affect the next one.
 */
#include "app/code/model/CloudSettings.h"
#include "app/code/model/rpc/FileUploader.h"

#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QMessageAuthenticationCode>
#include <QSysInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavro::test;

namespace {

// SetUp stores this as the upload signing key, and expectedSignature uses it as the HMAC key, so
// both sides sign with the same value.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kUploadPath = QStringLiteral("/api/v1/file_upload");

// Both callbacks capture this by reference. Each test therefore keeps it alive until its checks
// are done; calls() counts both kinds of report so a second callback of either kind shows up.
struct Outcome
{
    int successes = 0;
    int failures = 0;
    QString url;
    QString message;

    int calls() const { return successes + failures; }
    bool wait(int timeoutMs = 10000) const
    {
        // qWaitFor spins the event loop so the uploader's replies and timers get processed. It
        // returns false when no callback arrived within timeoutMs, and the tests turn that into an
        // assertion failure.
        return QTest::qWaitFor([this] { return calls() > 0; }, timeoutMs);
    }
};

// The user id 4711 and token "tok-1" are fixed here; the tests look for them in the query string
// and in the form.
void upload(Outcome &outcome, const QString &host, const QString &filePath, int timeoutMs = 30000,
            const QString &method = QStringLiteral("user.uploadAvatar"))
{
    FileUploader::upload(
        host, method, 4711, QStringLiteral("tok-1"), filePath,
        [&outcome](const QString &url) {
            ++outcome.successes;
            outcome.url = url;
        },
        [&outcome](const QString &message) {
            ++outcome.failures;
            outcome.message = message;
        },
        timeoutMs);
}

// The file content is a real encoded 8x8 red image, so the uploader's content sniffing sees
// genuine PNG or JPEG bytes.
QByteArray pictureBytes(const char *format, QImage::Format pixels = QImage::Format_ARGB32)
{
    QImage image(8, 8, pixels);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

QByteArray pngBytes()
{
    return pictureBytes("PNG");
}

// What the service computes: the signature over the form's own values.
QString expectedSignature(const HttpRequest &request)
{
    // Slots follow the order of the signed string; a field missing from the request stays empty,
    // and the signature is still computed over it.
    QString fields[5];
    const char *names[] = {"client_version", "client_type", "device_name", "timestamp", "user_token"};
    for (const HttpRequest::Part &part : request.multipartParts()) {
        for (int i = 0; i < 5; ++i) {
            if (part.name == QLatin1String(names[i]))
                fields[i] = QString::fromUtf8(part.body);
        }
    }
    // For example, version 3.1.4, type 3 and token tok-1 give
    // "client_version=3.1.4&client_type=3&device_name=...&timestamp=...&user_token=tok-1".
    const QString text = QStringLiteral("client_version=%1&client_type=%2&device_name=%3&timestamp=%4&user_token=%5")
                             .arg(fields[0], fields[1], fields[2], fields[3], fields[4]);
    // The HMAC-SHA256 digest, keyed with the Latin-1 bytes of kKey, is compared as Base64 text.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(text.toUtf8(), kKey.toLatin1(), QCryptographicHash::Sha256).toBase64());
}

QString partValue(const HttpRequest &request, const QString &name)
{
    for (const HttpRequest::Part &part : request.multipartParts()) {
        if (part.name == name)
            return QString::fromUtf8(part.body);
    }
    return QString();
}

// The caller passes the name already lowercased, and only the stored name is lowered, so the match
// is case-insensitive. An absent header gives an empty array.
QByteArray headerOf(const HttpRequest::Part &part, const QByteArray &lowerName)
{
    for (const auto &header : part.headers) {
        if (header.first.toLower() == lowerName)
            return header.second;
    }
    return QByteArray();
}

class FileUploaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudSettings::setValue(CloudSetting::UploadSigningKey, kKey);
        // The client_version field must carry exactly this string.
        QCoreApplication::setApplicationVersion(QStringLiteral("3.1.4"));
    }
    void TearDown() override { FileUploader::setHardTimeoutMarginForTesting(-1); }

    // An empty path gives the server's base URL, which the uploader receives as its host.
    QString host() const { return server.url(QString()); }

    LocalHttpServer server;
    TempDir dir;
};

} // namespace

TEST_F(FileUploaderTest, SendsTheSignedFormWithTheFileLast)
{
    // The clock is faked before the upload, so the timestamp field can be predicted from
    // wallNow().
    FakeClock clock;
    server.on(kUploadPath, HttpResponse::json(R"({"error_code":0,"url":"https://cdn.example.org/a.png"})"));
    const QByteArray png = pngBytes();
    const QString avatar = dir.write(QStringLiteral("pics/avatar.png"), png);

    Outcome outcome;
    upload(outcome, host(), avatar);
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.url, "https://cdn.example.org/a.png");

    const HttpRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kUploadPath);
    EXPECT_EQ(request.queryValue("rpc_method"), "user.uploadAvatar");
    EXPECT_EQ(request.queryValue("userid"), "4711");

    const QList<HttpRequest::Part> parts = request.multipartParts();
    QStringList names;
    for (const HttpRequest::Part &part : parts)
        names << part.name;
    // The order is checked, not just the set: the five signed fields, then the signature, and the
    // file always last.
    ASSERT_EQ(names, (QStringList{"client_version", "client_type", "device_name", "timestamp", "user_token",
                                  "signature", "file"}));
    // The six text parts carry only a Content-Disposition header. The file part at index 6 carries
    // two headers: its disposition and its type.
    for (qsizetype i = 0; i < 6; ++i) {
        ASSERT_EQ(parts[i].headers.size(), 1) << i;
        EXPECT_EQ(parts[i].headers[0].first.toLower(), "content-disposition");
        EXPECT_EQ(QString::fromUtf8(parts[i].headers[0].second), QStringLiteral("form-data; name=\"%1\"").arg(names[i]));
    }
    EXPECT_EQ(partValue(request, "client_version"), "3.1.4");
    EXPECT_EQ(partValue(request, "client_type"), "3");
    const QString host = QSysInfo::machineHostName();
    // The device name is the machine host name, or the OS product name when the host name is
    // empty.
    EXPECT_EQ(partValue(request, "device_name"), host.isEmpty() ? QSysInfo::prettyProductName() : host);
    // Milliseconds are truncated to whole seconds; for example, wallNow() 12345678 gives "12345".
    EXPECT_EQ(partValue(request, "timestamp"), QString::number(clock.wallNow() / 1000));
    EXPECT_EQ(partValue(request, "user_token"), "tok-1");
    EXPECT_EQ(partValue(request, "signature"), expectedSignature(request));

    const HttpRequest::Part &file = parts[6];
    // Only the base name is sent; the "pics/" directory of the local path is dropped.
    EXPECT_EQ(file.fileName, "avatar.png");
    EXPECT_EQ(file.headers.size(), 2);
    EXPECT_EQ(headerOf(file, "content-type"), "image/png");
    EXPECT_EQ(file.body, png);
}

// The MIME type comes from the content where the name says nothing; a file
// name cannot break out of its header.
TEST_F(FileUploaderTest, NamesTheFileByItsContentAndQuotesItsName)
{
    server.on(kUploadPath, HttpResponse::json(R"({"error_code":0,"url":"u"})"));
    // "photo" has no extension, so its type has to come from the JPEG bytes. The quote and the
    // newline in the other names are sent percent-encoded as %22 and %0A.
    const struct
    {
        QString name;
        QByteArray content;
        QString sentName;
        QByteArray contentType;
    } rows[] = {
        {"photo", pictureBytes("JPEG", QImage::Format_RGB32), "photo", "image/jpeg"},
        {"say \"hi\".png", pngBytes(), "say %22hi%22.png", "image/png"},
        {"two\nlines.txt", "plain words", "two%0Alines.txt", "text/plain"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        Outcome outcome;
        upload(outcome, host(), dir.write(row.name, row.content));
        ASSERT_TRUE(outcome.wait());
        ASSERT_EQ(outcome.successes, 1);
        const QList<HttpRequest::Part> parts = server.lastRequest().multipartParts();
        ASSERT_EQ(parts.size(), 7);
        EXPECT_EQ(parts[6].fileName, row.sentName);
        EXPECT_EQ(headerOf(parts[6], "content-type"), row.contentType);
        EXPECT_EQ(parts[6].body, row.content);
    }
}

TEST_F(FileUploaderTest, UploadsWithinOneSecondShareTheirSignature)
{
    FakeClock clock;
    // This aligns the clock to a whole second. For example, 12345 ms advances by 655 to 13000; the
    // steps 0, 999 and 1 then give 13000, 13999 and 14000, so the seconds are 13, 13 and 14.
    clock.advance(1000 - clock.wallNow() % 1000); // the start of a second
    server.on(kUploadPath, HttpResponse::json(R"({"error_code":0,"url":"u"})"));
    const QString file = dir.write("a.png", pngBytes());
    QStringList signatures;
    for (qint64 step : {0, 999, 1}) {
        clock.advance(step);
        Outcome outcome;
        upload(outcome, host(), file);
        ASSERT_TRUE(outcome.wait());
        const HttpRequest request = server.lastRequest();
        EXPECT_EQ(partValue(request, "signature"), expectedSignature(request));
        signatures << partValue(request, "signature");
    }
    // Within one second every signed field is identical, so the signatures match; crossing into
    // the next second changes the timestamp and so the signature.
    EXPECT_EQ(signatures[0], signatures[1]);
    EXPECT_NE(signatures[1], signatures[2]);
}

TEST_F(FileUploaderTest, ReportsEachReplyAsOneOutcome)
{
    // A reply without error_code counts as a failure even when it has a url. An empty or missing
    // url on code 0 also fails, with a fixed message.
    const struct
    {
        const char *name;
        HttpResponse response;
        QString url;     // on success
        QString message; // on failure
    } rows[] = {
        {"url", HttpResponse::json(R"({"error_code":0,"error_msg":"","url":"https://cdn/x"})"), "https://cdn/x", {}},
        {"empty url", HttpResponse::json(R"({"error_code":0,"url":""})"), {},
         "Upload succeeded but server returned empty url"},
        {"no url", HttpResponse::json(R"({"error_code":0})"), {}, "Upload succeeded but server returned empty url"},
        {"service code", HttpResponse::json(R"({"error_code":20403,"error_msg":"file type"})"), {}, "file type"},
        {"no code", HttpResponse::json(R"({"url":"https://cdn/x","error_msg":"odd"})"), {}, "odd"},
        {"not json", HttpResponse::text("<html>busy</html>"), {}, "Invalid upload response"},
        {"json array", HttpResponse::json("[1]"), {}, "Invalid upload response"},
    };
    const QString file = dir.write("a.png", pngBytes());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        server.on(kUploadPath, row.response);
        Outcome outcome;
        upload(outcome, host(), file);
        ASSERT_TRUE(outcome.wait());
        // The short extra wait lets a second, late callback arrive, so that calls() would then
        // show 2.
        QTest::qWait(20);
        EXPECT_EQ(outcome.calls(), 1);
        // On failure the url stays empty, and on success the message stays empty, because the two
        // callbacks each write only their own field.
        EXPECT_EQ(outcome.url, row.url);
        EXPECT_EQ(outcome.message, row.message);
    }
}

TEST_F(FileUploaderTest, AnHttpErrorReportsTheErrorText)
{
    LogCapture log;
    // The body would count as a success, so this shows that the 500 status decides the outcome
    // before the body is read.
    server.on(kUploadPath, HttpResponse::withStatus(500, R"({"error_code":0,"url":"u"})"));
    Outcome outcome;
    upload(outcome, host(), dir.write("a.png", pngBytes()));
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_TRUE(outcome.message.contains("server replied")) << outcome.message.toStdString();
    const QStringList lines = log.matching(QtWarningMsg, "[FileUploader] network error");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("httpStatus: 500")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("qtError: InternalServerError")) << lines[0].toStdString();
}

// The form carries the user's token: a redirect is followed on the same
// host and port only.
TEST_F(FileUploaderTest, ARedirectToAnotherHostIsNotFollowed)
{
    // The other server listens on its own port, so a redirect to it leaves the origin.
    LocalHttpServer other;
    other.on(kUploadPath, HttpResponse::json(R"({"error_code":0,"url":"https://cdn/elsewhere.png"})"));
    server.on(QStringLiteral("/moved"), HttpResponse::json(R"({"error_code":0,"url":"https://cdn/here.png"})"));
    const struct
    {
        const char *name;
        QString target;
        bool followed;
    } rows[] = {
        {"another port", other.url(kUploadPath + QStringLiteral("?rpc_method=x")), false},
        {"the same origin", server.url(QStringLiteral("/moved")), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A 307 pointing at each target; only the same-origin target is followed, and requestCount
        // on the other server must stay 0.
        HttpResponse redirect = HttpResponse::withStatus(307);
        redirect.header("Location", row.target.toUtf8());
        server.on(kUploadPath, redirect);
        Outcome outcome;
        upload(outcome, host(), dir.write("a.png", pngBytes()));
        ASSERT_TRUE(outcome.wait());
        // outcome.wait() returned, so a callback did arrive; with no success, the refused redirect
        // was reported as a failure.
        EXPECT_EQ(outcome.successes, row.followed ? 1 : 0);
        EXPECT_EQ(outcome.url, row.followed ? QStringLiteral("https://cdn/here.png") : QString());
    }
    EXPECT_EQ(other.requestCount(), 0);
}

// Both failures are reported synchronously, inside the upload call: the checks come right after it
// without waiting.
TEST_F(FileUploaderTest, FailsBeforeReturningWhenNothingMayBeSent)
{
    const struct
    {
        const char *name;
        QString host;
        QString file;
        QString message;
    } rows[] = {
        {"missing file", host(), dir.filePath("gone.png"), "Cannot open file: " + dir.filePath("gone.png")},
        {"plain HTTP off this host", "http://192.0.2.1", dir.write("a.png", pngBytes()),
         "Plain HTTP upload refused for a host that is not loopback: http://192.0.2.1/api/***?***"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Outcome outcome;
        upload(outcome, row.host, row.file);
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.message, row.message);
        // This waits to catch a second, asynchronous report after the synchronous one.
        QTest::qWait(20);
        EXPECT_EQ(outcome.calls(), 1);
    }
    // Neither row may reach the network at all.
    EXPECT_EQ(server.requestCount(), 0);
}

// Data keeps moving, so only the hard timer can end the upload; the reply
// that would have finished later is not reported.
TEST_F(FileUploaderTest, TheHardTimeoutReportsOnceAndTheLateReplyNothing)
{
    LogCapture log;
    // A margin of 0 leaves only the 2500 ms timeout given to upload below.
    FileUploader::setHardTimeoutMarginForTesting(0);
    // About 8 s of reply, a byte every 100 ms.
    HttpResponse trickle =
        HttpResponse::json(R"({"error_code":0,"url":"https://cdn/late"})" + QByteArray(40, ' '));
    trickle.chunked = true;
    trickle.chunkSize = 1;
    trickle.chunkIntervalMs = 100;
    server.on(kUploadPath, trickle);

    Outcome outcome;
    const QString file = dir.write("a.png", pngBytes());
    // 2500 ms ends the upload long before the trickled reply completes, while bytes keep arriving.
    upload(outcome, host(), file, 2500);
    ASSERT_TRUE(outcome.wait(20000));
    EXPECT_EQ(outcome.message, "Upload timeout");
    EXPECT_EQ(log.count(QtWarningMsg, "[FileUploader] hard timeout triggered for: " + file), 1);
    // The late reply must add no callback, so the counts are checked again after a pause.
    QTest::qWait(300);
    EXPECT_EQ(outcome.calls(), 1);
    EXPECT_EQ(outcome.failures, 1);
    // The abort caused by the timeout must not also be logged as a network error.
    EXPECT_EQ(log.count(QtWarningMsg, "[FileUploader] network error"), 0);
}
