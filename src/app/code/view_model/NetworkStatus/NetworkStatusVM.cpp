#include "NetworkStatusVM.h"

#include "app/code/controller/media/RistStreamStats.h"

namespace {

// Stores and announces only a change; doubles compare exactly.
template <typename T, typename Signal>
void assign(NetworkStatusVM *vm, T &field, T value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(vm->*signal)(value);
}

} // namespace

NetworkStatusVM *NetworkStatusVM::getInstance()
{
    static NetworkStatusVM *instance = new NetworkStatusVM;
    return instance;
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
    setJitterRfcMs(stats.jitterMs);
    setRttMs(static_cast<int>(stats.rttMs));
    setDropLate(static_cast<int>(stats.droppedLate));
    setDropFull(static_cast<int>(stats.droppedFull));
    setBufMs(static_cast<int>(stats.bufferMs));
}

void NetworkStatusVM::setCamIndex(qlonglong value) { assign(this, camIndex_, value, &NetworkStatusVM::camIndexChanged); }
void NetworkStatusVM::setFlowId(uint value) { assign(this, flowId_, value, &NetworkStatusVM::flowIdChanged); }
void NetworkStatusVM::setBandwidthKbps(double value)
{
    assign(this, bandwidthKbps_, value, &NetworkStatusVM::bandwidthKbpsChanged);
}
void NetworkStatusVM::setLossRawPct(double value) { assign(this, lossRawPct_, value, &NetworkStatusVM::lossRawPctChanged); }
void NetworkStatusVM::setLossResPct(double value) { assign(this, lossResPct_, value, &NetworkStatusVM::lossResPctChanged); }
void NetworkStatusVM::setJitterRangeMs(double value)
{
    assign(this, jitterRangeMs_, value, &NetworkStatusVM::jitterRangeMsChanged);
}
void NetworkStatusVM::setJitterRfcMs(double value)
{
    assign(this, jitterRfcMs_, value, &NetworkStatusVM::jitterRfcMsChanged);
}
void NetworkStatusVM::setRttMs(int value) { assign(this, rttMs_, value, &NetworkStatusVM::rttMsChanged); }
void NetworkStatusVM::setDropLate(int value) { assign(this, dropLate_, value, &NetworkStatusVM::dropLateChanged); }
void NetworkStatusVM::setDropFull(int value) { assign(this, dropFull_, value, &NetworkStatusVM::dropFullChanged); }
void NetworkStatusVM::setBufMs(int value) { assign(this, bufMs_, value, &NetworkStatusVM::bufMsChanged); }
