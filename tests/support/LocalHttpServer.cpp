/*
 * Runs a loopback HTTP/1.x server for tests on a port the system picks. Each connection buffers
 * the bytes it reads and takes one whole request at a time, with a Content-Length or chunked body.
 * The request is recorded, then answered from an exact method-and-path route, an any-method route,
 * the handler, or a 404, in that order. The answer can be delayed, paced in pieces, cut off after
 * a byte budget, or withheld. A busy flag keeps pipelined requests in order: process hands off to
 * send, send to finishAnswer, and finishAnswer calls process again for whatever is already
 * buffered.
 */
#include "LocalHttpServer.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

namespace tavro::test {
namespace {

// A buffer that has grown past 1 MiB without the blank line that ends the head counts as
// malformed, so the client gets a 400 and the buffer stops growing.
constexpr qsizetype kMaxHeaderBytes = 1 << 20;

// '+' becomes a space before percent-decoding, so an encoded plus survives: "a+b%2Bc" decodes to
// "a b+c".
QString decodeFormText(QByteArray text)
{
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// Splits on '&', skipping empty pieces ("a=1&&b" gives two items); only the first '=' splits, so
// "k=a=b" gives ("k", "a=b"). A piece without '=' gets an empty value. Order and duplicates are
// kept.
QList<QPair<QString, QString>> decodeForm(const QByteArray &encoded)
{
    QList<QPair<QString, QString>> items;
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            items.append({decodeFormText(pair), QString()});
        else
            items.append({decodeFormText(pair.left(eq)), decodeFormText(pair.mid(eq + 1))});
    }
    return items;
}

// The first item with that name wins; a missing name and an empty value both give an empty string.
QString firstValue(const QList<QPair<QString, QString>> &items, const QString &name)
{
    for (const auto &item : items) {
        if (item.first == name)
            return item.second;
    }
    return QString();
}

// Names compare case-insensitively and the first match wins; absent gives an empty array.
QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

// Accepts lines ending in "\r\n" or a bare "\n". A line with no colon, or one starting with a
// colon, is skipped. Names and values are trimmed.
HttpHeaders parseHeaderLines(const QByteArray &block)
{
    HttpHeaders headers;
    for (QByteArray line : block.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return headers;
}

// Incomplete means waiting for more bytes; Malformed makes the server answer 400 and close.
enum class Parse { Incomplete, Done, Malformed };

// Decodes a chunked body starting at from; sets end past its last byte.
Parse parseChunked(const QByteArray &buffer, qsizetype from, QByteArray &body, qsizetype &end)
{
    qsizetype pos = from;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return Parse::Incomplete;
        QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
        const qsizetype extension = sizeText.indexOf(';');
        if (extension >= 0)
            sizeText.truncate(extension);
        bool ok = false;
        // The size is hex, with any ";extension" dropped first: "1a;x=y" gives 26.
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return Parse::Malformed;
        pos = lineEnd + 2;
        // The last chunk is followed by trailer lines, which are discarded; end lands past the
        // empty line. For "5\r\nhello\r\n0\r\n\r\n", body is "hello" and end is the buffer's size.
        if (size == 0) {
            // Trailer lines up to an empty line.
            for (;;) {
                const qsizetype trailerEnd = buffer.indexOf("\r\n", pos);
                if (trailerEnd < 0)
                    return Parse::Incomplete;
                const bool empty = trailerEnd == pos;
                pos = trailerEnd + 2;
                if (empty) {
                    end = pos;
                    return Parse::Done;
                }
            }
        }
        // Both the chunk's data and the two line-end bytes after it must be buffered before the
        // chunk is taken.
        if (buffer.size() - pos < size + 2)
            return Parse::Incomplete;
        body.append(buffer.mid(pos, size));
        pos += size + 2;
    }
}

// Takes one whole request off the front of the buffer.
Parse takeRequest(QByteArray &buffer, HttpRequest &request)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return buffer.size() > kMaxHeaderBytes ? Parse::Malformed : Parse::Incomplete;

    const QByteArray head = buffer.left(headerEnd);
    const qsizetype firstLineEnd = head.indexOf("\r\n");
    const QByteArray requestLine = firstLineEnd < 0 ? head : head.left(firstLineEnd);
    const QList<QByteArray> words = requestLine.split(' ');
    // The request line must be exactly three single-space-separated words, and the last must begin
    // with "HTTP/1.".
    if (words.size() != 3 || !words[2].startsWith("HTTP/1."))
        return Parse::Malformed;

