/*
 * Uploads one file as a multipart form and reports through exactly one of two callbacks. upload
 * takes the version, device name and timestamp once, signs them with the token, checks that the
 * address may carry the token, opens the file and streams it as the last part. It then posts
 * through a manager made for this upload alone. A single-shot timer and the reply's finished
 * signal race each other: a shared flag lets the first one report and free the reply, manager and
 * timer, and lets the second only tidy up. Once posted, the form and the open file belong to the
 * reply and are freed with it.
 */
#include "FileUploader.h"

#include "RpcClient.h"
#include "app/code/model/CloudSettings.h"
#include "app/code/model/account/region/CloudApi.h"
#include "frameworks/qt/tool/WallClock.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QMetaEnum>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>

namespace {

// Sent both as the client_type form value and inside the signed text; both come from this one
// constant, so they agree.
constexpr int kClientType = 3;
constexpr int kDefaultHardTimeoutMarginMs = 5000;
// Read when each upload starts, so a change through the test hook affects later uploads only; it
// is atomic because the hook may run on another thread.
std::atomic<int> g_hardTimeoutMarginMs{kDefaultHardTimeoutMarginMs};

// One plain form field: a form-data header naming it, and the value as UTF-8 bytes in the body.
QHttpPart textPart(const QString &name, const QString &value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value.toUtf8());
    return part;
}

// A file name goes between quotation marks in a part header: a quotation
// mark or a line break in it would end the name or the header early, so
// those are percent-encoded, as browsers send them.
QString quotedFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    // For a"b.png the result is a%22b.png; every other character, non-ASCII included, passes
    // through unchanged.
    for (const QChar c : name) {
        if (c == QLatin1Char('"'))
            out += QLatin1String("%22");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("%0D");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("%0A");
        else
            out += c;
    }
    return out;
}

// Every failure path goes through here, so a caller that passed no failure callback gets no call.
void report(const FileUploader::FailureCallback &onFailure, const QString &message)
{
    if (onFailure)
        onFailure(message);
}

// Gives the enum key, such as TimeoutError, for the log; a value that has no key falls back to its
// number.
QString errorName(QNetworkReply::NetworkError error)
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QString::number(int(error));
}

} // namespace

QString FileUploader::signature(const QString &clientVersion, int clientType, const QString &deviceName,
                                qint64 timestamp, const QString &userToken)
{
    // The same five values go into the form in upload, in this order as key=value pairs; any
    // change to this text changes every signature.
    const QString text = QStringLiteral("client_version=%1&client_type=%2&device_name=%3&timestamp=%4&user_token=%5")
                             .arg(clientVersion, QString::number(clientType), deviceName,
                                  QString::number(timestamp), userToken);
    const QByteArray key = CloudSettings::value(CloudSetting::UploadSigningKey).toLatin1();
    // HMAC-SHA256 of the UTF-8 text, keyed with the Latin-1 bytes of the setting, returned as
    // standard Base64 of the 32-byte digest.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(text.toUtf8(), key, QCryptographicHash::Sha256).toBase64());
}

void FileUploader::setHardTimeoutMarginForTesting(int ms)
{
    // 0 is kept as it is, which makes the hard time-out equal to timeoutMs; only negative values
    // restore the default.
    g_hardTimeoutMarginMs.store(ms < 0 ? kDefaultHardTimeoutMarginMs : ms);
}

