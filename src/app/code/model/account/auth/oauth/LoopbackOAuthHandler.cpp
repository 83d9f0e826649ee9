#include "LoopbackOAuthHandler.h"

#include "app/code/model/account/region/RegionManager.h"

#include <QByteArray>
#include <QDebug>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

namespace {

constexpr int kDefaultTimeoutMs = 60000;
// A request line longer than this, or slower than this, is not a callback.
constexpr qsizetype kMaxRequestLine = 16 * 1024;
constexpr int kRequestLineTimeoutMs = 5000;

std::optional<int> g_timeoutMs;
std::optional<QHostAddress> g_listenAddress;

const char kBufferProperty[] = "oauthRequestBuffer";

const QByteArray kBrowserAnswer = "HTTP/1.1 200 OK\r\n"
                                  "Content-Type: text/html; charset=utf-8\r\n"
                                  "Connection: close\r\n"
                                  "\r\n"
                                  "<html><body><h2>Authorization successful. You can close this window.</h2></body></html>";
// For a callback that was refused or failed; it names nothing it received.
const QByteArray kBrowserRefusal = "HTTP/1.1 400 Bad Request\r\n"
                                   "Content-Type: text/html; charset=utf-8\r\n"
                                   "Connection: close\r\n"
                                   "\r\n"
                                   "<html><body><h2>Authorization failed. Please return to the application and "
                                   "try again.</h2></body></html>";

// 128 random bits in hexadecimal.
QString randomToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

void answer(QTcpSocket *socket, const QByteArray &page)
{
    socket->write(page);
    socket->flush();
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void dropConnection(QTcpSocket *socket)
{
    socket->disconnect();
    socket->close();
    socket->deleteLater();
}

} // namespace

LoopbackOAuthHandler::LoopbackOAuthHandler(Provider provider, QObject *parent)
    : IOAuthHandler(parent)
    , m_provider(std::move(provider))
{
}

LoopbackOAuthHandler::~LoopbackOAuthHandler()
{
    // Only a running attempt is cancelled: after an outcome its owner has
    // already moved on, and a late cancellation would undo that.
    if (m_inProgress)
        cancel();
}

void LoopbackOAuthHandler::setTimeoutForTesting(std::optional<int> ms)
{
    g_timeoutMs = ms;
}

void LoopbackOAuthHandler::setListenAddressForTesting(std::optional<QHostAddress> address)
{
    g_listenAddress = std::move(address);
}

void LoopbackOAuthHandler::startAuthorization()
{
    if (m_inProgress)
        return;
    m_inProgress = true;

    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackOAuthHandler::onNewConnection);
    if (!m_server->listen(g_listenAddress.value_or(QHostAddress(QHostAddress::LocalHost)), 0)) {
        m_inProgress = false;
        m_server->deleteLater();
        m_server = nullptr;
        emit authorizationFailed(QStringLiteral("Failed to start local OAuth callback server"));
        return;
    }
    m_callbackPort = m_server->serverPort();

    if (!m_timeoutTimer) {
        m_timeoutTimer = new QTimer(this);
        m_timeoutTimer->setSingleShot(true);
        connect(m_timeoutTimer, &QTimer::timeout, this, &LoopbackOAuthHandler::onTimeout);
    }
    m_timeoutTimer->start(g_timeoutMs.value_or(kDefaultTimeoutMs));

    m_nonce = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The port leads, for the service that sends the browser back here; the
    // random rest makes a callback that does not come from this attempt's
    // page recognisable.
    m_state = QStringLiteral("%1-%2").arg(m_callbackPort).arg(randomToken());

    const QString redirectUri = RegionManager::getInstance()->apiUrl() + m_provider.callbackPath;
    qInfo().noquote() << m_provider.logTag << "redirect_uri resolved to:" << redirectUri;

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), m_provider.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
    query.addQueryItem(QStringLiteral("response_type"), m_provider.responseType);
    query.addQueryItem(QStringLiteral("response_mode"), QStringLiteral("form_post"));
    query.addQueryItem(QStringLiteral("scope"), m_provider.scope);
    query.addQueryItem(QStringLiteral("state"), m_state);
    query.addQueryItem(QStringLiteral("nonce"), m_nonce);
    QUrl url(m_provider.authorizeUrl);
    url.setQuery(query);
    // A browser that does not open leaves the attempt to its time-out.
    QDesktopServices::openUrl(url);

    qInfo().noquote() << m_provider.logTag << "authorization started, callback port:" << m_callbackPort;
}