    request.method = words[0];
    request.target = words[1];
    request.headers = firstLineEnd < 0 ? HttpHeaders() : parseHeaderLines(head.mid(firstLineEnd + 2));

    const qsizetype queryStart = request.target.indexOf('?');
    const QByteArray rawPath = queryStart < 0 ? request.target : request.target.left(queryStart);
    // Only the path is percent-decoded here; the query is decoded as form items, so "+" in a query
    // means a space.
    request.path = QUrl::fromPercentEncoding(rawPath);
    request.query = queryStart < 0 ? QList<QPair<QString, QString>>() : decodeForm(request.target.mid(queryStart + 1));

    const qsizetype bodyStart = headerEnd + 4;
    qsizetype end = bodyStart;
    // A chunked Transfer-Encoding takes precedence over any Content-Length. Without either, the
    // body is empty.
    if (headerValue(request.headers, "Transfer-Encoding").toLower().contains("chunked")) {
        const Parse parsed = parseChunked(buffer, bodyStart, request.body, end);
        if (parsed != Parse::Done)
            return parsed;
    } else {
        const QByteArray lengthText = headerValue(request.headers, "Content-Length");
        qlonglong length = 0;
        if (!lengthText.isEmpty()) {
            bool ok = false;
            length = lengthText.toLongLong(&ok);
            if (!ok || length < 0)
                return Parse::Malformed;
        }
        if (buffer.size() - bodyStart < length)
            return Parse::Incomplete;
        request.body = buffer.mid(bodyStart, length);
        end = bodyStart + length;
    }
    // Only this request's bytes are removed, so a pipelined next request stays buffered. On
    // Incomplete, nothing is removed and the whole request is parsed again once more bytes arrive.
    buffer.remove(0, end);
    return Parse::Done;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Statuses not listed get the generic phrase "Status".
    default: return "Status";
    }
}

// The answer as the pieces written one at a time: the head, then the body
// whole or chunk by chunk, then the last chunk.
QList<QByteArray> serialize(const HttpResponse &response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    // Content-Length is added only when the answer is not chunked and the caller set none, so a
    // length the caller gave is sent as it stands.
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (headerValue(response.headers, "Content-Length").isEmpty())
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "\r\n";
    // An answer that is neither chunked nor paced goes out as one piece.
    if (!response.chunked && response.chunkIntervalMs <= 0)
        return {head + response.body};

    // Pieces of chunkSize: chunks, or plain pieces under the length of a
    // body that is only paced.
    QList<QByteArray> pieces{head};
    // A chunk size of zero or less becomes 1, so the loop always advances. For a 10-byte chunked
    // body with chunkSize 4, the pieces after the head are chunks of 4, 4 and 2 bytes, then
    // "0\r\n\r\n".
    const qsizetype step = qMax(1, response.chunkSize);
    for (qsizetype pos = 0; pos < response.body.size(); pos += step) {
        const QByteArray chunk = response.body.mid(pos, step);
        pieces.append(response.chunked ? QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n" : chunk);
    }
    if (response.chunked)
        pieces.append("0\r\n\r\n");
    return pieces;
}

} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const
{
    return headerValue(headers, name);
}

QString HttpRequest::queryValue(const QString &name) const
{
    return firstValue(query, name);
}

QList<QPair<QString, QString>> HttpRequest::formItems() const
{
    return decodeForm(body);
}

QString HttpRequest::formValue(const QString &name) const
{
    // The body is decoded again on every call.
    return firstValue(formItems(), name);
}

