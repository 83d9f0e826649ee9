/*
 * A process-wide singleton that turns the current local time, or a count of seconds, into text.
 */
#include "TimeStrUtils.h"

#include <QDateTime>

TimeStrUtils *TimeStrUtils::getInstance()
{
    static TimeStrUtils instance;
    return &instance;
}

QString TimeStrUtils::currentTimestamp() const
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

QString TimeStrUtils::secondsToHms(int seconds) const
{
    const QLatin1Char zero('0');
    // Integer division splits the count: 3725 gives 1 hour, 125 % 60... that is 3725 % 3600 / 60 =
    // 2 minutes and 3725 % 60 = 5 seconds, so "01:02:05"; a field of width 2 pads with '0', and
    // hours above 99 print all their digits.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, zero)
        .arg(seconds % 3600 / 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}
