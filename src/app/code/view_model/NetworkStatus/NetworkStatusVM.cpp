/*
 * Keeps the single network status view model and fills its properties from the RIST statistics
 * source. Each statsUpdated report makes onStatsUpdated fetch that flow's latest record, turn it
 * into link figures and write every property through its setter, so the window shows the flow that
 * reported last. getInstance creates the object lazily with new; exists and destroyForTests read
 * and reset the same pointer.
 */
#include "NetworkStatusVM.h"

#include "app/code/controller/media/RistStreamStats.h"
#include "app/code/model/device/ChangeNotify.h"

namespace {

// A plain pointer lets destroyForTests delete the object and getInstance then make a fresh one.
NetworkStatusVM *g_instance = nullptr;

} // namespace

NetworkStatusVM *NetworkStatusVM::getInstance()
{
    if (!g_instance)
        g_instance = new NetworkStatusVM;
    return g_instance;
}

bool NetworkStatusVM::exists()
{
    return g_instance != nullptr;
}

void NetworkStatusVM::destroyForTests()
{
    delete g_instance;
    g_instance = nullptr;
}

NetworkStatusVM::NetworkStatusVM()
{
    // Automatic connection: reports from the media side's threads arrive
    // queued on the GUI thread this object lives on.
    connect(RistStreamStats::getInstance(), &RistStreamStats::statsUpdated, this, &NetworkStatusVM::onStatsUpdated);
}

void NetworkStatusVM::onStatsUpdated(uint flowId, qlonglong camIndex)
{
    // The same figures as the "[RIST-STATS]" log line.
    const VXFFmpegHelper::RistNetStats stats = RistStreamStats::getInstance()->getStats(flowId);
    const RistLinkFigures figures = ristLinkFigures(stats);
    setCamIndex(camIndex);
    setFlowId(flowId);
    setBandwidthKbps(figures.bandwidthKbps);
    setLossRawPct(figures.lossRawPct);
    setLossResPct(figures.lossResPct);
    setJitterRangeMs(figures.jitterRangeMs);
    // The remaining figures come straight from the record, converted to int where the property is
    // an integer.
    setJitterRfcMs(stats.jitterMs);
    setRttMs(static_cast<int>(stats.rttMs));
    setDropLate(static_cast<int>(stats.droppedLate));
    setDropFull(static_cast<int>(stats.droppedFull));
    setBufMs(static_cast<int>(stats.bufferMs));
}

void NetworkStatusVM::setCamIndex(qlonglong value) { assignAndNotify(this, camIndex_, value, &NetworkStatusVM::camIndexChanged); }
void NetworkStatusVM::setFlowId(uint value) { assignAndNotify(this, flowId_, value, &NetworkStatusVM::flowIdChanged); }
void NetworkStatusVM::setBandwidthKbps(double value)
{
    assignAndNotify(this, bandwidthKbps_, value, &NetworkStatusVM::bandwidthKbpsChanged);
}
void NetworkStatusVM::setLossRawPct(double value) { assignAndNotify(this, lossRawPct_, value, &NetworkStatusVM::lossRawPctChanged); }
void NetworkStatusVM::setLossResPct(double value) { assignAndNotify(this, lossResPct_, value, &NetworkStatusVM::lossResPctChanged); }
void NetworkStatusVM::setJitterRangeMs(double value)
{
    assignAndNotify(this, jitterRangeMs_, value, &NetworkStatusVM::jitterRangeMsChanged);
}
void NetworkStatusVM::setJitterRfcMs(double value)
{
    assignAndNotify(this, jitterRfcMs_, value, &NetworkStatusVM::jitterRfcMsChanged);
}
void NetworkStatusVM::setRttMs(int value) { assignAndNotify(this, rttMs_, value, &NetworkStatusVM::rttMsChanged); }
void NetworkStatusVM::setDropLate(int value) { assignAndNotify(this, dropLate_, value, &NetworkStatusVM::dropLateChanged); }
void NetworkStatusVM::setDropFull(int value) { assignAndNotify(this, dropFull_, value, &NetworkStatusVM::dropFullChanged); }
void NetworkStatusVM::setBufMs(int value) { assignAndNotify(this, bufMs_, value, &NetworkStatusVM::bufMsChanged); }
