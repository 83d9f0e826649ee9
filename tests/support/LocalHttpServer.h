#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace tavro::test {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as the local server received it.
struct HttpRequest
{
    QByteArray method;  // "GET", "POST", ...
    QByteArray target;  // the request target as sent: path and query
    QString path;       // decoded path, "/api/x"
    QList<QPair<QString, QString>> query; // decoded as a server would ('+' is a space)
    HttpHeaders headers; // in the order received
    QByteArray body;     // de-chunked

    // First value of the header, names compared without case; empty if absent.
    QByteArray header(const QByteArray &name) const;
    // First value of the query item or form field; a null string if absent.
    QString queryValue(const QString &name) const;
    QList<QPair<QString, QString>> formItems() const;
    QString formValue(const QString &name) const;

    struct Part
    {
        HttpHeaders headers;
        QString name;     // from Content-Disposition
        QString fileName; // from Content-Disposition; null without one
        QByteArray body;
    };
    // The parts of a multipart body; empty when the body is not multipart.
    QList<Part> multipartParts() const;
};

// How the server answers one request.
struct HttpResponse
{
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    int delayMs = 0;              // waits this long before answering
    bool chunked = false;         // sends the body in chunks of chunkSize bytes
    int chunkSize = 1024;
    int chunkIntervalMs = 0;      // pause between chunks, so they arrive apart; without chunked the
                                  // body goes in pieces of chunkSize under its Content-Length
    qint64 closeAfterBytes = -1;  // closes the connection after this many bytes of the answer (0: at once)
    bool noAnswer = false;        // keeps the connection open and never answers

    static HttpResponse json(const QByteArray &body, int status = 200);
    static HttpResponse text(const QByteArray &body, int status = 200);
    static HttpResponse bytes(const QByteArray &body, const QByteArray &contentType = "application/octet-stream");
    static HttpResponse withStatus(int status, const QByteArray &body = QByteArray());
    static HttpResponse silent(); // noAnswer

    HttpResponse &header(const QByteArray &name, const QByteArray &value);
};

// An HTTP/1.1 server on 127.0.0.1 (ephemeral port) in the test's thread,
// answering scripted responses and recording every request. Routes first
// (method and path, then path alone), then the handler, otherwise 404.
class LocalHttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    LocalHttpServer();
    ~LocalHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by pathAndQuery.
    QString url(const QString &pathAndQuery = QStringLiteral("/")) const;

    // Answers requests for the path (without query) with the response; a
    // later call for the same route replaces it.
    void on(const QString &path, const HttpResponse &response);
    void on(const QByteArray &method, const QString &path, const HttpResponse &response);
    // Answers what no route matches.
    void setHandler(Handler handler);
    // As a new server on the same port: no routes, handler or requests.
    // Requests still waiting for their answer get a 503 and their
    // connection closes: one dropped under a live client would have its
    // request sent again.
    void reset();

    QList<HttpRequest> requests() const;
    int requestCount() const;
    HttpRequest lastRequest() const;
    // Runs the event loop until count requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    // TCP connections accepted so far.
    int connectionCount() const;
    // Accepted connections the client has not closed yet.
    int openConnectionCount() const;

signals:
    void requestReceived();

private:
    struct Connection;

    void onNewConnection();
    void process(Connection *connection);
    HttpResponse respond(const HttpRequest &request) const;
    void send(Connection *connection, const HttpResponse &response);
    void finishAnswer(Connection *connection, bool close);

    QTcpServer *m_server = nullptr;
    QHash<QString, HttpResponse> m_routes; // "METHOD path" or " path"
    Handler m_handler;
    QList<HttpRequest> m_requests;
    int m_connections = 0;
    // Connections whose request is never answered (HttpResponse::silent);
    // a connection lives as long as its socket.
    QList<QPair<QPointer<QTcpSocket>, Connection *>> m_unanswered;
};

} // namespace tavro::test
