/*
 * Declares the account-service client. Each public method takes its own arguments plus a success
 * callback and a failure callback and returns at once; the outcome comes later through one of the
 * two callbacks. The success object is empty except for login ({"token", "user"}),
 * fetchUserProfile ({"user"}) and refreshToken ({"token"}).
 */
#pragma once

#include "app/code/model/account/AccountTypes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

// The client side of the account service: one RPC call per operation, the
// outcome handed to one of two callbacks. Holds no state; GUI thread.
class AuthApiClient : public QObject
{
    Q_OBJECT
public:
    using SuccessCallback = std::function<void(const QJsonObject &result)>;
    using FailureCallback = std::function<void(const AuthError &error)>;

    // The parent owns the client, and the queued failure for an unsupported login method is tied
    // to its lifetime.
    explicit AuthApiClient(QObject *parent = nullptr);

    // Which request fields matter depends on the method: phone or email with a code or a password,
    // or idToken for Google and Apple.
    void login(const LoginRequest &request, SuccessCallback onSuccess, FailureCallback onFailure);
    void registerAccount(const RegisterRequest &request, SuccessCallback onSuccess, FailureCallback onFailure);
    // Sent with the user's token; the service's answer is not read.
    void logout(int userId, const QString &token, SuccessCallback onSuccess, FailureCallback onFailure);
    // Uses the token but reports a 401 only through onFailure.
    void fetchUserProfile(int userId, const QString &token, SuccessCallback onSuccess, FailureCallback onFailure);
    void refreshToken(int userId, const QString &token, SuccessCallback onSuccess, FailureCallback onFailure);
    // identifier is the phone number when isPhone is true, else the e-mail address; userId may be
    // 0 with an empty token, as for a forgotten password.
    void resetPassword(int userId, const QString &token, const QString &identifier, bool isPhone,
                       const QString &newPassword, const QString &code, SuccessCallback onSuccess,
                       FailureCallback onFailure);
    void bindNewEmail(int userId, const QString &token, const QString &oldEmail, const QString &newEmail,
                      const QString &code, SuccessCallback onSuccess, FailureCallback onFailure);
    void bindNewPhone(int userId, const QString &token, const QString &oldPhone, const QString &newPhone,
                      const QString &code, SuccessCallback onSuccess, FailureCallback onFailure);
    void updateProfile(int userId, const QString &token, const QString &nickname, const QString &headimg,
                       int gender, SuccessCallback onSuccess, FailureCallback onFailure);
    // purpose is one of the VerifyCodePurpose values; the wrappers below fix it for their flow.
    void sendEmailCode(const QString &email, int purpose, SuccessCallback onSuccess, FailureCallback onFailure);
    void sendSmsCode(const QString &phone, int purpose, SuccessCallback onSuccess, FailureCallback onFailure);
    void sendBindEmailCode(const QString &email, SuccessCallback onSuccess, FailureCallback onFailure);
    void sendBindPhoneCode(const QString &phone, SuccessCallback onSuccess, FailureCallback onFailure);
    void sendPasswordResetCode(const QString &identifier, bool isPhone, SuccessCallback onSuccess,
                               FailureCallback onFailure);
    void checkVerifyCode(const QString &email, const QString &code, SuccessCallback onSuccess,
                         FailureCallback onFailure);
    void checkVerifyCodeByPhone(const QString &phone, const QString &code, SuccessCallback onSuccess,
                                FailureCallback onFailure);
    // Not offered by the service yet: fails at once.
    void deleteAccount(int userId, const QString &token, SuccessCallback onSuccess, FailureCallback onFailure);

signals:
    // A call made with the user's token was refused as unauthorised.
    void unauthorizedReceived();

private:
    // Anonymous: user "0" and no token.
    void rpcCall(const QString &method, const QByteArray &request, SuccessCallback onSuccess,
                 FailureCallback onFailure);
    // The only path that emits unauthorizedReceived.
    void rpcAuthCall(const QString &method, int userId, const QString &token, const QByteArray &request,
                     SuccessCallback onSuccess, FailureCallback onFailure);
    // Decodes a login reply and fails on a non-zero business code.
    void rpcLoginCall(const QString &method, const QByteArray &request, SuccessCallback onSuccess,
                      FailureCallback onFailure);
};
