#pragma once

#include <QObject>
#include <QString>

// Time texts shown to the user and used as keys.
class TimeStrUtils : public QObject
{
    Q_OBJECT
public:
    static TimeStrUtils *getInstance();

    // Local time as "yyyyMMddHHmmsszzz".
    QString currentTimestamp() const;
    // "hh:mm:ss" with hours not wrapped at a day: 90000 gives "25:00:00".
    QString secondsToHms(int seconds) const;

private:
    TimeStrUtils() = default;
};