QList<HttpRequest::Part> HttpRequest::multipartParts() const
{
    // The boundary may be quoted and ends at a quote or semicolon.
    static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"),
                                                    QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression namePattern(QStringLiteral("(?:^|;)\\s*name=\"([^\"]*)\""));
    static const QRegularExpression fileNamePattern(QStringLiteral("(?:^|;)\\s*filename=\"([^\"]*)\""));

    const QString contentType = QString::fromUtf8(header("Content-Type"));
    if (!contentType.startsWith(QLatin1String("multipart/"), Qt::CaseInsensitive))
        return {};
    const QRegularExpressionMatch boundaryMatch = boundaryPattern.match(contentType);
    if (!boundaryMatch.hasMatch())
        return {};
    const QByteArray delimiter = "--" + boundaryMatch.captured(1).toUtf8();

    QList<Part> parts;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // "--" right after a delimiter marks the closing delimiter, which ends the parts.
        if (body.mid(pos, 2) == "--")
            break; // closing delimiter
        // A delimiter counts only when it starts a line; that CRLF is not part of the previous
        // part's body.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            break;
        QByteArray segment = body.mid(pos, next - pos);
        if (segment.startsWith("\r\n"))
            segment.remove(0, 2);
        // A part without a blank line gets only headers and an empty body.
        const qsizetype split = segment.indexOf("\r\n\r\n");
        Part part;
        part.headers = parseHeaderLines(split < 0 ? segment : segment.left(split));
        part.body = split < 0 ? QByteArray() : segment.mid(split + 4);
        const QString disposition = QString::fromUtf8(headerValue(part.headers, "Content-Disposition"));
        const QRegularExpressionMatch name = namePattern.match(disposition);
        if (name.hasMatch())
            part.name = name.captured(1);
        const QRegularExpressionMatch fileName = fileNamePattern.match(disposition);
        if (fileName.hasMatch())
            part.fileName = fileName.captured(1);
        parts.append(part);
        // Moves past the CRLF, so pos points at the next delimiter.
        pos = next + 2;
    }
    return parts;
}

HttpResponse HttpResponse::json(const QByteArray &body, int status)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.header("Content-Type", "application/json; charset=utf-8");
    return response;
}

HttpResponse HttpResponse::text(const QByteArray &body, int status)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.header("Content-Type", "text/plain; charset=utf-8");
    return response;
}

HttpResponse HttpResponse::bytes(const QByteArray &body, const QByteArray &contentType)
{
    HttpResponse response;
    response.body = body;
    response.header("Content-Type", contentType);
    return response;
}

HttpResponse HttpResponse::withStatus(int status, const QByteArray &body)
{
    return text(body, status);
}

// Nothing is written for this request and the connection takes no further requests until reset
// answers it.
HttpResponse HttpResponse::silent()
{
    HttpResponse response;
    response.noAnswer = true;
    return response;
}

// Replaces the first header with that name, compared case-insensitively, keeping its position;
// otherwise appends. Returns the response for chaining.
HttpResponse &HttpResponse::header(const QByteArray &name, const QByteArray &value)
{
    for (auto &existing : headers) {
        if (existing.first.compare(name, Qt::CaseInsensitive) == 0) {
            existing.second = value;
            return *this;
        }
    }
    headers.append({name, value});
    return *this;
}

struct LocalHttpServer::Connection
{
    QTcpSocket *socket = nullptr;
    QByteArray buffer;
    // Set from taking a request until its answer is finished; while set, bytes arriving are only
    // buffered.
    bool busy = false; // a request is being answered (or never will be)
};

LocalHttpServer::LocalHttpServer()
    : m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port; isListening reports whether listening succeeded.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
}

LocalHttpServer::~LocalHttpServer() = default;

bool LocalHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 LocalHttpServer::port() const
{
    return m_server->serverPort();
}

QString LocalHttpServer::url(const QString &pathAndQuery) const
{
    // pathAndQuery is appended as it stands, so it should start with '/'.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery);
}

void LocalHttpServer::on(const QString &path, const HttpResponse &response)
{
    // A key with an empty method part is the any-method route. Inserting the same key again
    // replaces the earlier answer.
    m_routes.insert(QLatin1Char(' ') + path, response);
}

void LocalHttpServer::on(const QByteArray &method, const QString &path, const HttpResponse &response)
{
    m_routes.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, response);
}

void LocalHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void LocalHttpServer::reset()
{
    const auto unanswered = std::exchange(m_unanswered, {});
    // QPointer skips sockets already deleted. Each held connection gets its 503 in full and is
    // then closed, since the budget equals the size of the single piece.
    for (const auto &[socket, connection] : unanswered) {
        if (!socket)
            continue;
        HttpResponse gone = HttpResponse::withStatus(503);
        gone.closeAfterBytes = serialize(gone).first().size();
        send(connection, gone);
    }
    m_routes.clear();
    m_handler = nullptr;
    m_requests.clear();
    // Only the connection tally is zeroed; sockets already open stay open.
    m_connections = 0;
}

QList<HttpRequest> LocalHttpServer::requests() const
{
    return m_requests;
}

int LocalHttpServer::requestCount() const
{
    return int(m_requests.size());
}

HttpRequest LocalHttpServer::lastRequest() const
{
    return m_requests.isEmpty() ? HttpRequest() : m_requests.last();
}

