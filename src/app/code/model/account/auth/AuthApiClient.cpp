/*
 * Encodes each account operation with the RPC message helpers and sends it through RpcClient to
 * the current region's API host. It reports the answer to a success callback as a QJsonObject or
 * to a failure callback as an AuthError. Three private paths carry most calls. rpcCall sends
 * anonymously as user "0" with no token and ignores the reply body. rpcAuthCall adds the user ID
 * and token and, on HTTP 401, emits unauthorizedReceived before failing. rpcLoginCall decodes a
 * login reply into token and user objects. fetchUserProfile and refreshToken go to RpcClient
 * themselves so they can decode their replies. Either callback may be empty.
 */
#include "AuthApiClient.h"

#include "app/code/model/account/region/RegionManager.h"
#include "app/code/model/rpc/AccountRpcMessages.h"
#include "app/code/model/rpc/RpcClient.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDebug>
#include <QJsonArray>

namespace {

// The HTTP status of an answer that refuses the token.
constexpr int kUnauthorized = 401;

// Looked up on every call, so a region switch takes effect from the next request.
QString apiHost()
{
    return RegionManager::getInstance()->apiHost();
}

// Turns RpcClient's code and message into an AuthError; an empty callback makes the failure
// silent.
RpcClient::ErrorCallback failureHandler(AuthApiClient::FailureCallback onFailure)
{
    return [onFailure = std::move(onFailure)](int code, const QString &message) {
        if (onFailure)
            onFailure(AuthError{code, message});
    };
}

// Builds the "user" object the auth manager reads back: userId goes as a decimal string, 42
// becoming "42", and the two hobby lists become JSON arrays of strings.
QJsonObject userObject(const UserInfoMessage &user)
{
    return QJsonObject{
        {"userId", QString::number(user.userId)},
        {"nickname", user.nickname},
        {"headimg", user.headimg},
        {"email", user.email},
        {"phone", user.phone},
        {"gender", user.gender},
        {"country", user.country},
        {"gmail", user.gmail},
        {"hobbies", QJsonArray::fromStringList(user.hobbies)},
        {"hobbiesCfg", QJsonArray::fromStringList(user.hobbiesCfg)},
    };
}

// The replies carry one token and one expiry, handed on as both pairs.
QJsonObject tokenObject(const QString &token, qint64 expiresTs)
{
    return QJsonObject{
        {"accessToken", token},
        {"refreshToken", token},
        {"accessExpiresAt", expiresTs},
        {"refreshExpiresAt", expiresTs},
    };
}

// The same null check as failureHandler, for failures found after a reply was decoded or before
// any request is sent.
void fail(const AuthApiClient::FailureCallback &onFailure, int code, const QString &message)
{
    if (onFailure)
        onFailure(AuthError{code, message});
}

} // namespace

AuthApiClient::AuthApiClient(QObject *parent)
    : QObject(parent)
{
}

// Anonymous call: the reply bytes are not decoded, so whatever RpcClient reports as success
// reaches onSuccess as an empty object.
void AuthApiClient::rpcCall(const QString &method, const QByteArray &request, SuccessCallback onSuccess,
                            FailureCallback onFailure)
{
    RpcClient::call(
        apiHost(), method, QStringLiteral("0"), QString(), request,
        [onSuccess = std::move(onSuccess)](const QByteArray &) {
            if (onSuccess)
                onSuccess(QJsonObject());
        },
        failureHandler(std::move(onFailure)));
}

// Token-bearing call. On a 401 the signal is emitted first, so its listeners react before the
// caller's failure callback runs; every other failure goes straight to the callback.
void AuthApiClient::rpcAuthCall(const QString &method, int userId, const QString &token, const QByteArray &request,
                                SuccessCallback onSuccess, FailureCallback onFailure)
{
    RpcClient::call(
        apiHost(), method, QString::number(userId), token, request,
        [method, onSuccess = std::move(onSuccess)](const QByteArray &) {
            qInfo() << "[AuthApiClient] rpc ok:" << method;
            if (onSuccess)
                onSuccess(QJsonObject());
        },
        [this, onFailure = std::move(onFailure)](int code, const QString &message) {
            if (code == kUnauthorized)
                emit unauthorizedReceived();
            fail(onFailure, code, message);
        });
}

