/*
 * Converts the account's token and user records to and from JSON objects under fixed member names,
 * and tests token expiry against the wall clock. Reading is lenient. A missing or wrongly typed
 * member becomes an empty string, an empty list, zero, or 1 for region, so fromJson never fails.
 * toJson writes every member back under the name fromJson reads, and writes lists as arrays of
 * strings and the two small enumerated numbers as plain ints.
 */
#include "AccountTypes.h"

#include "frameworks/qt/tool/WallClock.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace {

// A JSON number truncated toward zero; out-of-range numbers stop at the
// ends of the 64-bit range instead of overflowing the conversion.
qint64 toInt64(const QJsonValue &value)
{
    // A missing or non-numeric member reads as 0.0 and so becomes 0.
    const double number = value.toDouble(0.0);
    // 2^63 itself is outside qint64, so the test is >= rather than >. Converting a double at or
    // past either end is undefined behaviour in C++, and NaN is ruled out first for the same
    // reason.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (std::isnan(number))
        return 0;
    if (number >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (number <= -kLimit)
        return std::numeric_limits<qint64>::min();
    // The cast truncates toward zero: 1.9 gives 1, and -1.9 gives -1.
    return qint64(number);
}

// A non-array gives an empty list. Non-string elements become empty strings and keep their place,
// so the list's length always equals the array's.
QStringList toStringList(const QJsonValue &value)
{
    QStringList list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array)
        list.append(element.toString());
    return list;
}

QJsonArray toJsonArray(const QStringList &list)
{
    QJsonArray array;
    for (const QString &text : list)
        array.append(text);
    return array;
}

// An expiry counts as reached from its exact second on: expiresAt equal to the current time
// already counts as expired.
bool expired(qint64 expiresAt)
{
    return vx::wallclock::nowSecs() >= expiresAt;
}

} // namespace

TokenInfo TokenInfo::fromJson(const QJsonObject &object)
{
    TokenInfo token;
    token.accessToken = object.value(QLatin1String("accessToken")).toString();
    token.refreshToken = object.value(QLatin1String("refreshToken")).toString();
    token.accessExpiresAt = toInt64(object.value(QLatin1String("accessExpiresAt")));
    token.refreshExpiresAt = toInt64(object.value(QLatin1String("refreshExpiresAt")));
    return token;
}

QJsonObject TokenInfo::toJson() const
{
    return QJsonObject{
        {QStringLiteral("accessToken"), accessToken},
        {QStringLiteral("refreshToken"), refreshToken},
        {QStringLiteral("accessExpiresAt"), accessExpiresAt},
        {QStringLiteral("refreshExpiresAt"), refreshExpiresAt},
    };
}

bool TokenInfo::isAccessExpired() const
{
    return expired(accessExpiresAt);
}

bool TokenInfo::isRefreshExpired() const
{
    return expired(refreshExpiresAt);
}

UserInfo UserInfo::fromJson(const QJsonObject &object)
{
    UserInfo user;
    user.userId = object.value(QLatin1String("userId")).toString();
    user.nickname = object.value(QLatin1String("nickname")).toString();
    user.headimg = object.value(QLatin1String("headimg")).toString();
    user.email = object.value(QLatin1String("email")).toString();
    user.phone = object.value(QLatin1String("phone")).toString();
    // toInt also falls back to 0 for a number that is not whole, such as 1.5.
    user.gender = object.value(QLatin1String("gender")).toInt(0);
    user.country = object.value(QLatin1String("country")).toString();
    user.hobbies = toStringList(object.value(QLatin1String("hobbies")));
    user.gmail = object.value(QLatin1String("gmail")).toString();
    user.hobbiesCfg = toStringList(object.value(QLatin1String("hobbiesCfg")));
    // The cast keeps the low 8 bits, so 257 becomes 1.
    user.region = quint8(object.value(QLatin1String("region")).toInt(1));
    // Any number is accepted, including 2 and values that have no enumerator; 260 keeps its low
    // byte 4 and becomes AuthMethod::Apple.
    user.authMethod = AuthMethod(quint8(object.value(QLatin1String("authMethod")).toInt(0)));
    return user;
}

QJsonObject UserInfo::toJson() const
{
    return QJsonObject{
        {QStringLiteral("userId"), userId},
        {QStringLiteral("nickname"), nickname},
        {QStringLiteral("headimg"), headimg},
        {QStringLiteral("email"), email},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("gender"), gender},
        {QStringLiteral("country"), country},
        {QStringLiteral("hobbies"), toJsonArray(hobbies)},
        {QStringLiteral("gmail"), gmail},
        {QStringLiteral("hobbiesCfg"), toJsonArray(hobbiesCfg)},
        {QStringLiteral("region"), int(region)},
        {QStringLiteral("authMethod"), int(authMethod)},
    };
}
