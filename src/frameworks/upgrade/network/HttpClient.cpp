/*
 * Implements a builder that gathers a URL, parameters, headers and callbacks in HttpClientPrivate
 * and then starts one request through get, post, put, remove, download or upload. Each start
 * copies the callbacks into an HttpClientPrivateCache held by the reply's lambdas, so the builder
 * may be destroyed once the reply exists. Every reply ends in handleFinish: the complete callback
 * runs, then either fail or success, and then the reply is deleted, along with its manager when
 * that manager was made per request. Plain HTTP off this host is refused before anything is
 * created. All slots run directly in the reply's thread.
 */
#include "HttpClient.h"

#include "HttpSecurity.h"
#include "ReplyTimeout.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <memory>

namespace {

// Five minutes. Each request reads the value when it starts, so setReplyTimeoutMs affects only
// later requests.
constexpr int kDefaultReplyTimeoutMs = 300000;
std::atomic<int> g_replyTimeoutMs{kDefaultReplyTimeoutMs};

// The code of every failure that happens here rather than on the network.
constexpr int kLocalErrorCode = -1;

// The text a finished download hands to the success callback in place of a body.
const QString kDownloadDone = QStringLiteral("下载完成");

// Where a reply keeps why it was ended here rather than by the network (a
// refused redirect, a stalled download), and the code its failure reports.
const char *const kLocalFailure = "vxLocalFailure";
const char *const kLocalFailureCode = "vxLocalFailureCode";

// The properties are set before abort so that handleFinish, which runs once the reply finishes,
// finds this message and code instead of the cancellation error.
void endLocally(QNetworkReply *reply, const QString &message, int code)
{
    qWarning().noquote() << message;
    reply->setProperty(kLocalFailure, message);
    reply->setProperty(kLocalFailureCode, code);
    reply->abort();
}

// A download may take long, but not in silence: a server that accepts and
// then sends nothing would hold it forever. Nothing received for the reply
// time-out ends it as a time-out.
void guardStall(QNetworkReply *reply, int idleMs)
{
    // The timer must live in the reply's thread (this one, unless the
    // caller's manager lives elsewhere).
    QMetaObject::invokeMethod(reply, [reply, idleMs] {
        // The reply may already have finished before this queued or direct call ran.
        if (!reply->isRunning())
            return;
        // Parented to the reply, so the timer is deleted with it.
        auto *idle = new QTimer(reply);
        idle->setSingleShot(true);
        idle->setInterval(idleMs);
        QObject::connect(idle, &QTimer::timeout, reply, [reply, idleMs] {
            if (!reply->isRunning())
                return;
            endLocally(reply,
                       QStringLiteral("[Error] Download stalled, nothing received for %1 ms: %2")
                           .arg(idleMs)
                           .arg(vx::http::redactUrl(reply->url())),
                       int(QNetworkReply::TimeoutError));
        }, Qt::DirectConnection);
        // Headers and every arrival of data restart the idle count; the time-out measures silence,
        // not total duration.
        const auto restart = [idle] { idle->start(); };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, restart, Qt::DirectConnection);
        QObject::connect(reply, &QNetworkReply::downloadProgress, idle, restart, Qt::DirectConnection);
        QObject::connect(reply, &QNetworkReply::finished, idle, &QTimer::stop, Qt::DirectConnection);
        idle->start();
    });
}

// Quotes and line breaks would end a Content-Disposition value early.
QString dispositionText(QString text)
{
    // For example a"b becomes a%22b, so the value stays inside its quotes.
    text.replace(QLatin1Char('"'), QLatin1String("%22"));
    text.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    text.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return text;
}

} // namespace

enum class HttpClientRequestMethod {
    Get = 0,
    Post = 1,
    Put = 2,
    Delete = 3,
    Upload = 4,
};

// What a request's reply handlers need after the builder is gone.
struct HttpClientPrivateCache
{
    std::function<void(const QString &)> successHandler;
    std::function<void(const QString &, int, int)> failHandler;
    std::function<void()> completeHandler;
    std::function<void(qint64, qint64)> downloadProgressHandler;
    std::function<void(qint64, qint64)> uploadProgressHandler;
    bool debug = false;
    bool useInternalManager = true;
    QString charset;
    // Either a manager made for this request alone, which handleFinish deletes, or the caller's,
    // which is never deleted here.
    QNetworkAccessManager *manager = nullptr;
};

