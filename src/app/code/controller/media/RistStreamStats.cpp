/*
 * Keeps the latest RIST link report of each flow in a process-wide instance and maps flow URLs to
 * camera indices. updateStats sanitises a report, stores it and looks up its camera under the
 * write lock. It then logs a rate-limited summary, computed with ristLinkFigures, and signals the
 * update outside the lock. getStats reads under the read lock, and registerFlow and unregisterFlow
 * edit the URL map.
 */
#include "RistStreamStats.h"

#include <QDebug>

namespace {

// librist's loss counter wraps with its ring; a count this large is that
// artefact, not real loss.
constexpr std::uint32_t kImplausibleLost = 0x8000;
// Minimum gap between two summary lines of the same flow.
constexpr qint64 kLogIntervalMs = 900;

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

RistStreamStats *RistStreamStats::getInstance()
{
    static RistStreamStats instance;
    return &instance;
}

RistLinkFigures ristLinkFigures(const VXFFmpegHelper::RistNetStats &stats)
{
    RistLinkFigures figures;
    figures.bandwidthKbps = stats.bandwidthBps / 1000.0;
    // A quality of 97.5 % gives a raw loss of 2.5 %.
    figures.lossRawPct = 100.0 - stats.qualityPct;
    const double total = static_cast<double>(stats.receivedPackets) + static_cast<double>(stats.lostPackets);
    // 990 received and 10 lost give 1.00 %; with no packets at all the loss is 0 instead of a
    // division by zero.
    figures.lossResPct = total > 0 ? static_cast<double>(stats.lostPackets) * 100.0 / total : 0.0;
    // Clamped at 0 when max is not above min.
    figures.jitterRangeMs = stats.maxSpacingMs > stats.minSpacingMs ? stats.maxSpacingMs - stats.minSpacingMs : 0.0;
    return figures;
}

RistStreamStats::RistStreamStats() = default;

RistStreamStats::~RistStreamStats() = default;

void RistStreamStats::updateStats(const VXFFmpegHelper::RistNetStats &report)
{
    // Works on a copy, so zeroing the loss leaves the caller's report untouched.
    VXFFmpegHelper::RistNetStats stats = report;
    if (stats.lostPackets >= kImplausibleLost) {
        qWarning().noquote()
            << QStringLiteral("[RIST-STATS] flow=%1 lost=%2 exceeds half ring, librist ring-wrap artifact, zeroed for stats")
                   .arg(stats.flowId)
                   .arg(stats.lostPackets);
        stats.lostPackets = 0;
    }

    qlonglong camIndex = -1;
    bool logNow = false;
    {
        QWriteLocker locker(&lock);
        // The newest report replaces the flow's previous one whole.
        statsByFlow[stats.flowId] = stats;
        const auto mapped = camIndexByUrl.constFind(QString::fromStdString(stats.url));
        if (mapped != camIndexByUrl.constEnd())
            camIndex = static_cast<qlonglong>(mapped.value());
        // The clock starts lazily, with the first report of any flow.
        if (!logClock.isValid())
            logClock.start();
        const qint64 now = logClock.elapsed();
        const auto last = lastLogMs.constFind(stats.flowId);
        // A flow's first report always logs. If a later one logged at 1000 ms, a report at 1850 ms
        // is skipped and one at 1900 ms logs.
        if (last == lastLogMs.constEnd() || now - last.value() >= kLogIntervalMs) {
            lastLogMs.insert(stats.flowId, now);
            logNow = true;
        }
    }

    // Formatting and logging happen after the lock is released, from the local copy.
    if (logNow) {
        const RistLinkFigures figures = ristLinkFigures(stats);
        qInfo().noquote() << QStringLiteral("[RIST-STATS] cam=%1 flow=%2 bwKbps=%3 lossRawPct=%4 lossResPct=%5 "
                                            "jitterRangeMs=%6 jitterRfcMs=%7 rttMs=%8 dropLate=%9 dropFull=%10 "
                                            "bufMs=%11")
                                 .arg(camIndex)
                                 .arg(stats.flowId)
                                 .arg(fixed(figures.bandwidthKbps, 1), fixed(figures.lossRawPct, 2),
                                      fixed(figures.lossResPct, 2), fixed(figures.jitterRangeMs, 2), fixed(stats.jitterMs, 2))
                                 .arg(stats.rttMs)
                                 .arg(stats.droppedLate)
                                 .arg(stats.droppedFull)
                                 .arg(stats.bufferMs);
    }
    // Emitted for every report, after the lock is released, so a directly connected slot can call
    // getStats without blocking on the write lock.
    emit statsUpdated(stats.flowId, camIndex);
}

VXFFmpegHelper::RistNetStats RistStreamStats::getStats(std::uint32_t flowId) const
{
    QReadLocker locker(&lock);
    const auto found = statsByFlow.find(flowId);
    // A flow that never reported gets a value-initialised record.
    return found != statsByFlow.end() ? found->second : VXFFmpegHelper::RistNetStats{};
}

void RistStreamStats::registerFlow(const QString &url, std::uint32_t camIndex)
{
    QWriteLocker locker(&lock);
    camIndexByUrl.insert(url, camIndex);
}

void RistStreamStats::unregisterFlow(const QString &url)
{
    QWriteLocker locker(&lock);
    camIndexByUrl.remove(url);
}
