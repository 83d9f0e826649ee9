/*
 * Finds the public address and its country in two HTTP steps. The constructor sends an
 * asynchronous GET to the echo host's "/ip", and manager_'s finished signal brings that reply to
 * replyFinished, which passes the body to queryIPInfo. That second step uses a local manager and a
 * nested event loop, so its reply never reaches replyFinished; its result goes out through
 * sigIPGrabberResp.
 */
#include "IPGrabber.h"

#include "app/code/model/CloudSettings.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // The transfer timeout aborts a reply that moves no data for kReplyTimeoutMs, and that also
    // bounds the nested wait in queryIPInfo.
    request.setTransferTimeout(IPGrabber::kReplyTimeoutMs);
    return request;
}

} // namespace

IPGrabber::IPGrabber()
    : manager_(new QNetworkAccessManager(this))
{
    connect(manager_, &QNetworkAccessManager::finished, this, &IPGrabber::replyFinished);
    const QUrl url(CloudSettings::value(CloudSetting::IpEchoHost) + QStringLiteral("/ip"));
    // A refused URL ends the lookup here: nothing is sent and the signal is never emitted.
    if (!vx::http::plainHttpAllowed(url)) {
        qDebug() << "Error:" << vx::http::plainHttpRefusal(url);
        return;
    }
    manager_->get(makeRequest(url));
}

void IPGrabber::replyFinished(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "Error:" << vx::http::redactError(reply->errorString());
    } else {
        queryIPInfo(QString::fromUtf8(reply->readAll()));
    }
    reply->deleteLater();
}

void IPGrabber::queryIPInfo(const QString &ip)
{
    // The address comes from a server: it stays one path segment whatever
    // it holds.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(ip, ":"));
    const QUrl url(CloudSettings::value(CloudSetting::IpGeolocationHost) + QLatin1Char('/') + segment
                   + QStringLiteral("/json"));
    if (!vx::http::plainHttpAllowed(url)) {
        const QString refusal = vx::http::plainHttpRefusal(url);
        qDebug() << "查询出错: " << refusal;
        emit sigIPGrabberResp(false, refusal);
        return;
    }

    QNetworkAccessManager manager;
    QEventLoop loop;
    QNetworkReply *reply = manager.get(makeRequest(url));
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The finished signal may fire before the connect is made; checking isFinished keeps exec from
    // waiting for a signal that has already passed. While the loop runs, other events of this
    // thread are handled.
    if (!reply->isFinished())
        loop.exec();

    if (reply->error() != QNetworkReply::NoError) {
        const QString error = vx::http::redactError(reply->errorString());
        qDebug() << "查询出错: " << error;
        emit sigIPGrabberResp(false, error);
    } else {
        // A body that is not a JSON object gives an empty object, so every field reads empty and
        // the call still reports success, with an empty country.
        const QJsonObject info = QJsonDocument::fromJson(reply->readAll()).object();
        const QString city = info.value(QLatin1String("city")).toString();
        const QString region = info.value(QLatin1String("region")).toString();
        const QString country = info.value(QLatin1String("country")).toString();
        const QString org = info.value(QLatin1String("org")).toString();
        qDebug() << "IP地址: " << ip;
        qDebug() << "城市: " << city;
        qDebug() << "地区: " << region;
        qDebug() << "国家: " << country;
        qDebug() << "运营商/组织: " << org;
        emit sigIPGrabberResp(true, country);
    }
    reply->deleteLater();
}
