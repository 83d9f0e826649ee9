#pragma once

#include "app/code/analytics/AnalyticsManager.h"
#include "app/code/model/account/auth/AuthManager.h"

#include <QList>
#include <QSignalSpy>
#include <QVariant>

namespace tavro::test {

// What the account view model tests share: the process's account manager,
// the analytics events recorded since the last look, and the int values a
// change signal carried.

inline AuthManager &auth()
{
    return *AuthManager::getInstance();
}

inline QList<AnalyticsEvent> takeEvents()
{
    return AnalyticsManager::getInstance()->takeQueuedForTesting();
}

inline QList<int> intArguments(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &arguments : spy)
        values.append(arguments.at(0).toInt());
    return values;
}

} // namespace tavro::test
