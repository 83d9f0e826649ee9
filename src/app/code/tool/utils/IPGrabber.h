#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Looks up the computer's public IP address and its country once, as soon
// as it is made: the IP-echo service gives the address, the
// IP-geolocation service its place. Both hosts are cloud settings.
class IPGrabber : public QObject
{
    Q_OBJECT
public:
    IPGrabber();

    // Asks the geolocation service about the address and waits for its
    // answer in a local event loop, then reports it.
    void queryIPInfo(const QString &ip);

    // Longest wait for either service.
    static constexpr int kReplyTimeoutMs = 30000;

signals:
    // Success: true and the country (empty when the answer names none).
    // A failed geolocation: false and the error text. A failed echo: none.
    void sigIPGrabberResp(bool isSuccessful, const QString &country);

public slots:
    void replyFinished(QNetworkReply *reply);

private:
    QNetworkAccessManager *manager_;
};