class HttpClientPrivate
{
public:
    explicit HttpClientPrivate(const QString &url)
        : url(url)
    {
    }

    QString url;
    QString json;
    QUrlQuery params;
    QString charset = QStringLiteral("UTF-8");
    QHash<QString, QString> headers;
    QNetworkAccessManager *manager = nullptr;
    bool useJson = false;
    bool debug = false;
    bool useInternalManager = true;
    std::function<void(const QString &)> successHandler;
    std::function<void(const QString &, int, int)> failHandler;
    std::function<void()> completeHandler;
    std::function<void(qint64, qint64)> downloadProgressHandler;
    std::function<void(qint64, qint64)> uploadProgressHandler;

    static HttpClientPrivateCache cache(HttpClientPrivate *d);
    static QNetworkRequest createRequest(HttpClientPrivate *d, HttpClientRequestMethod method);
    static QNetworkReply *executeQuery(HttpClientPrivate *d, HttpClientRequestMethod method);
    static QNetworkReply *download(HttpClientPrivate *d, const QString &savePath);
    static QNetworkReply *download(HttpClientPrivate *d,
                                   std::function<bool(const QByteArray &)> readyRead,
                                   std::function<QString()> localError);
    static QNetworkReply *upload(HttpClientPrivate *d, const QStringList &paths, const QByteArray &data);
    static QString readReply(QNetworkReply *reply, const QString &charset);
    // The failure callback gets the reply's error text redacted: Qt's text
    // names the whole URL, query and all.
    static void handleFinish(const HttpClientPrivateCache &cache,
                             QNetworkReply *reply,
                             const QString &successMessage,
                             const std::function<QString()> &localError = {});
    // Fails the request at once when it would carry plain HTTP off this host.
    static bool refuseInsecure(HttpClientPrivate *d);
    static void failLocally(HttpClientPrivate *d, const QString &message);
};

HttpClientPrivateCache HttpClientPrivate::cache(HttpClientPrivate *d)
{
    HttpClientPrivateCache cache;
    cache.successHandler = d->successHandler;
    cache.failHandler = d->failHandler;
    cache.completeHandler = d->completeHandler;
    cache.downloadProgressHandler = d->downloadProgressHandler;
    cache.uploadProgressHandler = d->uploadProgressHandler;
    cache.debug = d->debug;
    cache.useInternalManager = d->useInternalManager;
    cache.charset = d->charset;
    // Each call with the internal manager creates a new QNetworkAccessManager, so callers run
    // refuseInsecure first and create the cache only when a request will follow.
    cache.manager = d->useInternalManager ? new QNetworkAccessManager() : d->manager;
    return cache;
}

