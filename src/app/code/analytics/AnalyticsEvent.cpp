/*
 * Converts an analytics event to and from a JSON object with six fixed keys. fromJson relies on
 * QJsonValue defaults, so a missing or mistyped key yields an empty string, an empty object or a
 * zero timestamp. The timestamp goes through a range guard before the integer conversion.
 */
#include "AnalyticsEvent.h"

namespace {

// The file is outside input: a number beyond 64 bits reads as 0 rather than
// overflow the conversion.
qint64 truncatedTimestamp(double value)
{
    constexpr double kLimit = 9223372036854774784.0; // the largest double below 2^63
    // For example, 1.7e12 converts directly and 1.9 truncates to 1, while 1e19 and NaN fail the
    // comparisons and give 0.
    return value >= -kLimit && value <= kLimit ? qint64(value) : 0;
}

} // namespace

QJsonObject AnalyticsEvent::toJson() const
{
    return QJsonObject{
        {QStringLiteral("event"), event},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("sessionId"), sessionId},
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("eventId"), eventId},
    };
}

AnalyticsEvent AnalyticsEvent::fromJson(const QJsonObject &object)
{
    AnalyticsEvent out;
    out.event = object.value(QLatin1String("event")).toString();
    out.properties = object.value(QLatin1String("properties")).toObject();
    out.userId = object.value(QLatin1String("userId")).toString();
    out.sessionId = object.value(QLatin1String("sessionId")).toString();
    out.timestamp = truncatedTimestamp(object.value(QLatin1String("timestamp")).toDouble());
    out.eventId = object.value(QLatin1String("eventId")).toString();
    return out;
}
