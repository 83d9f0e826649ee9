#pragma once

#include "VXFFmpegHelper.h"
#include "frameworks/qt/tool/MonotonicClock.h"

#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <cstdint>
#include <map>

// The figures shown for a flow, by the same formulas in the log and the
// network status window: bandwidth in kbit/s, raw loss (before
// retransmission) and residual loss in percent, spread of the packet
// intervals in ms.
struct RistLinkFigures
{
    double bandwidthKbps = 0.0;
    double lossRawPct = 0.0;
    double lossResPct = 0.0;
    double jitterRangeMs = 0.0;
};
RistLinkFigures ristLinkFigures(const VXFFmpegHelper::RistNetStats &stats);

// The latest link statistics of every RIST flow the program receives, each
// flow tied to the camera whose stream it carries. Reports arrive on whatever
// thread the FFmpeg build delivers them; every report is announced, and a
// summary line is logged at most about once a second per flow.
class RistStreamStats : public QObject
{
    Q_OBJECT

public:
    static RistStreamStats *getInstance();
    ~RistStreamStats() override;

    RistStreamStats(const RistStreamStats &) = delete;
    RistStreamStats &operator=(const RistStreamStats &) = delete;

    void updateStats(const VXFFmpegHelper::RistNetStats &stats);
    // A copy of the flow's latest record; the default record (flow id 0)
    // for a flow that never reported.
    VXFFmpegHelper::RistNetStats getStats(std::uint32_t flowId) const;
    // The URL is kept in memory only: it may carry a pass phrase.
    void registerFlow(const QString &url, std::uint32_t camIndex);
    void unregisterFlow(const QString &url);

signals:
    // camIndex is -1 when the flow's URL is tied to no camera.
    void statsUpdated(uint flowId, qlonglong camIndex);

private:
    RistStreamStats();

    mutable QReadWriteLock lock;
    std::map<std::uint32_t, VXFFmpegHelper::RistNetStats> statsByFlow;
    QHash<QString, std::uint32_t> camIndexByUrl;
    // Started by the first report of any flow; times every flow's summary.
    VXElapsedTimer logClock;
    QHash<std::uint32_t, qint64> lastLogMs;
};
