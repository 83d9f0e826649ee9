/*
 * Carries every cloud call as a JSON envelope posted over HTTP. call puts the protobuf request,
 * Base64-encoded, beside the client version, client type, device name and token, and handleReply
 * unpacks the answer. A reply with error_code 0 hands its Base64-decoded data to the success
 * callback. Any other reply, and any transport failure, goes to the error callback with a code.
 * Logging works on copies of the envelope and reply with tokens redacted and bodies reduced to
 * byte counts. accountErrorKey maps an error code to a key name, or to an empty string for a code
 * it does not list.
 */
#include "RpcClient.h"

#include "app/code/model/account/region/CloudApi.h"
#include "frameworks/upgrade/network/HttpClient.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTimer>

#include <memory>

namespace {

// The client_type value sent in every envelope.
constexpr int kClientType = 3;
// Reported for a reply that is not a JSON object and for one without an integer error_code; every
// code in accountErrorKey is positive, so -1 never matches one.
constexpr int kInvalidReplyCode = -1;

QString byteCount(qsizetype count)
{
    // For example, 42 gives "<42 bytes>".
    return QStringLiteral("<%1 bytes>").arg(count);
}

// The envelope as the log may show it: the token masked, the protobuf
// bodies only counted.
QString loggableRequest(QJsonObject envelope, qsizetype bodyBytes)
{
    // envelope is a by-value copy, so this replacement of req_body by a byte count affects the
    // logged text only.
    envelope.insert(QStringLiteral("req_body"), byteCount(bodyBytes));
    return vx::http::redactText(QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
}

QString loggableReply(const QString &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (!document.isObject())
        return vx::http::redactText(body);
    QJsonObject object = document.object();
    const auto data = object.constFind(QLatin1String("data"));
    // Only a data field that is text is replaced, by the size of its decoded bytes; other fields
    // stay, and a body that is not a JSON object is logged as redacted text.
    if (data != object.constEnd() && data->isString())
        object.insert(QStringLiteral("data"), byteCount(QByteArray::fromBase64(data->toString().toLatin1()).size()));
    return vx::http::redactText(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Runs only after the HTTP exchange succeeded, so the success callback hears only of replies with
// error_code 0, and all others go to onError.
void handleReply(const QString &body, const RpcClient::SuccessCallback &onSuccess,
                 const RpcClient::ErrorCallback &onError)
{
    qDebug().noquote() << "[RpcClient] response:" << loggableReply(body);

    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (!document.isObject()) {
        if (onError)
            onError(kInvalidReplyCode, QStringLiteral("Invalid JSON response"));
        return;
    }
    const QJsonObject object = document.object();
    // A missing error_code, or one that is not an integer, reads as -1 and goes to onError,
    // possibly with an empty message.
    const int code = object.value(QLatin1String("error_code")).toInt(kInvalidReplyCode);
    if (code != 0) {
        if (onError)
            onError(code, object.value(QLatin1String("error_msg")).toString());
        return;
    }
    // Characters outside the Base64 alphabet are skipped.
    const QByteArray reply = QByteArray::fromBase64(object.value(QLatin1String("data")).toString().toLatin1());
    // A data field that is missing or not text decodes to empty bytes, and that still counts as
    // success.
    if (onSuccess)
        onSuccess(reply);
}

} // namespace

void RpcClient::call(const QString &apiHost,
                     const QString &method,
                     const QString &userId,
                     const QString &userToken,
                     const QByteArray &requestBody,
                     SuccessCallback onSuccess,
                     ErrorCallback onError)
{
    // Method and user id are the program's own values: inserted as they are.
    const QString url = QStringLiteral("%1%2?rpc_method=%3&userid=%4")
                            .arg(apiHost, CloudApi::ApiPath, method,
                                 userId.isEmpty() ? QStringLiteral("0") : userId);

    // The protobuf body travels as Base64 text, because a JSON string cannot hold raw bytes.
    const QJsonObject envelope{
        {QStringLiteral("client_version"), clientVersion()},
        {QStringLiteral("client_type"), kClientType},
        {QStringLiteral("device_name"), deviceName()},
        {QStringLiteral("user_token"), userToken},
        {QStringLiteral("req_body"), QString::fromLatin1(requestBody.toBase64())},
    };
    const QString json = QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));

    // The query carries the method and the user id, with 0 standing in for an empty id; the URL is
    // redacted before logging.
    qInfo().noquote() << "[RpcClient] POST" << vx::http::redactText(url) << "method:" << method;
    // Debug level only, and through loggableRequest, so the body appears as a byte count and the
    // token is masked.
    qDebug().noquote() << "[RpcClient] body:" << loggableRequest(envelope, requestBody.size());

    // A request the HTTP client refuses fails inside post(); the caller is
    // promised its callback later, so that one is posted to the event loop.
    auto sent = std::make_shared<bool>(false);
    // Built and posted in one expression; success goes to handleReply, and a failure may run later
    // or, for a refused request, inside post() itself.
    HttpClient(url)
        .header(QStringLiteral("Content-Type"), QStringLiteral("application/json"))
        .json(json)
        .success([onSuccess, onError](const QString &body) { handleReply(body, onSuccess, onError); })
        .fail([url, method, onError, sent](const QString &error, int httpStatus, int networkError) {
            qWarning().noquote() << "[RpcClient] FAIL" << vx::http::redactText(url) << "method:" << method
                                 << "httpStatus:" << httpStatus << "networkError:" << networkError
                                 << "error:" << vx::http::redactText(error);
            // An HTTP status takes precedence: a 503 reply gives 503, while a failure with no
            // status, such as an unreachable host, passes on the networkError value.
            const int code = httpStatus > 0 ? httpStatus : networkError;
            if (!onError)
                return;
            // sent is still false only while post() is running; set right after it returns. In
            // that window the failure is deferred by a zero-delay timer, so the callback runs
            // after call has returned.
            if (*sent)
                onError(code, error);
            else
                QTimer::singleShot(0, [onError, code, error] { onError(code, error); });
        })
        .post();
    *sent = true;
}

QString RpcClient::clientVersion()
{
    // Whatever the application set as its version; empty when it set none.
    return QCoreApplication::applicationVersion();
}

QString RpcClient::deviceName()
{
    // The machine's host name, or the OS product name when the host name is empty.
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QSysInfo::prettyProductName() : host;
}

QString accountErrorKey(int code)
{
    // Built once, on first use; C++ runs this initialization only once, even when several threads
    // call at the same moment.
    static const QHash<int, const char *> table = {
        // HTTP-like codes and the catch-all
        {500, "AccountErrHttpInternalError"},
        {502, "AccountErrBadGateway"},
        {503, "AccountErrServiceUnavailable"},
        {504, "AccountErrGatewayTimeout"},
        {9999, "AccountErrUnknown"},
        // request checks
        {10001, "AccountErrInvalidParams"},
        {10002, "AccountErrInvalidTimestamp"},
        {10003, "AccountErrVerificationFailed"},
        {10004, "AccountErrUnauthorized"},
        {10005, "AccountErrUnknownRpcMethod"},
        {10006, "AccountErrRpcTimeout"},
        // server and services
        {20001, "AccountErrInternalServerError"},
        {20002, "AccountErrBase64DecodeError"},
        {20003, "AccountErrPbUnmarshalError"},
        {20004, "AccountErrPbMarshalError"},
        {20005, "AccountErrRpcIpUnavailable"},
        {20006, "AccountErrRpcUserUnavailable"},
        {20007, "AccountErrRpcLoginUnavailable"},
        {20008, "AccountErrRpcNotificationUnavailable"},
        {20009, "AccountErrRpcDeviceUnavailable"},
        {20010, "AccountErrRpcLogReportUnavailable"},
        {20011, "AccountErrRpcAbtestUnavailable"},
        {20012, "AccountErrRpcFeedbackUnavailable"},
        {20013, "AccountErrRedisGetError"},
        // users and tokens
        {20100, "AccountErrUserAlreadyExists"},
        {20101, "AccountErrUserNotFound"},
        {20102, "AccountErrUserUpdateError"},
        {20103, "AccountErrBatchUserOverLimit"},
        {20104, "AccountErrUserTokenInvalid"},
        {20105, "AccountErrTokenExpired"},
        {20106, "AccountErrTokenGenerateError"},
        {20107, "AccountErrTokenSaveError"},
        {20108, "AccountErrTokenDeleteError"},
        {20109, "AccountErrUserInsertError"},
        {20110, "AccountErrUdserTokenInvalid"},
        // e-mail, phone, password, verification codes, linked accounts
        {20200, "AccountErrEmailNotRegistered"},
        {20201, "AccountErrPasswordIncorrect"},
        {20202, "AccountErrAccountCancelled"},
        {20203, "AccountErrEmailAlreadyRegistered"},
        {20204, "AccountErrOldEmailNotMatch"},
        {20205, "AccountErrOldEmailInvalid"},
        {20206, "AccountErrNewEmailInvalid"},
        {20207, "AccountErrOldNewEmailSame"},
        {20208, "AccountErrNewEmailAlreadyRegistered"},
        {20209, "AccountErrGoogleAccountAlreadyBound"},
        {20210, "AccountErrGoogleIdTokenInvalid"},
        {20211, "AccountErrGmailUpdateFailed"},
        {20212, "AccountErrAppleAccountAlreadyBound"},
        {20213, "AccountErrAppleIdTokenInvalid"},
        {20214, "AccountErrAppleIdUpdateFailed"},
        {20215, "AccountErrGoogleAccountNotBound"},
        {20216, "AccountErrUnbindGoogleFailed"},
        {20217, "AccountErrAppleAccountNotBound"},
        {20218, "AccountErrUnbindAppleFailed"},
        {20219, "AccountErrEmailNotMatch"},
        {20220, "AccountErrUserIdGetError"},
        {20221, "AccountErrPasswordSame"},
        {20222, "AccountErrPasswordUpdateError"},
        {20223, "AccountErrEmailInvalid"},
        {20224, "AccountErrVerifyCodeInsertError"},
        {20225, "AccountErrSendEmailError"},
        {20226, "AccountErrVerifyCodeInvalid"},
        {20227, "AccountErrVerifyCodeUsed"},
        {20228, "AccountErrVerifyCodeExpired"},
        {20229, "AccountErrVerifyCodeUpdateError"},
        {20230, "AccountErrLoginTypeError"},
        {20231, "AccountErrGoogleAccountRegistered"},
        {20232, "AccountErrAppleAccountRegistered"},
        {20233, "AccountErrGoogleAccountBoundToOther"},
        {20234, "AccountErrAppleAccountBoundToOther"},
        {20235, "AccountErrVerifyCodeNotFound"},
        {20236, "AccountErrPhoneNotRegistered"},
        {20237, "AccountErrPhoneAlreadyRegistered"},
        {20238, "AccountErrOldPhoneNotMatch"},
        {20239, "AccountErrOldPhoneInvalid"},
        {20240, "AccountErrNewPhoneInvalid"},
        {20241, "AccountErrOldNewPhoneSame"},
        {20242, "AccountErrNewPhoneAlreadyRegistered"},
        {20243, "AccountErrWechatServerError"},
        {20244, "AccountErrWechatDecodeError"},
        {20245, "AccountErrWechatResError"},
        {20246, "AccountErrPhoneInvalid"},
        {20247, "AccountErrPhoneNotMatch"},
        // notices
        {20300, "AccountErrNoticeGetNoticeListError"},
        {20301, "AccountErrNoticeGetUserMsgsError"},
        {20302, "AccountErrNoticeGetUserGetuiError"},
        {20303, "AccountErrNoticeUpdateUserGetuiError"},
        {20304, "AccountErrNoticeInsertUserGetuiError"},
        {20305, "AccountErrNoticeDeleteUserMsgsError"},
        {20306, "AccountErrNoticeUpdateUserMsgsError"},
        // file upload
        {20400, "AccountErrFileUploadParseError"},
        {20401, "AccountErrFileUploadReadError"},
        {20402, "AccountErrAwsS3Unavailable"},
        {20403, "AccountErrFileUploadFileTypeError"},
        {20404, "AccountErrFileUploadS3Error"},
        {20405, "AccountErrFileUploadLocalError"},
        {20406, "AccountErrFileDeleteS3Error"},
        // device history, logs, experiments, activities, feedback
        {20501, "AccountErrDeviceConHisGetPageListError"},
        {20502, "AccountErrDeviceConHisInsertError"},
        {20601, "AccountErrLogInsertError"},
        {20602, "AccountErrLogBatchNumOverLimit"},
        {20701, "AccountErrAbtestGetOnlineExperimentsError"},
        {20801, "AccountErrActivityGetPageListError"},
        {20901, "AccountErrFeedbackInsertError"},
        // Kuaishou live
        {21001, "AccountErrKuaishouGetAccessTokenError"},
        {21002, "AccountErrKuaishouGetPushUrlError"},
        {21003, "AccountErrKuaishouGetUserinfoError"},
        {21004, "AccountErrKuaishouStopLiveError"},
    };
    // Any code that is not listed, 0 included, gives an empty string, which callers can test with
    // isEmpty().
    const auto it = table.constFind(code);
    return it == table.constEnd() ? QString() : QString::fromLatin1(*it);
}
