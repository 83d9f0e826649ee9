#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class HttpClientPrivate;

// Fluent builder for one HTTP request. Build it as a temporary, give it its
// callbacks and fire it with one terminal operation:
//
//     HttpClient(url).json(body).success(onText).fail(onError).post();
//
// Every request ends in exactly one call of the success or the failure
// callback, on the thread that owns the network access manager in use (for
// the request's own manager: the firing thread, which needs an event loop).
// The complete callback, when set, runs first. Plain HTTP goes only to
// loopback addresses except in a developer build; other requests fail at
// once with code -1 and send nothing. Every redirect target is held to the
// same rule (and none may lead from HTTPS down to HTTP); a request with a
// body or a credential (header, query item) follows redirects only within
// its origin. A refused redirect ends the request with code -1 and the
// redirect's HTTP status.
class HttpClient
{
public:
    explicit HttpClient(const QString &url);
    ~HttpClient();

    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Appends a parameter: into the URL for GET, the form body for POST and
    // PUT, a text part for uploads. Duplicates are kept.
    HttpClient &param(const QString &name, const QVariant &value);
    HttpClient &params(const QMap<QString, QVariant> &nameValues);
    // Sets a raw header, replacing an earlier value of the same name.
    HttpClient &header(const QString &name, const QString &value);
    HttpClient &headers(const QMap<QString, QString> &nameValues);
    // Sends the text as a JSON body (UTF-8) in place of the parameters.
    HttpClient &json(const QString &json);
    // Encoding of the response text; "UTF-8" by default.
    HttpClient &charset(const QString &cs);
    // A manager owned by the caller; without one every request gets its own.
    HttpClient &manager(QNetworkAccessManager *manager);
    // Logs the request and its outcome, secrets masked.
    HttpClient &debug(bool debug);

    HttpClient &success(std::function<void(const QString &response)> successHandler);
    // error: the reply's error text with every URL and credential in it
    // redacted (vx::http::redactError), so it may be logged or shown.
    // errorCode: Qt's QNetworkReply::NetworkError as a number, -1 for a
    // request ended here (refused, a file that cannot be opened).
    HttpClient &fail(std::function<void(const QString &error, int errorCode)> failHandler);
    // As above, with the HTTP status of the answer apart (0 when none came:
    // a refused connection, a time-out, a request ended here).
    HttpClient &fail(std::function<void(const QString &error, int httpStatus, int networkError)> failHandler);
    HttpClient &complete(std::function<void()> completeHandler);
    HttpClient &progress(std::function<void(qint64 bytesReceived, qint64 bytesTotal)> progressHandler);
    HttpClient &uploadProgress(std::function<void(qint64 bytesSent, qint64 bytesTotal)> progressHandler);

    // Plain requests; each is aborted when no reply has finished within
    // replyTimeoutMs().
    QNetworkReply *get();
    QNetworkReply *post();
    QNetworkReply *put();
    QNetworkReply *remove();

    // Streams a GET into the file; the success callback receives "下载完成".
    // Null when the file cannot be opened. No overall time limit, but a
    // download that receives nothing for replyTimeoutMs() fails with
    // QNetworkReply::TimeoutError.
    QNetworkReply *download(const QString &savePath);

    // Multipart POSTs; null when a file cannot be opened.
    QNetworkReply *upload(const QString &path);
    QNetworkReply *upload(const QStringList &paths);
    QNetworkReply *upload(const QByteArray &data);

    // Time-out of plain requests and the longest silence of a download,
    // 300000 ms unless changed (tests shorten it).
    static int replyTimeoutMs();
    static void setReplyTimeoutMs(int timeoutMs);

private:
    HttpClientPrivate *d;
};
