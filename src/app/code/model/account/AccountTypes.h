#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The value records of the user's own account: errors, sign-in and
// registration requests, the session tokens and the user record.

// A failed account operation: the service's code, Qt's network error
// number for a transport failure, -1 for an unreadable reply or a refusal on
// this side, 0 for a failure without a code.
struct AuthError
{
    qint32 code = 0;
    QString message;
};

// The numbers are shared with the user interface and stored in the cached
// user record: 2 is not assigned.
enum class AuthMethod : quint8 {
    Phone = 0,
    Email = 1,
    Google = 3,
    Apple = 4,
};

enum class AuthState : quint8 {
    Initial = 0,
    LoggedOut = 1,
    LoggingIn = 2,
    LoggedIn = 3,
    Refreshing = 4,
};

// An empty code in a sign-in means a password sign-in.
struct LoginRequest
{
    AuthMethod method = AuthMethod::Phone;
    QString email;
    QString phone;
    QString password;
    QString code;
    QString idToken;
};

struct RegisterRequest
{
    AuthMethod method = AuthMethod::Phone;
    QString email;
    QString phone;
    QString password;
    QString code;
    QString idToken;
};

// Expiries in seconds since 1970; 0 when unknown, which counts as expired.
struct TokenInfo
{
    QString accessToken;
    QString refreshToken;
    qint64 accessExpiresAt = 0;
    qint64 refreshExpiresAt = 0;

    static TokenInfo fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    // Against the wall clock (vx::wallclock).
    bool isAccessExpired() const;
    bool isRefreshExpired() const;
};

struct UserInfo
{
    QString userId; // decimal digits
    QString nickname;
    QString headimg;
    QString email;
    QString phone;
    qint32 gender = 0;
    QString country;
    QStringList hobbies;
    QString gmail;
    QStringList hobbiesCfg;
    quint8 region = 1;
    AuthMethod authMethod = AuthMethod::Phone;

    // Members of the wrong JSON type read as their defaults; region and
    // method keep the low 8 bits of the number.
    static UserInfo fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};

Q_DECLARE_METATYPE(AuthError)
Q_DECLARE_METATYPE(AuthMethod)
Q_DECLARE_METATYPE(AuthState)
Q_DECLARE_METATYPE(LoginRequest)
Q_DECLARE_METATYPE(RegisterRequest)
Q_DECLARE_METATYPE(TokenInfo)
Q_DECLARE_METATYPE(UserInfo)
