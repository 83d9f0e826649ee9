#pragma once

#include "AnalyticsEvent.h"

#include <QList>
#include <QString>

#include <functional>

// Sends batches of usage events somewhere.
class IAnalyticsReporter
{
public:
    using Done = std::function<void(bool delivered)>;

    virtual ~IAnalyticsReporter() = default;
    // Calls done exactly once, possibly before returning.
    virtual void reportEvents(const QList<AnalyticsEvent> &events, Done done) = 0;
    virtual QString name() const = 0;
};
