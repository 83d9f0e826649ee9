/*
 * Stands in for the desktop's browser and drives a loopback sign-in listener from the browser's
 * side. While alive it is Qt's URL handler for http and https, so each opened address is only
 * recorded, in order. The static helpers read state, nonce, redirect_uri and the port out of an
 * authorization address, build a request line, and send it over a real TCP socket through
 * sendRequestLine. Every wait there runs the event loop through QTest, because the listener
 * answers on the same thread; a blocking wait would never see its reply.
 */
#include "FakeBrowser.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

namespace tavro::test {

FakeBrowser::FakeBrowser()
{
    // Qt calls the handler's slot by its name, so openUrl must stay a slot taking a QUrl; the
    // registration lasts until the destructor removes both schemes.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

FakeBrowser::~FakeBrowser()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void FakeBrowser::openUrl(const QUrl &url)
{
    // Appends in arrival order, so lastUrl is the address opened most recently.
    m_urls << url;
}

quint16 FakeBrowser::portOf(const QUrl &url)
{
    // The port is the part of state before the first '-': state "4711-abc" gives 4711. A state
    // with no number in front gives 0.
    return quint16(stateOf(url).section(QLatin1Char('-'), 0, 0).toUInt());
}

QString FakeBrowser::stateOf(const QUrl &url)
{
    // FullyDecoded returns the state as the listener will compare it, with percent escapes undone;
    // a missing item gives an empty string.
    return QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}

QString FakeBrowser::nonceOf(const QUrl &url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("nonce"), QUrl::FullyDecoded);
}

std::optional<QByteArray> FakeBrowser::sendRequestLine(quint16 port, const QByteArray &requestLine, Delivery delivery)
{
    QTcpSocket socket;
    // The connect is asynchronous; the wait below ends on either outcome, and a return to
    // UnconnectedState means the port refused.
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    // The listener runs on this thread: wait with its event loop turning.
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState
                                      || socket.state() == QAbstractSocket::UnconnectedState; },
                         5000)
        || socket.state() != QAbstractSocket::ConnectedState)
        return std::nullopt;

    // The Host header and the empty line complete the request, so the listener can treat it as
    // whole.
    const QByteArray request = requestLine + "\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
    if (delivery == Delivery::Split) {
        // Two segments, the first ending inside the request line.
        const qsizetype half = requestLine.size() / 2;
        socket.write(request.left(half));
        socket.flush();
        // The pause lets the listener read the first segment on its own before the rest arrives.
        QTest::qWait(50);
        socket.write(request.mid(half));
    } else {
        socket.write(request);
    }
    socket.flush();

    QByteArray answer;
    (void)QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 5000);
    // Picks up bytes still buffered when the state turned Unconnected.
    answer += socket.readAll();
    return answer;
}

std::optional<QByteArray> FakeBrowser::callback(quint16 port, const QByteArray &query, Delivery delivery)
{
    // An empty query becomes a request for the favicon, a request with no callback query at all.
    const QByteArray line = query.isEmpty() ? QByteArray("GET /favicon.ico HTTP/1.1")
                                            : "GET /?" + query + " HTTP/1.1";
    return sendRequestLine(port, line, delivery);
}

std::optional<QByteArray> FakeBrowser::callback(const QUrl &authorizationUrl, const QByteArray &query,
                                                Delivery delivery)
{
    // stateOf decoded the state, so it is percent-encoded again and put first: query "code=x"
    // gives "state=<state>&code=x".
    QByteArray items = "state=" + QUrl::toPercentEncoding(stateOf(authorizationUrl));
    if (!query.isEmpty())
        items += '&' + query;
    return callback(portOf(authorizationUrl), items, delivery);
}

QUrl FakeBrowser::redirectUriOf(const QUrl &authorizationUrl)
{
    return QUrl(QUrlQuery(authorizationUrl).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
}

std::optional<QByteArray> FakeBrowser::followRedirect(const QUrl &authorizationUrl,
                                                      const QList<QPair<QString, QString>> &answer)
{
    // The port and path come from redirect_uri, not from the state as in callback; an empty path
    // becomes "/".
    const QUrl redirect = redirectUriOf(authorizationUrl);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"),
                       QUrlQuery(authorizationUrl).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    for (const auto &item : answer)
        query.addQueryItem(item.first, item.second);
    const QString path = redirect.path().isEmpty() ? QStringLiteral("/") : redirect.path();
    const QByteArray line = "GET " + path.toUtf8() + '?' + query.toString(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1";
    return sendRequestLine(quint16(redirect.port()), line);
}

QString FakeBrowser::unsignedJwt(const std::optional<QString> &nonce)
{
    // Each segment is compact JSON in Base64url without '=' padding.
    const auto part = [](const QJsonObject &object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding
                                                                             | QByteArray::OmitTrailingEquals);
    };
    QJsonObject claims{{"sub", "1234567890"}, {"email", "user@example.org"}};
    if (nonce)
        claims.insert("nonce", *nonce);
    // Header "alg" is "none" and the token ends in '.', leaving the signature segment empty; every
    // character is ASCII, so Latin-1 suffices.
    return QString::fromLatin1(part(QJsonObject{{"alg", "none"}, {"typ", "JWT"}}) + '.' + part(claims) + '.');
}

} // namespace tavro::test
