// A program that ends with analytics events in every state: one batch
// failed, one with the reporter, five still queued.
#include "app/code/analytics/AnalyticsManager.h"

#include "RecordingReporter.h"

#include <QCoreApplication>

using tavro::test::RecordingReporter;
using tavro::test::ReporterScript;

int main(int argc, char **argv)
{
    {
        QCoreApplication app(argc, argv);
        AnalyticsManager *analytics = AnalyticsManager::getInstance();
        analytics->setBatchSize(2);
        analytics->initialize();
        auto script = std::make_shared<ReporterScript>();
        analytics->setReporterForTesting(std::make_unique<RecordingReporter>(script));

        script->answer = false;
        analytics->track(QStringLiteral("failed_0"), QJsonObject());
        analytics->track(QStringLiteral("failed_1"), QJsonObject());
        script->answer.reset();
        analytics->track(QStringLiteral("in_flight_0"), QJsonObject());
        analytics->track(QStringLiteral("in_flight_1"), QJsonObject());
        for (int i = 0; i < 5; ++i)
            analytics->track(QStringLiteral("queued_%1").arg(i), QJsonObject());
        if (script->batches.size() != 2)
            return 2;
    }
    // The manager goes after the application object, at exit.
    return 0;
}
