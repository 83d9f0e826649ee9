#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// One usage event as it was recorded.
struct AnalyticsEvent
{
    QString event;
    QJsonObject properties; // the common properties with the event's own over them
    QString userId;         // empty when nobody was signed in
    QString sessionId;      // the run of the program that recorded it
    qint64 timestamp = 0;   // ms since 1970
    QString eventId;        // a UUID, without braces

    // The form of the pending file. Reading accepts any member order; a
    // missing or mistyped member gives an empty value, the time stamp is
    // truncated toward zero.
    QJsonObject toJson() const;
    static AnalyticsEvent fromJson(const QJsonObject &object);
};