// Anonymous call whose reply is a LoginResponse. A transport success can still fail: a non-zero
// business code goes to onFailure with the service's message. onFailure is copied into the success
// lambda rather than moved, because failureHandler needs it too.
void AuthApiClient::rpcLoginCall(const QString &method, const QByteArray &request, SuccessCallback onSuccess,
                                 FailureCallback onFailure)
{
    RpcClient::call(
        apiHost(), method, QStringLiteral("0"), QString(), request,
        [onSuccess = std::move(onSuccess), onFailure](const QByteArray &data) {
            const LoginResponse reply = decodeLoginResponse(data);
            if (reply.code != 0) {
                qWarning() << "[AuthApiClient] login biz error" << "code:" << reply.code << "msg:" << reply.message;
                fail(onFailure, reply.code, reply.message);
                return;
            }
            const UserInfoMessage &user = reply.user;
            // The avatar URL is logged only through redactText.
            qInfo() << "[AuthApiClient] login resp" << "userId:" << user.userId << "nickname:" << user.nickname
                    << "headimg:" << vx::http::redactText(user.headimg) << "gender:" << user.gender
                    << "country:" << user.country << "expiresTs:" << user.expiresTs;
            if (onSuccess)
                onSuccess(QJsonObject{{"token", tokenObject(user.token, user.expiresTs)}, {"user", userObject(user)}});
        },
        failureHandler(onFailure));
}

// The method picks the endpoint family, and a non-empty code picks verify-code login over password
// login. For example, Phone with code "123456" goes to loginWithVerifyCodeByPhone, while Phone
// with an empty code goes to loginWithPhonePwd. Google and Apple share one endpoint and differ
// only in the provider value.
void AuthApiClient::login(const LoginRequest &request, SuccessCallback onSuccess, FailureCallback onFailure)
{
    const bool withCode = !request.code.isEmpty();
    switch (request.method) {
    case AuthMethod::Phone:
        if (withCode)
            rpcLoginCall(QStringLiteral("login.loginWithVerifyCodeByPhone"),
                         encodeLoginWithVerifyCodeByPhoneRequest({request.phone, request.code}),
                         std::move(onSuccess), std::move(onFailure));
        else
            rpcLoginCall(QStringLiteral("login.loginWithPhonePwd"),
                         encodeLoginWithPhonePwdRequest({request.phone, request.password}), std::move(onSuccess),
                         std::move(onFailure));
        // Each handled case returns, so only a value outside the enum falls through to the failure
        // below.
        return;
    case AuthMethod::Email:
        if (withCode)
            rpcLoginCall(QStringLiteral("login.loginWithVerifyCode"),
                         encodeLoginWithVerifyCodeRequest({request.email, request.code}), std::move(onSuccess),
                         std::move(onFailure));
        else
            rpcLoginCall(QStringLiteral("login.loginWithEmailPwd"),
                         encodeLoginWithEmailPwdRequest({request.email, request.password}), std::move(onSuccess),
                         std::move(onFailure));
        return;
    case AuthMethod::Google:
    case AuthMethod::Apple: {
        const qint32 provider =
            request.method == AuthMethod::Google ? AccountProvider::Google : AccountProvider::Apple;
        rpcLoginCall(QStringLiteral("login.loginWithGoogleOrApple"),
                     encodeLoginWithGoogleOrAppleRequest({provider, request.idToken}), std::move(onSuccess),
                     std::move(onFailure));
        return;
    }
    }
    // Nothing is sent for an unassigned method; the caller still hears of
    // it, after this returns, so that it does not wait for ever.
    QMetaObject::invokeMethod(
        this, [onFailure = std::move(onFailure)] { fail(onFailure, -1, QStringLiteral("Unsupported login method")); },
        Qt::QueuedConnection);
}

// Maps the sign-in method onto the register type, keeping Email for any other value. The reply is
// not read, so success brings no token and no user.
void AuthApiClient::registerAccount(const RegisterRequest &request, SuccessCallback onSuccess,
                                    FailureCallback onFailure)
{
    qint32 type = AccountRegisterType::Email;
    switch (request.method) {
    case AuthMethod::Phone:
        type = AccountRegisterType::Phone;
        break;
    case AuthMethod::Email:
        type = AccountRegisterType::Email;
        break;
    case AuthMethod::Google:
        type = AccountRegisterType::Google;
        break;
    case AuthMethod::Apple:
        type = AccountRegisterType::Apple;
        break;
    }
    rpcCall(QStringLiteral("login.register"),
            encodeRegisterRequest(
                {type, request.idToken, request.email, request.password, request.code, request.phone}),
            std::move(onSuccess), std::move(onFailure));
}