bool LocalHttpServer::waitForRequests(int count, int timeoutMs) const
{
    // qWaitFor runs the event loop while waiting, so the server keeps reading and answering.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

int LocalHttpServer::connectionCount() const
{
    return m_connections;
}

int LocalHttpServer::openConnectionCount() const
{
    // Sockets taken from the server are its children, so disconnected ones deleted by deleteLater
    // drop out of this count.
    const QList<QTcpSocket *> sockets = m_server->findChildren<QTcpSocket *>();
    return int(std::count_if(sockets.cbegin(), sockets.cend(), [](const QTcpSocket *socket) {
        return socket->state() == QAbstractSocket::ConnectedState;
    }));
}

void LocalHttpServer::onNewConnection()
{
    // Takes every pending connection, since one signal can stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        // The lambdas hold the connection state; they die with the socket.
        connect(socket, &QTcpSocket::readyRead, socket, [this, connection] {
            connection->buffer += connection->socket->readAll();
            process(connection.get());
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LocalHttpServer::process(Connection *connection)
{
    // A request arriving during an answer waits in the buffer; finishAnswer calls process again.
    if (connection->busy)
        return;
    HttpRequest request;
    const Parse parsed = takeRequest(connection->buffer, request);
    if (parsed == Parse::Incomplete)
        return;
    connection->busy = true;
    if (parsed == Parse::Malformed) {
        HttpResponse bad = HttpResponse::withStatus(400);
        // The budget equals the whole 400 answer, so it is sent and the connection then closes.
        bad.closeAfterBytes = serialize(bad).first().size();
        send(connection, bad);
        return;
    }

    // Recorded before the answer is chosen, so a handler calling requests() already sees this
    // request.
    m_requests.append(request);
    const HttpResponse response = respond(request);
    emit requestReceived();
    if (response.noAnswer) {
        // Stays busy: nothing more is answered on this connection.
        m_unanswered.append({QPointer<QTcpSocket>(connection->socket), connection});
        return;
    }
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, connection->socket, [this, connection, response] { send(connection, response); });
    else
        send(connection, response);
}

HttpResponse LocalHttpServer::respond(const HttpRequest &request) const
{
    // An exact method match wins: a route for "GET /a" beats one for any method on "/a".
    const auto exact = m_routes.constFind(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
    if (exact != m_routes.cend())
        return exact.value();
    const auto anyMethod = m_routes.constFind(QLatin1Char(' ') + request.path);
    if (anyMethod != m_routes.cend())
        return anyMethod.value();
    if (m_handler)
        return m_handler(request);
    return HttpResponse::withStatus(404, "not found");
}

void LocalHttpServer::send(Connection *connection, const HttpResponse &response)
{
    struct Sending
    {
        QList<QByteArray> pieces;
        qint64 budget; // bytes still to write before closing; -1: no limit
        int intervalMs;
    };
    auto sending = std::make_shared<Sending>(
        Sending{serialize(response), response.closeAfterBytes, response.chunkIntervalMs});

    // Writes pieces until the answer is out, the budget is spent or it is
    // time to pause.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, connection, sending, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        while (!sending->pieces.isEmpty()) {
            QByteArray piece = sending->pieces.takeFirst();
            // When a piece reaches the remaining budget, only that many bytes are written and the
            // connection closes. With budget 5 and pieces of 3 and 4 bytes, 3 are written, then 2
            // of the next, then the socket closes.
            if (sending->budget >= 0 && piece.size() >= sending->budget) {
                connection->socket->write(piece.left(sending->budget));
                finishAnswer(connection, true);
                return;
            }
            if (sending->budget >= 0)
                sending->budget -= piece.size();
            connection->socket->write(piece);
            // Pauses come only between pieces; flush pushes the written piece out before the wait.
            if (sending->intervalMs > 0 && !sending->pieces.isEmpty()) {
                connection->socket->flush();
                // The closure holds itself only weakly; each pending timer holds it strongly, and
                // the local step keeps it alive during the first call.
                if (auto next = weakStep.lock())
                    QTimer::singleShot(sending->intervalMs, connection->socket, [next] { (*next)(); });
                return;
            }
        }
        // Once a budget is set, the connection closes even when the whole answer fit within it.
        finishAnswer(connection, sending->budget >= 0);
    };
    (*step)();
}

void LocalHttpServer::finishAnswer(Connection *connection, bool close)
{
    if (close) {
        connection->socket->disconnectFromHost();
        return; // stays busy: nothing more is read from this connection
    }
    // Unlocks the connection and parses any request already buffered behind this one.
    connection->busy = false;
    process(connection);
}

} // namespace tavro::test