QNetworkRequest HttpClientPrivate::createRequest(HttpClientPrivate *d, HttpClientRequestMethod method)
{
    const bool bodyKind = method == HttpClientRequestMethod::Post || method == HttpClientRequestMethod::Put
                          || method == HttpClientRequestMethod::Delete;
    const bool form = bodyKind && !d->useJson;
    const bool json = bodyKind && d->useJson;
    const bool upload = method == HttpClientRequestMethod::Upload;

    if (method == HttpClientRequestMethod::Get && !d->params.isEmpty()) {
        // A URL that already has a query gets the parameters appended to it.
        const QChar separator = d->url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
        d->url += separator + d->params.toString(QUrl::FullyEncoded);
    }

    if (d->debug) {
        qDebug().noquote() << "[网址]" << vx::http::redactText(d->url);
        if (json) {
            qDebug().noquote() << "[参数]" << vx::http::redactText(d->json);
        } else if (form || upload) {
            QString message;
            const auto items = d->params.queryItems(QUrl::FullyDecoded);
            for (const auto &item : items) {
                // Parameters with sensitive names are logged as "***"; other values pass through
                // redactText.
                const QString value = vx::http::isSensitiveName(item.first) ? QStringLiteral("***")
                                                                            : vx::http::redactText(item.second);
                message += QString(message.isEmpty() ? QStringLiteral("[参数] %1=%2\n")
                                                     : QStringLiteral("       %1=%2\n"))
                               .arg(item.first, value);
            }
            if (!message.isEmpty())
                qDebug().noquote() << message;
        }
    }

    // Any Content-Type the caller set under another letter case is removed first, so the request
    // carries exactly one. Get and Upload get no Content-Type from here.
    auto setContentType = [d](const QString &type) {
        for (auto it = d->headers.begin(); it != d->headers.end();) {
            if (it.key().compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
                it = d->headers.erase(it);
            else
                ++it;
        }
        d->headers.insert(QStringLiteral("Content-Type"), type);
    };
    if (form)
        setContentType(QStringLiteral("application/x-www-form-urlencoded"));
    else if (json)
        setContentType(QStringLiteral("application/json; charset=utf-8"));

    QNetworkRequest request(QUrl(d->url, QUrl::TolerantMode));
    // With this policy Qt follows a redirect only when redirectAllowed is emitted, so every
    // request path attaches guardRedirects right after creating the reply.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    for (auto it = d->headers.cbegin(); it != d->headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    return request;
}

bool HttpClientPrivate::refuseInsecure(HttpClientPrivate *d)
{
    const QUrl url(d->url, QUrl::TolerantMode);
    if (vx::http::plainHttpAllowed(url))
        return false;
    const QString message = vx::http::plainHttpRefusal(url);
    qWarning().noquote() << message;
    // The caller gets a failure with HTTP status 0 and code -1 and also a null reply; the complete
    // callback is not called on this path.
    if (d->failHandler)
        d->failHandler(message, 0, kLocalErrorCode);
    return true;
}

void HttpClientPrivate::failLocally(HttpClientPrivate *d, const QString &message)
{
    if (d->debug)
        qDebug().noquote() << message;
    if (d->failHandler)
        d->failHandler(message, 0, kLocalErrorCode);
}

QNetworkReply *HttpClientPrivate::executeQuery(HttpClientPrivate *d, HttpClientRequestMethod method)
{
    if (refuseInsecure(d))
        return nullptr;

    const HttpClientPrivateCache cache = HttpClientPrivate::cache(d);
    const QNetworkRequest request = createRequest(d, method);
    // JSON text when json() was set, otherwise the form-encoded parameters. GET puts its
    // parameters in the URL instead, and deleteResource sends no body.
    const QByteArray body =
        d->useJson ? d->json.toUtf8() : d->params.toString(QUrl::FullyEncoded).toUtf8();

    QNetworkReply *reply = nullptr;
    switch (method) {
    case HttpClientRequestMethod::Get:
        reply = cache.manager->get(request);
        break;
    case HttpClientRequestMethod::Post:
        reply = cache.manager->post(request, body);
        break;
    case HttpClientRequestMethod::Put:
        reply = cache.manager->put(request, body);
        break;
    case HttpClientRequestMethod::Delete:
        reply = cache.manager->deleteResource(request);
        break;
    case HttpClientRequestMethod::Upload:
        // Uploads go through upload(), so this case leaves the reply null.
        break;
    }
    if (!reply)
        return nullptr;
    vx::http::guardRedirects(reply);

    QObject::connect(reply, &QNetworkReply::finished, reply, [cache, reply] {
        // The body is read before handleFinish deletes the reply; an error reply yields an empty
        // text.
        const QString successMessage = readReply(reply, cache.charset);
        handleFinish(cache, reply, successMessage);
    }, Qt::DirectConnection);

    auto *timeout = new ReplyTimeout(reply, g_replyTimeoutMs.load());
    // Only a debug line is hooked to this timer's signal here.
    QObject::connect(timeout, &ReplyTimeout::timeout, timeout, [] { qDebug() << "Timeout"; }, Qt::DirectConnection);
    return reply;
}

QNetworkReply *HttpClientPrivate::download(HttpClientPrivate *d, const QString &savePath)
{
    // Checked before the file is touched: a refused download must not
    // truncate what is there.
    if (refuseInsecure(d))
        return nullptr;

    struct Target
    {
        QFile *file = nullptr;
        QString error;
    };
    auto target = std::make_shared<Target>();
    // Opening with Truncate empties an existing file at once, so a failed download leaves nothing
    // of the old one.
    target->file = new QFile(savePath);
    if (!target->file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        target->file->close();
        target->file->deleteLater();
        failLocally(d, QStringLiteral("[Error] Error opening file: %1").arg(savePath));
        return nullptr;
    }

    // A full disk must end in the failure callback, not in a success with a
    // cut-off file.
    const QString writeError = QStringLiteral("[Error] Error writing file: %1").arg(savePath);
    const std::function<void()> callerComplete = d->completeHandler;
    // handleFinish calls the complete callback first, so this wrapper flushes and closes the file
    // before the write error is read and before success is reported. The caller's own complete
    // callback still runs afterwards.
    d->completeHandler = [target, callerComplete, writeError] {
        if (!target->file->flush() && target->error.isEmpty())
            target->error = writeError;
        target->file->close();
        target->file->deleteLater();
        if (callerComplete)
            callerComplete();
    };

    return download(
        d,
        [target, writeError](const QByteArray &chunk) {
            // Once a write has failed, every later chunk is refused, which aborts the reply.
            if (!target->error.isEmpty())
                return false;
            if (target->file->write(chunk) != chunk.size()) {
                target->error = writeError;
                return false;
            }
            return true;
        },
        [target] { return target->error; });
}

QNetworkReply *HttpClientPrivate::download(HttpClientPrivate *d,
                                           std::function<bool(const QByteArray &)> readyRead,
                                           std::function<QString()> localError)
{
    // The savePath overload has already checked for plain HTTP, so no refusal check is made here.
    const HttpClientPrivateCache cache = HttpClientPrivate::cache(d);
    const QNetworkRequest request = createRequest(d, HttpClientRequestMethod::Get);
    QNetworkReply *reply = cache.manager->get(request);
    vx::http::guardRedirects(reply);
    guardStall(reply, g_replyTimeoutMs.load());

    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, readyRead] {
        // A false return aborts the reply; handleFinish then reports the localError text instead
        // of the cancellation error.
        if (!readyRead(reply->readAll()))
            reply->abort();
    }, Qt::DirectConnection);

    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [cache](qint64 received, qint64 total) {
        if (cache.downloadProgressHandler)
            cache.downloadProgressHandler(received, total);
    }, Qt::DirectConnection);

    QObject::connect(reply, &QNetworkReply::finished, reply, [cache, reply, readyRead, localError] {
        // Whatever arrived with the end of the reply still belongs in the file.
        if (reply->bytesAvailable() > 0)
            readyRead(reply->readAll());
        // Downloads report the fixed text kDownloadDone on success, since the body went to
        // readyRead.
        handleFinish(cache, reply, kDownloadDone, localError);
    }, Qt::DirectConnection);

    return reply;
}