void AuthApiClient::logout(int userId, const QString &token, SuccessCallback onSuccess, FailureCallback onFailure)
{
    // The user ID goes both as the caller and inside the request.
    rpcAuthCall(QStringLiteral("login.loginOut"), userId, token, encodeLoginOutRequest({userId}),
                std::move(onSuccess), std::move(onFailure));
}

// Calls RpcClient directly so it can decode the profile; a 401 here therefore fails through
// failureHandler without emitting unauthorizedReceived.
void AuthApiClient::fetchUserProfile(int userId, const QString &token, SuccessCallback onSuccess,
                                     FailureCallback onFailure)
{
    RpcClient::call(
        apiHost(), QStringLiteral("user.getUserInfo"), QString::number(userId), token,
        encodeGetUserInfoRequest({userId, QString()}),
        [onSuccess = std::move(onSuccess), onFailure](const QByteArray &data) {
            const GetUserInfoResponse reply = decodeGetUserInfoResponse(data);
            if (reply.code != 0) {
                qWarning() << "[AuthApiClient] getUserInfo biz error" << "code:" << reply.code
                           << "msg:" << reply.message;
                fail(onFailure, reply.code, reply.message);
                return;
            }
            // Without a success callback the user bytes are never decoded.
            if (!onSuccess)
                return;
            // The user record arrives as its own encoded bytes inside the reply and is decoded in
            // a second step.
            const UserInfoMessage user = decodeUserInfo(reply.userBytes);
            qInfo() << "[AuthApiClient] getUserInfo resp" << "userId:" << user.userId << "nickname:" << user.nickname
                    << "headimg:" << vx::http::redactText(user.headimg) << "gender:" << user.gender
                    << "country:" << user.country << "hobbiesCount:" << user.hobbies.size();
            onSuccess(QJsonObject{{"user", userObject(user)}});
        },
        failureHandler(onFailure));
}

// The current token is both the call's credential and the request body, and the result is only
// {"token": …}. Like fetchUserProfile, this bypasses rpcAuthCall, so a 401 does not emit
// unauthorizedReceived.
void AuthApiClient::refreshToken(int userId, const QString &token, SuccessCallback onSuccess,
                                 FailureCallback onFailure)
{
    RpcClient::call(
        apiHost(), QStringLiteral("user.refreshUserToken"), QString::number(userId), token,
        encodeRefreshUserTokenRequest({userId, token}),
        [onSuccess = std::move(onSuccess), onFailure](const QByteArray &data) {
            const RefreshUserTokenResponse reply = decodeRefreshUserTokenResponse(data);
            if (reply.code != 0) {
                qWarning() << "[AuthApiClient] refreshUserToken biz error" << "code:" << reply.code
                           << "msg:" << reply.message;
                fail(onFailure, reply.code, reply.message);
                return;
            }
            qInfo() << "[AuthApiClient] refreshUserToken resp" << "expiresTs:" << reply.expiresTs;
            if (onSuccess)
                onSuccess(QJsonObject{{"token", tokenObject(reply.token, reply.expiresTs)}});
        },
        failureHandler(onFailure));
}

// isPhone selects the phone endpoint or the e-mail endpoint; both requests carry the same four
// fields.
void AuthApiClient::resetPassword(int userId, const QString &token, const QString &identifier, bool isPhone,
                                  const QString &newPassword, const QString &code, SuccessCallback onSuccess,
                                  FailureCallback onFailure)
{
    if (isPhone)
        rpcAuthCall(QStringLiteral("login.resetPwdByPhone"), userId, token,
                    encodeResetPwdByPhoneRequest({userId, identifier, newPassword, code}), std::move(onSuccess),
                    std::move(onFailure));
    else
        rpcAuthCall(QStringLiteral("login.resetPwd"), userId, token,
                    encodeResetPwdRequest({userId, identifier, newPassword, code}), std::move(onSuccess),
                    std::move(onFailure));
}

