#pragma once

#include "IOAuthHandler.h"

#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

// The browser sign-in shared by the providers: a listener on loopback
// whose port leads the authorization URL's "state" ("<port>-<random>"), a
// one-minute time-out, and the checks of what comes back: the whole state
// on every callback, an ID token (the credential both providers are asked
// for; a bare authorization code is refused) and the token's nonce. The
// providers differ only in their Provider values.
class LoopbackOAuthHandler : public IOAuthHandler
{
    Q_OBJECT
public:
    struct Provider
    {
        AuthMethod method;
        QString authorizeUrl;
        QString clientId;
        QString callbackPath;
        QString responseType;
        QString scope;
        QString logTag;
        QString noCredentialMessage;
        // A failure's warning comes before its signal (Apple) or after it.
        bool logBeforeFailure;
    };

    ~LoopbackOAuthHandler() override;

    AuthMethod authMethod() const override { return m_provider.method; }
    void startAuthorization() override;
    void cancel() override;
    bool isInProgress() const override { return m_inProgress; }

    quint16 callbackPort() const { return m_callbackPort; }
    QString nonce() const { return m_nonce; }
    QString state() const { return m_state; }

    // Tests: the attempt's time-out (nullopt: one minute) and the address
    // the listener binds (nullopt: the IPv4 loopback).
    static void setTimeoutForTesting(std::optional<int> ms);
    static void setListenAddressForTesting(std::optional<QHostAddress> address);

protected:
    LoopbackOAuthHandler(Provider provider, QObject *parent);

private slots:
    void onNewConnection();

private:
    void readRequest(QTcpSocket *socket);
    void handleRequestLine(QTcpSocket *socket, const QString &line);
    void fail(const QString &message, const QString &error);
    void stopAttempt();
    void onTimeout();
    static QString nonceOf(const QString &idToken);

    Provider m_provider;
    bool m_inProgress = false;
    QPointer<QTcpServer> m_server;
    quint16 m_callbackPort = 0;
    QString m_nonce;
    QString m_state;
    QTimer *m_timeoutTimer = nullptr;
};
