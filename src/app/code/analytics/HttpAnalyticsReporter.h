#pragma once

#include "IAnalyticsReporter.h"
#include "app/code/model/rpc/CloudRpcMessages.h"

#include <QObject>

// Sends a batch of usage events to the cloud in one "log_report.logReport"
// call. Keeps no state and never retries: that is the manager's business.
class HttpAnalyticsReporter : public QObject, public IAnalyticsReporter
{
    Q_OBJECT
public:
    explicit HttpAnalyticsReporter(QObject *parent = nullptr);

    // Sends the first 100 events; done tells whether the cloud took the
    // call, for the whole list. An empty list is delivered at once.
    void reportEvents(const QList<AnalyticsEvent> &events, Done done) override;
    QString name() const override;

    static LogReportItem toLogReportItem(const AnalyticsEvent &event);

    static constexpr int kMaxItemsPerCall = 100;
};
