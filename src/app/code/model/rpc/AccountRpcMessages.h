#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Request and reply messages of the account service's "login." and "user."
// methods. One plain record per request, members in field order; 0 and
// empty members are not sent.

// login.loginWithGoogleOrApple, field 1.
namespace AccountProvider {
constexpr qint32 Google = 1;
constexpr qint32 Apple = 2;
} // namespace AccountProvider

// login.register, field 1.
namespace AccountRegisterType {
constexpr qint32 Email = 1;
constexpr qint32 Phone = 2;
constexpr qint32 Google = 3;
constexpr qint32 Apple = 4;
} // namespace AccountRegisterType

// login.sendVerifyCode and login.sendVerifyCodeByPhone, field 2.
namespace VerifyCodePurpose {
constexpr qint32 Register = 1;
constexpr qint32 Login = 2;
constexpr qint32 ResetPassword = 3;
constexpr qint32 BindNewPhone = 5;
constexpr qint32 BindNewEmail = 6;
} // namespace VerifyCodePurpose

struct LoginWithPhonePwdRequest
{
    QString phone;
    QString password;
};

struct LoginWithVerifyCodeByPhoneRequest
{
    QString phone;
    QString code;
};

struct LoginWithEmailPwdRequest
{
    QString email;
    QString password;
};

struct LoginWithVerifyCodeRequest
{
    QString email;
    QString code;
};

struct LoginWithGoogleOrAppleRequest
{
    qint32 provider = 0; // AccountProvider
    QString idToken;
};

struct RegisterAccountRequest
{
    qint32 registerType = 0; // AccountRegisterType
    QString idToken;
    QString email;
    QString password;
    QString code;
    QString phone;
};

struct LoginOutRequest
{
    qint32 userId = 0;
};

// A forgotten password is reset without a user id.
struct ResetPwdRequest
{
    qint32 userId = 0;
    QString email;
    QString newPassword;
    QString code;
};

struct ResetPwdByPhoneRequest
{
    qint32 userId = 0;
    QString phone;
    QString newPassword;
    QString code;
};

struct BindNewEmailRequest
{
    qint32 userId = 0;
    QString oldEmail;
    QString newEmail;
    QString code;
};

struct BindNewPhoneRequest
{
    qint32 userId = 0;
    QString oldPhone;
    QString newPhone;
    QString code;
};

struct SendVerifyCodeRequest
{
    QString email;
    qint32 purpose = 0; // VerifyCodePurpose
};

struct SendVerifyCodeByPhoneRequest
{
    QString phone;
    qint32 purpose = 0; // VerifyCodePurpose
};

struct CheckVerifyCodeRequest
{
    QString email;
    QString code;
};

struct CheckVerifyCodeByPhoneRequest
{
    QString phone;
    QString code;
};

struct GetUserInfoRequest
{
    qint32 userId = 0;
    QString reserved; // never filled
};

struct RefreshUserTokenRequest
{
    qint32 userId = 0;
    QString token;
};

struct UpdateProfileRequest
{
    qint32 userId = 0;
    QString nickname;
    QString headimg;
    qint32 gender = 0;
    QStringList reserved5; // never filled
    QString reserved6;     // never filled
};

QByteArray encodeLoginWithPhonePwdRequest(const LoginWithPhonePwdRequest &request);
QByteArray encodeLoginWithVerifyCodeByPhoneRequest(const LoginWithVerifyCodeByPhoneRequest &request);
QByteArray encodeLoginWithEmailPwdRequest(const LoginWithEmailPwdRequest &request);
QByteArray encodeLoginWithVerifyCodeRequest(const LoginWithVerifyCodeRequest &request);
QByteArray encodeLoginWithGoogleOrAppleRequest(const LoginWithGoogleOrAppleRequest &request);
QByteArray encodeRegisterRequest(const RegisterAccountRequest &request);
QByteArray encodeLoginOutRequest(const LoginOutRequest &request);
QByteArray encodeResetPwdRequest(const ResetPwdRequest &request);
QByteArray encodeResetPwdByPhoneRequest(const ResetPwdByPhoneRequest &request);
QByteArray encodeBindNewEmailRequest(const BindNewEmailRequest &request);
QByteArray encodeBindNewPhoneRequest(const BindNewPhoneRequest &request);
QByteArray encodeSendVerifyCodeRequest(const SendVerifyCodeRequest &request);
QByteArray encodeSendVerifyCodeByPhoneRequest(const SendVerifyCodeByPhoneRequest &request);
QByteArray encodeCheckVerifyCodeRequest(const CheckVerifyCodeRequest &request);
QByteArray encodeCheckVerifyCodeByPhoneRequest(const CheckVerifyCodeByPhoneRequest &request);
QByteArray encodeGetUserInfoRequest(const GetUserInfoRequest &request);
QByteArray encodeRefreshUserTokenRequest(const RefreshUserTokenRequest &request);
QByteArray encodeUpdateProfileRequest(const UpdateProfileRequest &request);

// The user message of sign-in and profile replies.
struct UserInfoMessage
{
    qint32 userId = 0;
    QString nickname;
    QString email;
    QString headimg;
    qint32 gender = 0;
    QString country;
    QStringList hobbies;
    QString gmail;
    QString token;        // sign-in replies
    qint64 expiresTs = 0; // sign-in replies
    QStringList hobbiesCfg;
    QString phone;
};

// In every reply record code 0 is success; anything else is the service's
// error code with its text in message.
struct LoginResponse
{
    qint32 code = 0;
    QString message;
    UserInfoMessage user;
};

struct GetUserInfoResponse
{
    qint32 code = 0;
    QString message;
    QByteArray userBytes; // a user message, decoded by decodeUserInfo when needed
};

struct RefreshUserTokenResponse
{
    qint32 code = 0;
    QString message;
    QString token;
    qint64 expiresTs = 0;
};

// Decoders never fail: empty or damaged bytes give code 0 and empty members.
UserInfoMessage decodeUserInfo(const QByteArray &bytes);
LoginResponse decodeLoginResponse(const QByteArray &bytes);
GetUserInfoResponse decodeGetUserInfoResponse(const QByteArray &bytes);
RefreshUserTokenResponse decodeRefreshUserTokenResponse(const QByteArray &bytes);