void LoopbackOAuthHandler::cancel()
{
    stopAttempt();
    emit authorizationCancelled();
}

void LoopbackOAuthHandler::stopAttempt()
{
    if (m_timeoutTimer)
        m_timeoutTimer->stop();
    m_inProgress = false;
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
}

void LoopbackOAuthHandler::onTimeout()
{
    if (!m_inProgress)
        return;
    qWarning().noquote() << m_provider.logTag << "authorization timeout";
    // The failure alone: a cancellation first would make the owner drop it.
    stopAttempt();
    emit authorizationFailed(QStringLiteral("Authorization timed out. Please try again."));
}

void LoopbackOAuthHandler::onNewConnection()
{
    if (!m_server)
        return;
    QTcpSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    // Only the user's own browser comes back here.
    if (!socket->peerAddress().isLoopback()) {
        qWarning().noquote() << m_provider.logTag << "callback refused: not a loopback client";
        dropConnection(socket);
        return;
    }
    // The socket is the server's child; it must outlive the server's
    // deferred deletion until its answer is written.
    socket->setParent(this);
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { dropConnection(socket); });
    deadline->start(kRequestLineTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void LoopbackOAuthHandler::readRequest(QTcpSocket *socket)
{
    // The request line may come in several segments (ID tokens run to a few
    // kilobytes): collect it up to its line end.
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n");
    if (end < 0) {
        if (buffer.size() > kMaxRequestLine) {
            dropConnection(socket);
            return;
        }
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    if (end > kMaxRequestLine) {
        dropConnection(socket);
        return;
    }
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    if (auto *deadline = socket->findChild<QTimer *>())
        deadline->stop();
    handleRequestLine(socket, QString::fromUtf8(buffer.left(end)));
}

void LoopbackOAuthHandler::handleRequestLine(QTcpSocket *socket, const QString &line)
{
    const qsizetype mark = line.indexOf('?');
    const qsizetype blank = mark < 0 ? -1 : line.indexOf(' ', mark);
    const QUrlQuery query(mark >= 0 && blank >= 0 ? line.mid(mark + 1, blank - mark - 1) : QString());

    // A request that does not carry this attempt's state (a site icon, a
    // page or process that found the port) is not the callback: refused,
    // and the attempt waits on for its own.
    //
    // Contract with the cloud's redirect page behind the callback path: it
    // must pass the whole `state` back unchanged, as the "state" query item
    // of its redirect to this listener, and read the listener's port from
    // the part before the first '-' of "<port>-<hex>". A page that sends the
    // port alone, or drops the state, never completes a sign-in. That page
    // is outside this program, so this side cannot confirm it.
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != m_state) {
        qWarning().noquote() << m_provider.logTag << "callback refused: state missing or wrong";
        answer(socket, kBrowserRefusal);
        return;
    }

    const QString idToken = query.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded);
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    stopAttempt();

    // The ID token is the credential asked for and the only one the nonce
    // binds to this attempt: an authorization code alone is refused.
    if (idToken.isEmpty()) {
        answer(socket, kBrowserRefusal);
        fail(error.isEmpty() ? m_provider.noCredentialMessage : error, error);
        return;
    }
    const QString received = nonceOf(idToken);
    if (received != m_nonce) {
        answer(socket, kBrowserRefusal);
        qWarning().noquote() << m_provider.logTag << "nonce mismatch, reject id_token. expected=" + m_nonce
                             << "got=" + received;
        emit authorizationFailed(QStringLiteral("Invalid nonce in id_token"));
        return;
    }

    answer(socket, kBrowserAnswer);
    // The kind only: the credential itself stays out of the log.
    qInfo().noquote() << m_provider.logTag << "authorization succeeded, emit id_token";
    emit authorizationSucceeded(idToken);
}

void LoopbackOAuthHandler::fail(const QString &message, const QString &error)
{
    if (m_provider.logBeforeFailure) {
        qWarning().noquote() << m_provider.logTag << "authorization failed:" << error;
        emit authorizationFailed(message);
    } else {
        emit authorizationFailed(message);
        qWarning().noquote() << m_provider.logTag << "authorization failed:" << error;
    }
}

QString LoopbackOAuthHandler::nonceOf(const QString &idToken)
{
    const QStringList parts = idToken.split('.');
    if (parts.size() < 2)
        return QString();
    const QByteArray payload = QByteArray::fromBase64(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding);
    const QJsonObject claims = QJsonDocument::fromJson(payload).object();
    const QJsonValue nonce = claims.value(QStringLiteral("nonce"));
    return nonce.isString() ? nonce.toString() : QString();
}
