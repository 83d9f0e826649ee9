#pragma once

#include "app/code/analytics/IAnalyticsReporter.h"

#include <QList>

#include <memory>
#include <optional>

namespace tavro::test {

// What a recording reporter was given, and how it answers.
struct ReporterScript
{
    QList<QList<AnalyticsEvent>> batches;
    // Completions held back while `answer` is empty, oldest first.
    QList<IAnalyticsReporter::Done> waiting;
    // Answered at once with this; none: held back for the test to call.
    std::optional<bool> answer;

    void complete(bool delivered)
    {
        IAnalyticsReporter::Done done = waiting.takeFirst();
        done(delivered);
    }
};

// Stands in for the cloud reporter; the manager owns it, the test keeps the
// script.
class RecordingReporter : public IAnalyticsReporter
{
public:
    explicit RecordingReporter(std::shared_ptr<ReporterScript> script)
        : m_script(std::move(script))
    {
    }

    void reportEvents(const QList<AnalyticsEvent> &events, Done done) override
    {
        m_script->batches.append(events);
        if (m_script->answer)
            done(*m_script->answer);
        else
            m_script->waiting.append(std::move(done));
    }
    QString name() const override { return QStringLiteral("RecordingReporter"); }

private:
    std::shared_ptr<ReporterScript> m_script;
};

} // namespace tavro::test