QNetworkReply *HttpClientPrivate::upload(HttpClientPrivate *d, const QStringList &paths, const QByteArray &data)
{
    if (refuseInsecure(d))
        return nullptr;

    const HttpClientPrivateCache cache = HttpClientPrivate::cache(d);
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);

    const auto items = d->params.queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        QHttpPart part;
        // Each parameter becomes a form-data part; dispositionText keeps names from breaking the
        // header.
        part.setRawHeader("Content-Disposition",
                          QStringLiteral("form-data; name=\"%1\"").arg(dispositionText(item.first)).toUtf8());
        part.setBody(item.second.toUtf8());
        multiPart->append(part);
    }

    if (paths.isEmpty()) {
        QHttpPart part;
        // Raw data without paths is sent as one part named "file" with the file name "no-name".
        part.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=\"no-name\"");
        part.setBody(data);
        multiPart->append(part);
    } else {
        // The count includes empty entries, which are skipped below, so {"a.bin", ""} still sends
        // its file under "files".
        const QString fieldName = paths.size() == 1 ? QStringLiteral("file") : QStringLiteral("files");
        for (const QString &path : paths) {
            if (path.isEmpty())
                continue;
            // The files are children of multiPart, so deleting it on failure also closes and
            // deletes any files already opened.
            auto *file = new QFile(path, multiPart);
            if (!file->open(QIODevice::ReadOnly)) {
                const QString message = QStringLiteral("打开文件失败[%2]: %1").arg(path, file->errorString());
                delete multiPart;
                // The cache already created an internal manager, which would otherwise outlive the
                // failed upload.
                if (cache.useInternalManager)
                    cache.manager->deleteLater();
                failLocally(d, message);
                return nullptr;
            }
            QHttpPart part;
            part.setRawHeader("Content-Disposition",
                              QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                                  .arg(fieldName, dispositionText(QFileInfo(path).fileName()))
                                  .toUtf8());
            part.setBodyDevice(file);
            multiPart->append(part);
        }
    }

    const QNetworkRequest request = createRequest(d, HttpClientRequestMethod::Upload);
    QNetworkReply *reply = cache.manager->post(request, multiPart);
    vx::http::guardRedirects(reply);
    // Also a child of the reply, so a reply destroyed without finishing
    // takes the body and its files along.
    multiPart->setParent(reply);

    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [cache](qint64 sent, qint64 total) {
        if (cache.uploadProgressHandler)
            cache.uploadProgressHandler(sent, total);
    }, Qt::DirectConnection);

    QObject::connect(reply, &QNetworkReply::finished, reply, [cache, reply, multiPart] {
        multiPart->deleteLater();
        const QString successMessage = readReply(reply, cache.charset);
        handleFinish(cache, reply, successMessage);
    }, Qt::DirectConnection);

    return reply;
}