void FileUploader::upload(const QString &apiHost,
                          const QString &method,
                          int userId,
                          const QString &userToken,
                          const QString &filePath,
                          SuccessCallback onSuccess,
                          FailureCallback onFailure,
                          int timeoutMs)
{
    const QString version = RpcClient::clientVersion();
    const QString deviceName = RpcClient::deviceName();
    // Taken once, so the timestamp in the form and the one inside the signature are the same
    // second.
    const qint64 ts = vx::wallclock::nowSecs();
    const QString sign = signature(version, kClientType, deviceName, ts, userToken);
    const QString url = QStringLiteral("%1%2?rpc_method=%3&userid=%4")
                            .arg(apiHost, CloudApi::FileUploadPath, method, QString::number(userId));

    qInfo().noquote() << "[FileUploader] POST" << vx::http::redactText(url) << "method:" << method
                      << "file:" << filePath << "timeout:" << timeoutMs << "ms";

    // The form carries the user's token: never in the clear off this host.
    const QUrl requestUrl(url);
    // Checked before the file is opened, so a refused address reports without touching the disk,
    // and the callback runs before upload returns.
    if (!vx::http::plainHttpAllowed(requestUrl)) {
        const QString message = QStringLiteral("Plain HTTP upload refused for a host that is not loopback: %1")
                                    .arg(vx::http::redactUrl(requestUrl));
        qWarning().noquote() << "[FileUploader]" << message;
        report(onFailure, message);
        return;
    }

    // Owned here until the post, so every early return before that deletes it together with the
    // parts appended so far.
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    form->append(textPart(QStringLiteral("client_version"), version));
    form->append(textPart(QStringLiteral("client_type"), QString::number(kClientType)));
    form->append(textPart(QStringLiteral("device_name"), deviceName));
    form->append(textPart(QStringLiteral("timestamp"), QString::number(ts)));
    form->append(textPart(QStringLiteral("user_token"), userToken));
    form->append(textPart(QStringLiteral("signature"), sign));

    // Parented to the form, so deleting the form closes and frees the file as well.
    auto *file = new QFile(filePath, form.get());
    if (!file->open(QIODevice::ReadOnly)) {
        form.reset();
        report(onFailure, QStringLiteral("Cannot open file: ") + filePath);
        return;
    }

    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"")
                           .arg(quotedFileName(QFileInfo(filePath).fileName())));
    // The MIME type comes from the file's name and content; a type that is not recognised gives
    // application/octet-stream.
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, QMimeDatabase().mimeTypeForFile(filePath).name());
    // Streamed from disk while sending.
    filePart.setBodyDevice(file);
    form->append(filePart);

    // One manager per upload, with no parent; whichever handler reports first schedules its
    // deletion.
    auto *manager = new QNetworkAccessManager;
    QNetworkRequest request(requestUrl);
    // Qt aborts the transfer when no bytes move for timeoutMs; the timer below bounds the whole
    // upload.
    request.setTransferTimeout(timeoutMs);
    // A redirect to another origin would take the form, token and all, along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = manager->post(request, form.get());
    vx::http::guardRedirects(reply);
    // From here the reply owns the form, and through it the file, so both are freed when the reply
    // is.
    form.release()->setParent(reply);

    auto *timer = new QTimer;
    timer->setSingleShot(true);
    // For example, timeoutMs 30000 with the default margin gives a hard limit of 35000 ms, counted
    // from here.
    timer->setInterval(timeoutMs + g_hardTimeoutMarginMs.load());
    // The first of completion and hard time-out reports; the other only
    // releases what is left.
    auto handled = std::make_shared<bool>(false);

    // handled is set before abort(): abort makes the reply finish at once, and the finished
    // handler then sees the flag and only stops and frees the timer.
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (*handled) {
            timer->deleteLater();
            return;
        }
        *handled = true;
        qWarning().noquote() << "[FileUploader] hard timeout triggered for:" << filePath;
        reply->abort();
        reply->deleteLater();
        manager->deleteLater();
        timer->deleteLater();
        report(onFailure, QStringLiteral("Upload timeout"));
    });

    QObject::connect(reply, &QNetworkReply::finished, reply, [=] {
        // Stopped before the handled check, so a reply that ends first keeps the timer from firing
        // later.
        timer->stop();
        timer->deleteLater();
        if (*handled)
            return;
        *handled = true;
        manager->deleteLater();

        if (reply->error() != QNetworkReply::NoError) {
            // A redirect refused by the guard carries its own message, which is preferred over
            // Qt's error text.
            const QString refusal = vx::http::redirectRefusal(reply).message;
            // Qt's text names the whole URL: the caller gets it redacted too.
            const QString message = vx::http::redactError(refusal.isEmpty() ? reply->errorString() : refusal);
            qWarning().noquote() << "[FileUploader] network error" << vx::http::redactText(url)
                                 << "httpStatus:" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                                 << "qtError:" << errorName(reply->error()) << "msg:" << message;
            reply->deleteLater();
            report(onFailure, message);
            return;
        }

        // Read before deleteLater takes effect, which happens only once control is back in the
        // event loop.
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        const QString bodyText = QString::fromUtf8(body);
        qInfo().noquote() << "[FileUploader] response:" << vx::http::redactText(bodyText);

        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (!document.isObject()) {
            qWarning().noquote() << "[FileUploader] invalid json response:" << vx::http::redactText(bodyText);
            report(onFailure, QStringLiteral("Invalid upload response"));
            return;
        }
        const QJsonObject object = document.object();
        // A missing or non-integer error_code reads as -1 and fails, with whatever error_msg
        // holds, possibly empty.
        if (object.value(QLatin1String("error_code")).toInt(-1) != 0) {
            report(onFailure, object.value(QLatin1String("error_msg")).toString());
            return;
        }
        const QString address = object.value(QLatin1String("url")).toString();
        // An error_code of 0 is not enough: without an address the caller has nothing to use.
        if (address.isEmpty()) {
            qWarning().noquote() << "[FileUploader] success but empty url:" << vx::http::redactText(bodyText);
            report(onFailure, QStringLiteral("Upload succeeded but server returned empty url"));
            return;
        }
        if (onSuccess)
            onSuccess(address);
    });

    timer->start();
}
