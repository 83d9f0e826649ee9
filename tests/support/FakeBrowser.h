#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace tavro::test {

// The user's default browser: takes every http and https address the
// program opens (nothing leaves the machine) and plays the browser's side
// of a loopback sign-in callback.
class FakeBrowser : public QObject
{
    Q_OBJECT
public:
    FakeBrowser();
    ~FakeBrowser() override;

    QList<QUrl> urls() const { return m_urls; }
    QUrl lastUrl() const { return m_urls.isEmpty() ? QUrl() : m_urls.last(); }

    // The callback port (the number that leads "state"), the whole state
    // and the nonce of an authorization address.
    static quint16 portOf(const QUrl &url);
    static QString stateOf(const QUrl &url);
    static QString nonceOf(const QUrl &url);

    enum class Delivery { Whole, Split };
    // Sends the request line (CR LF and a Host header are added) to the
    // loopback port and returns what came back before the connection
    // closed; nullopt when the port refused the connection.
    static std::optional<QByteArray> sendRequestLine(quint16 port, const QByteArray &requestLine,
                                                     Delivery delivery = Delivery::Whole);
    // "GET /?<query> HTTP/1.1", or "GET /favicon.ico HTTP/1.1" for an empty query.
    static std::optional<QByteArray> callback(quint16 port, const QByteArray &query,
                                              Delivery delivery = Delivery::Whole);
    // The callback of the authorization address's attempt: its port, and
    // its state in front of the query.
    static std::optional<QByteArray> callback(const QUrl &authorizationUrl, const QByteArray &query,
                                              Delivery delivery = Delivery::Whole);

    // The redirect an authorization page sends the browser back with: a GET
    // of the address's redirect_uri (its port on 127.0.0.1, its path) with
    // the address's state and then the answer's items (a code, an error, or
    // nothing). What the listener answered; nullopt when nothing listens.
    static std::optional<QByteArray> followRedirect(const QUrl &authorizationUrl,
                                                    const QList<QPair<QString, QString>> &answer);
    static QUrl redirectUriOf(const QUrl &authorizationUrl);

    // An unsigned JWT whose payload holds the nonce claim when one is given.
    static QString unsignedJwt(const std::optional<QString> &nonce);

public slots:
    void openUrl(const QUrl &url);

private:
    QList<QUrl> m_urls;
};

} // namespace tavro::test