QString HttpClientPrivate::readReply(QNetworkReply *reply, const QString &charset)
{
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "Network error:" << vx::http::redactError(reply->errorString());
        return {};
    }

    // The charset only decodes the reply; an unknown name falls back to UTF-8 with a warning.
    QStringDecoder decoder(charset.toUtf8().constData());
    if (!decoder.isValid()) {
        qWarning() << "Unsupported charset:" << charset << ", use UTF-8 instead";
        decoder = QStringDecoder(QStringDecoder::Utf8);
    }
    QString text = decoder.decode(reply->readAll());

    QString result;
    QTextStream stream(&text, QIODevice::ReadOnly);
    // readLine drops line endings, so a body "a\nb" reaches the success callback as "ab".
    while (!stream.atEnd())
        result += stream.readLine();
    return result;
}

void HttpClientPrivate::handleFinish(const HttpClientPrivateCache &cache,
                                     QNetworkReply *reply,
                                     const QString &successMessage,
                                     const std::function<QString()> &localError)
{
    if (cache.completeHandler)
        cache.completeHandler();

    // Read after the complete callback: a download learns there whether its
    // file could be written out.
    const vx::http::RedirectRefusal refusal = vx::http::redirectRefusal(reply);
    // Precedence: a refused redirect, then a failure set by endLocally, then the caller's
    // localError, then the network error. Only when none applies is the request a success.
    QString local = refusal.message.isEmpty() ? reply->property(kLocalFailure).toString() : refusal.message;
    int localCode = refusal.message.isEmpty() ? reply->property(kLocalFailureCode).toInt() : kLocalErrorCode;
    if (local.isEmpty() && localError) {
        local = localError();
        localCode = kLocalErrorCode;
    }
    if (!local.isEmpty()) {
        if (cache.debug)
            qDebug().noquote() << QStringLiteral("[结束] 失败: %1").arg(local);
        if (cache.failHandler)
            cache.failHandler(local, refusal.httpStatus, localCode);
    } else if (reply->error() != QNetworkReply::NoError) {
        const QString failMessage = vx::http::redactError(reply->errorString());
        if (cache.debug)
            qDebug().noquote() << QStringLiteral("[结束] 失败: %1").arg(failMessage);
        if (cache.failHandler)
            cache.failHandler(failMessage, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                              int(reply->error()));
    } else {
        if (cache.debug)
            qDebug().noquote() << QStringLiteral("[结束] 成功: %1").arg(vx::http::redactText(successMessage));
        if (cache.successHandler)
            cache.successHandler(successMessage);
    }

    // Deferred deletion, because this runs inside the reply's own finished signal.
    reply->deleteLater();
    if (cache.useInternalManager && cache.manager)
        cache.manager->deleteLater();
}

HttpClient::HttpClient(const QString &url)
    : d(new HttpClientPrivate(url))
{
}

HttpClient::~HttpClient()
{
    delete d;
}

HttpClient &HttpClient::param(const QString &name, const QVariant &value)
{
    // addQueryItem appends, so repeating a name sends it more than once rather than replacing it.
    d->params.addQueryItem(vx::http::literalQueryText(name), vx::http::literalQueryText(value.toString()));
    return *this;
}

HttpClient &HttpClient::params(const QMap<QString, QVariant> &nameValues)
{
    for (auto it = nameValues.cbegin(); it != nameValues.cend(); ++it)
        param(it.key(), it.value());
    return *this;
}