// The service receives the old address as well as the new one and the code.
void AuthApiClient::bindNewEmail(int userId, const QString &token, const QString &oldEmail, const QString &newEmail,
                                 const QString &code, SuccessCallback onSuccess, FailureCallback onFailure)
{
    rpcAuthCall(QStringLiteral("login.bindNewEmail"), userId, token,
                encodeBindNewEmailRequest({userId, oldEmail, newEmail, code}), std::move(onSuccess),
                std::move(onFailure));
}

void AuthApiClient::bindNewPhone(int userId, const QString &token, const QString &oldPhone, const QString &newPhone,
                                 const QString &code, SuccessCallback onSuccess, FailureCallback onFailure)
{
    rpcAuthCall(QStringLiteral("login.bindNewPhone"), userId, token,
                encodeBindNewPhoneRequest({userId, oldPhone, newPhone, code}), std::move(onSuccess),
                std::move(onFailure));
}

// Only nickname, headimg and gender come from the caller; the string list and the last string
// field of the request go empty.
void AuthApiClient::updateProfile(int userId, const QString &token, const QString &nickname, const QString &headimg,
                                  int gender, SuccessCallback onSuccess, FailureCallback onFailure)
{
    rpcAuthCall(QStringLiteral("user.updateProfile"), userId, token,
                encodeUpdateProfileRequest({userId, nickname, headimg, gender, QStringList(), QString()}),
                std::move(onSuccess), std::move(onFailure));
}

// Anonymous, since sending a code needs no session; purpose tells the service which flow the code
// is for, as the wrappers below show.
void AuthApiClient::sendEmailCode(const QString &email, int purpose, SuccessCallback onSuccess,
                                  FailureCallback onFailure)
{
    rpcCall(QStringLiteral("login.sendVerifyCode"), encodeSendVerifyCodeRequest({email, purpose}),
            std::move(onSuccess), std::move(onFailure));
}

void AuthApiClient::sendSmsCode(const QString &phone, int purpose, SuccessCallback onSuccess,
                                FailureCallback onFailure)
{
    rpcCall(QStringLiteral("login.sendVerifyCodeByPhone"), encodeSendVerifyCodeByPhoneRequest({phone, purpose}),
            std::move(onSuccess), std::move(onFailure));
}

void AuthApiClient::sendBindEmailCode(const QString &email, SuccessCallback onSuccess, FailureCallback onFailure)
{
    sendEmailCode(email, VerifyCodePurpose::BindNewEmail, std::move(onSuccess), std::move(onFailure));
}

void AuthApiClient::sendBindPhoneCode(const QString &phone, SuccessCallback onSuccess, FailureCallback onFailure)
{
    sendSmsCode(phone, VerifyCodePurpose::BindNewPhone, std::move(onSuccess), std::move(onFailure));
}

// Routes the ResetPassword purpose to SMS or e-mail by isPhone.
void AuthApiClient::sendPasswordResetCode(const QString &identifier, bool isPhone, SuccessCallback onSuccess,
                                          FailureCallback onFailure)
{
    if (isPhone)
        sendSmsCode(identifier, VerifyCodePurpose::ResetPassword, std::move(onSuccess), std::move(onFailure));
    else
        sendEmailCode(identifier, VerifyCodePurpose::ResetPassword, std::move(onSuccess), std::move(onFailure));
}

// Anonymous check of a code against an address, with no token.
void AuthApiClient::checkVerifyCode(const QString &email, const QString &code, SuccessCallback onSuccess,
                                    FailureCallback onFailure)
{
    rpcCall(QStringLiteral("login.checkVerifyCode"), encodeCheckVerifyCodeRequest({email, code}),
            std::move(onSuccess), std::move(onFailure));
}

void AuthApiClient::checkVerifyCodeByPhone(const QString &phone, const QString &code, SuccessCallback onSuccess,
                                           FailureCallback onFailure)
{
    rpcCall(QStringLiteral("login.checkVerifyCodeByPhone"), encodeCheckVerifyCodeByPhoneRequest({phone, code}),
            std::move(onSuccess), std::move(onFailure));
}

// The failure runs synchronously, before this returns, unlike login's queued failure; onSuccess is
// never called.
void AuthApiClient::deleteAccount(int, const QString &, SuccessCallback, FailureCallback onFailure)
{
    fail(onFailure, -1, QStringLiteral("Delete account not yet implemented"));
}