HttpClient &HttpClient::header(const QString &name, const QString &value)
{
    // Header names are case-insensitive: one entry per name, whatever its case.
    for (auto it = d->headers.begin(); it != d->headers.end();) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            it = d->headers.erase(it);
        else
            ++it;
    }
    // The last call wins; "content-type" followed by "Content-Type" leaves only the second.
    d->headers.insert(name, value);
    return *this;
}

HttpClient &HttpClient::headers(const QMap<QString, QString> &nameValues)
{
    for (auto it = nameValues.cbegin(); it != nameValues.cend(); ++it)
        header(it.key(), it.value());
    return *this;
}

HttpClient &HttpClient::json(const QString &json)
{
    d->json = json;
    // From now on POST, PUT and DELETE use this text as their body and the JSON content type.
    // Parameters then reach the server only in a GET's URL or as upload parts.
    d->useJson = true;
    return *this;
}

HttpClient &HttpClient::charset(const QString &cs)
{
    d->charset = cs;
    return *this;
}

HttpClient &HttpClient::manager(QNetworkAccessManager *manager)
{
    d->manager = manager;
    // Passing null goes back to one internal manager per request. A manager that is passed in
    // stays the caller's, and handleFinish does not delete it.
    d->useInternalManager = manager == nullptr;
    return *this;
}

HttpClient &HttpClient::debug(bool debug)
{
    d->debug = debug;
    return *this;
}

HttpClient &HttpClient::success(std::function<void(const QString &)> successHandler)
{
    d->successHandler = std::move(successHandler);
    return *this;
}

HttpClient &HttpClient::fail(std::function<void(const QString &, int)> failHandler)
{
    if (!failHandler) {
        d->failHandler = nullptr;
        return *this;
    }
    // Adapts the two-argument form by dropping the HTTP status and passing the failure code as its
    // second argument.
    d->failHandler = [handler = std::move(failHandler)](const QString &error, int, int networkError) {
        handler(error, networkError);
    };
    return *this;
}

HttpClient &HttpClient::fail(std::function<void(const QString &, int, int)> failHandler)
{
    d->failHandler = std::move(failHandler);
    return *this;
}

HttpClient &HttpClient::complete(std::function<void()> completeHandler)
{
    // Runs before fail or success on every reply that starts, but not when the request is refused
    // before a reply exists.
    d->completeHandler = std::move(completeHandler);
    return *this;
}

HttpClient &HttpClient::progress(std::function<void(qint64, qint64)> progressHandler)
{
    // Only download() connects this callback; get and post never report progress through it.
    d->downloadProgressHandler = std::move(progressHandler);
    return *this;
}

HttpClient &HttpClient::uploadProgress(std::function<void(qint64, qint64)> progressHandler)
{
    d->uploadProgressHandler = std::move(progressHandler);
    return *this;
}

QNetworkReply *HttpClient::get()
{
    // Null when the request is refused for plain HTTP; the fail callback has then already run.
    return HttpClientPrivate::executeQuery(d, HttpClientRequestMethod::Get);
}

QNetworkReply *HttpClient::post()
{
    return HttpClientPrivate::executeQuery(d, HttpClientRequestMethod::Post);
}

QNetworkReply *HttpClient::put()
{
    return HttpClientPrivate::executeQuery(d, HttpClientRequestMethod::Put);
}

QNetworkReply *HttpClient::remove()
{
    return HttpClientPrivate::executeQuery(d, HttpClientRequestMethod::Delete);
}

QNetworkReply *HttpClient::download(const QString &savePath)
{
    return HttpClientPrivate::download(d, savePath);
}

QNetworkReply *HttpClient::upload(const QString &path)
{
    // An empty path yields no file part, so only the parameters are sent.
    return HttpClientPrivate::upload(d, QStringList{path}, QByteArray());
}

QNetworkReply *HttpClient::upload(const QStringList &paths)
{
    return HttpClientPrivate::upload(d, paths, QByteArray());
}

QNetworkReply *HttpClient::upload(const QByteArray &data)
{
    return HttpClientPrivate::upload(d, QStringList(), data);
}

int HttpClient::replyTimeoutMs()
{
    return g_replyTimeoutMs.load();
}

void HttpClient::setReplyTimeoutMs(int timeoutMs)
{
    // Atomic, so any thread may set it; requests already running keep the value they read.
    g_replyTimeoutMs.store(timeoutMs);
}
